// Texts of failures as the page shows them.
#pragma once

#include <string>
#include <string_view>

namespace halvesta::ipc {

// A system error as "<message> (os error N)", e.g. "File exists (os error 17)".
std::string os_error_text(int error_number);

// True when `bytes` is well-formed UTF-8 (no overlong forms, no surrogates).
bool is_valid_utf8(std::string_view bytes);

// `bytes` as UTF-8 with each ill-formed sequence replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);

}  // namespace halvesta::ipc
