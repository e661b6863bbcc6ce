// bridge.js as compiled into the program (generated at build time).
#pragma once

#include <string_view>

namespace halvesta::shell {

std::string_view bridge_source();

}  // namespace halvesta::shell
