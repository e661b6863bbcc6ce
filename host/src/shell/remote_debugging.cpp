/*
 * Unsets each listed inspector variable in this process, so processes it starts later inherit
 * none.
 */
#include "shell/remote_debugging.hpp"

#include <glib.h>

#include <string>

namespace halvesta::shell {

void refuse_remote_debugging() {
  for (std::string_view name : remote_debugging_variables) g_unsetenv(std::string(name).c_str());
}

}  // namespace halvesta::shell
