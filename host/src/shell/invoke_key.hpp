// The launch's invoke key: only scripts the shell injected know it.
#pragma once

#include <string>
#include <string_view>

namespace halvesta::shell {

// 16 bytes from the kernel's random source, as 32 lower-case hex digits.
// Throws std::system_error when the random source fails.
std::string new_invoke_key();

// Comparison whose time does not depend on where the texts differ.
bool same_key(std::string_view expected, std::string_view given);

}  // namespace halvesta::shell
