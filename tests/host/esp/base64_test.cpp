/*
 * Checks that decode_base64 accepts only canonical padded text and reports the first fault with
 * its exact wording. The two helpers turn the decoded bytes or the error into strings that the
 * tables can compare.
 */
#include "esp/base64.hpp"

#include <gtest/gtest.h>

#include <string>

namespace halvesta::esp {
namespace {

std::string decoded_text(const std::string& b64) {
  auto bytes = decode_base64(b64);
  return {bytes.begin(), bytes.end()};
}

std::string fault(const std::string& b64) {
  try {
    decode_base64(b64);
  } catch (const Base64Error& e) {
    return e.what();
  }
  // A marker that matches no expected fault, so input that is wrongly accepted fails the
  // comparison.
  return "decoded";
}

TEST(Base64, DecodesCanonicalText) {
  const struct {
    const char* b64;
    const char* text;
  } cases[] = {{"", ""}, {"QQ==", "A"}, {"QUI=", "AB"}, {"QUJD", "ABC"}, {"aGFsdmVzdGEr/w==", "halvesta+\xff"}};
  for (const auto& c : cases) EXPECT_EQ(decoded_text(c.b64), c.text) << c.b64;
}

TEST(Base64, RefusesEverythingElse) {
  // Symbols are reported by character code and zero-based offset. The last two cases have leftover
  // bits that are not zero: in QR== the R is 010001, of which the first two bits finish the byte
  // 41 and the remaining 0001 should be 0000, as in QQ==.
  const struct {
    const char* b64;
    const char* fault;
  } cases[] = {
      {"QUJD\nREVG", "Invalid symbol 10, offset 4."},
      {"QUJD REVG", "Invalid symbol 32, offset 4."},
      {"QUJ-", "Invalid symbol 45, offset 3."},
      {"QQ", "Invalid input length."},
      {"QUJDR", "Invalid input length."},
      {"QQ=", "Invalid input length."},
      {"Q===", "Invalid padding"},
      {"====", "Invalid padding"},
      {"QQ==QUJD", "Invalid padding"},
      {"QUI=QUJD", "Invalid padding"},
      {"QR==", "Invalid last symbol 82, offset 1."},
      {"QUJ=", "Invalid last symbol 74, offset 2."},
  };
  for (const auto& c : cases) EXPECT_EQ(fault(c.b64), c.fault) << c.b64;
}

}  // namespace
}  // namespace halvesta::esp
