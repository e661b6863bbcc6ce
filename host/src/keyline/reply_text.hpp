// Text handling of the key line: trimming, the key check, and keeping the
// key out of anything shown.
#pragma once

#include <string>
#include <string_view>

namespace halvesta::keyline {

// `text` without Unicode white space at either end.
std::string_view trim(std::string_view text);

// Exactly 64 hexadecimal digits (either case).
bool is_key(std::string_view key);

// `text` with every stretch of 8 or more characters that also occurs in
// `key` (ASCII case ignored) replaced by '*', so neither a full nor a partial
// echo of the key reaches an error text.
std::string hide_key(std::string text, std::string_view key);

}  // namespace halvesta::keyline
