#include "esp/base64.hpp"

#include <array>
#include <string>

namespace halvesta::esp {
namespace {

constexpr std::uint8_t kNotInAlphabet = 0xFF;

constexpr std::array<std::uint8_t, 256> make_table() {
  std::array<std::uint8_t, 256> table{};
  table.fill(kNotInAlphabet);
  constexpr std::string_view alphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (std::size_t i = 0; i < alphabet.size(); ++i) {
    table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::uint8_t>(i);
  }
  return table;
}

constexpr auto kTable = make_table();

std::string symbol_at(std::string_view text, std::size_t offset) {
  return std::to_string(static_cast<unsigned char>(text[offset])) + ", offset " + std::to_string(offset) + ".";
}

}  // namespace

std::vector<std::uint8_t> decode_base64(std::string_view text) {
  // Padding may only close the text: one "=" or two at the very end.
  std::size_t padding = 0;
  if (!text.empty() && text.back() == '=') padding = (text.size() >= 2 && text[text.size() - 2] == '=') ? 2 : 1;
  const std::size_t body = text.size() - padding;

  for (std::size_t i = 0; i < body; ++i) {
    if (text[i] == '=') throw Base64Error("Invalid padding");
    if (kTable[static_cast<unsigned char>(text[i])] == kNotInAlphabet) {
      throw Base64Error("Invalid symbol " + symbol_at(text, i));
    }
  }
  if (text.size() % 4 != 0) throw Base64Error("Invalid input length.");
  // With padding, the last quantum must carry exactly 4 - padding symbols.
  if (padding > 0 && body % 4 != 4 - padding) throw Base64Error("Invalid padding");

  std::vector<std::uint8_t> out;
  out.reserve(body / 4 * 3 + 2);
  std::uint32_t bits = 0;
  int bit_count = 0;
  for (std::size_t i = 0; i < body; ++i) {
    bits = (bits << 6) | kTable[static_cast<unsigned char>(text[i])];
    bit_count += 6;
    if (bit_count >= 8) {
      bit_count -= 8;
      out.push_back(static_cast<std::uint8_t>(bits >> bit_count));
      bits &= (1u << bit_count) - 1;
    }
  }
  // Spare low bits of the last symbol must be zero, or two texts would decode alike.
  if (bit_count > 0 && bits != 0) throw Base64Error("Invalid last symbol " + symbol_at(text, body - 1));
  return out;
}

}  // namespace halvesta::esp
