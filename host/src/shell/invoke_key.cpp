/*
 * Makes a random key as hex text and compares two keys without stopping at the first difference.
 */
#include "shell/invoke_key.hpp"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <system_error>

namespace halvesta::shell {

std::string new_invoke_key() {
  std::array<std::uint8_t, 16> bytes{};
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    // getrandom may give fewer bytes than asked for, so each pass carries on at the first unfilled
    // byte; a call interrupted by a signal is simply repeated.
    ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::generic_category(), "random source");
    }
    filled += static_cast<std::size_t>(got);
  }
  static constexpr char digits[] = "0123456789abcdef";
  std::string key;
  for (std::uint8_t b : bytes) {
    key += digits[b >> 4];
    key += digits[b & 0xF];
  }
  return key;
}

bool same_key(std::string_view expected, std::string_view given) {
  // An empty expected key matches nothing, not even another empty text.
  if (expected.size() != given.size() || expected.empty()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < expected.size(); ++i) diff |= static_cast<unsigned char>(expected[i] ^ given[i]);
  return diff == 0;
}

}  // namespace halvesta::shell
