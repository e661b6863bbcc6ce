#include "keyline/reply_text.hpp"

#include <gtest/gtest.h>

namespace halvesta::keyline {
namespace {

const std::string kKey = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

TEST(KeyText, TrimDropsUnicodeSpaceAtBothEnds) {
  EXPECT_EQ(trim(" \t\r\nabc \n"), "abc");
  EXPECT_EQ(trim("\xE3\x80\x80" "a b" "\xC2\xA0"), "a b");
  EXPECT_EQ(trim("  "), "");
  EXPECT_EQ(trim("出厂密钥已写入"), "出厂密钥已写入");
}

TEST(KeyText, KeyIsExactly64HexDigits) {
  struct Case {
    std::string key;
    bool ok;
  };
  std::vector<Case> cases = {
      {kKey, true},
      {"ABCDEF" + kKey.substr(6), true},
      {kKey.substr(1), false},
      {kKey + "0", false},
      {kKey.substr(1) + "g", false},
      {" " + kKey.substr(1), false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_key(c.key), c.ok) << c.key;
}

TEST(KeyText, HideKeyMasksFullAndPartialEchoes) {
  struct Case {
    std::string reply;
    std::string shown;
  };
  std::string stars(64, '*');
  std::vector<Case> cases = {
      {"key " + kKey + "\r\n拒绝", "key " + stars + "\r\n拒绝"},
      {"KEY 0123456789ABCDEF0123", "KEY " + std::string(20, '*')},  // case ignored, cut short
      {"key 01234567", "key ********"},                              // eight characters already count
      {"ESP_ERR_INVALID_ARG (0x102) at 0x4037", "ESP_ERR_INVALID_ARG (0x102) at 0x4037"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(hide_key(c.reply, kKey), c.shown);
}

}  // namespace
}  // namespace halvesta::keyline
