/*
 * Unsets each name in remote_inspection_variables, copied into a std::string because g_unsetenv
 * needs a terminated string.
 */
#include "shell/remote_inspection.hpp"

#include <glib.h>

#include <string>

namespace halvesta::shell {

void refuse_remote_inspection() {
  for (std::string_view name : remote_inspection_variables) g_unsetenv(std::string(name).c_str());
}

}  // namespace halvesta::shell
