// Strict standard Base64 (RFC 4648 alphabet, canonical "=" padding, nothing
// else allowed), so a damaged image is refused rather than guessed at.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace halvesta::esp {

// what() describes the first fault: an invalid symbol and its offset, an
// invalid length, an invalid last symbol, or "Invalid padding".
class Base64Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

std::vector<std::uint8_t> decode_base64(std::string_view text);

}  // namespace halvesta::esp
