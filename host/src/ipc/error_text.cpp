#include "ipc/error_text.hpp"

#include <string.h>

#include <algorithm>
#include <cstdint>

namespace halvesta::ipc {

std::string os_error_text(int error_number) {
  char buf[256];
  const char* message = strerror_r(error_number, buf, sizeof buf);  // GNU form: may return a static text
  return std::string(message) + " (os error " + std::to_string(error_number) + ")";
}

namespace {

// The bytes from `i` that fit a UTF-8 sequence: `matched` of the `needed`
// ones. A sequence is well-formed when matched == needed; otherwise its
// `matched` bytes (at least one) become one replacement character.
struct Sequence {
  std::size_t needed;
  std::size_t matched;
};

Sequence scan(std::string_view s, std::size_t i) {
  auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
  std::uint8_t lead = byte(i);
  if (lead < 0x80) return {1, 1};
  std::size_t needed = 0;
  std::uint8_t lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    needed = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    needed = 3;
    if (lead == 0xE0) lo = 0xA0;  // overlong
    if (lead == 0xED) hi = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    needed = 4;
    if (lead == 0xF0) lo = 0x90;  // overlong
    if (lead == 0xF4) hi = 0x8F;  // above U+10FFFF
  } else {
    return {1, 0};
  }
  std::size_t matched = 1;
  while (matched < needed && i + matched < s.size()) {
    std::uint8_t b = byte(i + matched);
    bool fits = matched == 1 ? (b >= lo && b <= hi) : (b & 0xC0) == 0x80;
    if (!fits) break;
    ++matched;
  }
  return {needed, matched};
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    auto seq = scan(bytes, i);
    if (seq.matched != seq.needed) return false;
    i += seq.needed;
  }
  return true;
}

std::string lossy_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    auto seq = scan(bytes, i);
    if (seq.matched == seq.needed) {
      out.append(bytes.substr(i, seq.needed));
    } else {
      out += "\xEF\xBF\xBD";
    }
    i += std::max<std::size_t>(seq.matched, 1);
  }
  return out;
}

}  // namespace halvesta::ipc
