#include "ipc/error_text.hpp"

#include <gtest/gtest.h>

#include <cerrno>

namespace halvesta::ipc {
namespace {

TEST(OsErrorText, MessageThenNumber) {
  EXPECT_EQ(os_error_text(ENOENT), "No such file or directory (os error 2)");
  EXPECT_EQ(os_error_text(EISDIR), "Is a directory (os error 21)");
}

TEST(Utf8, ValidityAndLossyDecoding) {
  struct Case {
    std::string bytes;
    bool valid;
    std::string lossy;
  };
  const std::string r = "\xEF\xBF\xBD";
  std::vector<Case> cases = {
      {"", true, ""},
      {"ok 出厂密钥已写入", true, "ok 出厂密钥已写入"},
      {"\xF0\x9F\x98\x80", true, "\xF0\x9F\x98\x80"},
      {"a\xFF" "b", false, "a" + r + "b"},
      {"\xC0\xAF", false, r + r},                   // overlong lead
      {"\xED\xA0\x80", false, r + r + r},           // surrogate
      {"\xE5\x87", false, r},                       // truncated at the end
      {"\xE5\x87" "x", false, r + "x"},             // truncated before ASCII
      {"\xF4\x90\x80\x80", false, r + r + r + r},   // beyond U+10FFFF
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << c.lossy;
    EXPECT_EQ(lossy_utf8(c.bytes), c.lossy);
  }
}

}  // namespace
}  // namespace halvesta::ipc
