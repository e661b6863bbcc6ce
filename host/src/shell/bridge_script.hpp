// The script the shell injects into its own pages.
#pragma once

#include <string>
#include <string_view>

namespace halvesta::shell {

// The bridge script with this launch's invoke key filled in.
std::string bridge_script(std::string_view invoke_key);

}  // namespace halvesta::shell
