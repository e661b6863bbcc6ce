/*
 * Handles text sent to and received from the device console: it strips white space, checks the
 * form of a key and masks pieces of a key. The functions share no state. trim returns a view into
 * its argument, so the caller's buffer has to outlive the result, while hide_key works on its own
 * copy and returns that.
 */
#include "keyline/reply_text.hpp"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <unordered_set>
#include <vector>

namespace halvesta::keyline {

namespace {

// The UTF-8 length of a white-space character at `text`'s start (0 if none).
std::size_t space_at_start(std::string_view text) {
  static const std::string_view kSpaces[] = {
      "\t", "\n", "\v", "\f", "\r", " ",
      "\xC2\x85", "\xC2\xA0", "\xE1\x9A\x80",
      "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85",
      "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A",
      "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80"};
  for (auto space : kSpaces) {
    if (text.starts_with(space)) return space.size();
  }
  return 0;
}

std::size_t space_at_end(std::string_view text) {
  // Three bytes is the longest entry in kSpaces. The length must equal n, because a suffix such as
  // " x" also starts with a space but does not end with one.
  for (std::size_t n = 1; n <= 3 && n <= text.size(); ++n) {
    if (space_at_start(text.substr(text.size() - n)) == n) return n;
  }
  return 0;
}

constexpr std::size_t kShortestHidden = 8;

std::string lowered(std::string_view text) {
  std::string out(text);
  // tolower is undefined for negative values, so bytes above 0x7F go through unsigned char first.
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

std::string_view trim(std::string_view text) {
  while (std::size_t n = space_at_start(text)) text.remove_prefix(n);
  while (std::size_t n = space_at_end(text)) text.remove_suffix(n);
  return text;
}

bool is_key(std::string_view key) {
  return key.size() == 64 && std::all_of(key.begin(), key.end(), [](unsigned char c) { return std::isxdigit(c); });
}

std::string hide_key(std::string text, std::string_view key) {
  if (key.size() < kShortestHidden || text.size() < kShortestHidden) return text;
  std::string lower_key = lowered(key);
  std::unordered_set<std::string_view> pieces;
  // Every 8-byte window of the key becomes a piece, so a 64-digit key gives up to 57. The pieces
  // are views into lower_key, which must stay unchanged while they are in use.
  for (std::size_t i = 0; i + kShortestHidden <= lower_key.size(); ++i) {
    pieces.insert(std::string_view(lower_key).substr(i, kShortestHidden));
  }
  std::string lower_text = lowered(text);
  // Matches are marked first and masked afterwards, so overlapping windows merge: a 10-character
  // echo matches at three offsets and becomes ten stars.
  std::vector<bool> hidden(text.size(), false);
  for (std::size_t i = 0; i + kShortestHidden <= text.size(); ++i) {
    if (pieces.contains(std::string_view(lower_text).substr(i, kShortestHidden))) {
      std::fill_n(hidden.begin() + static_cast<std::ptrdiff_t>(i), kShortestHidden, true);
    }
  }
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (hidden[i]) text[i] = '*';
  }
  return text;
}

}  // namespace halvesta::keyline
