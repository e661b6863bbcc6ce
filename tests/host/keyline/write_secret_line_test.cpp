// The key line's protocol on a recording port: order, bytes and line timing.
#include <gtest/gtest.h>

#include "borrowed_port.hpp"
#include "keyline/write_secret.hpp"
#include "recording_port.hpp"

namespace halvesta::keyline {
namespace {

using namespace std::chrono_literals;
using Event = testing::RecordingPort::Event;

const std::string kKey = "00112233445566778899aabbccddeeff00112233445566778899AABBCCDDEEFF";

std::vector<std::uint8_t> bytes(const std::string& text) { return {text.begin(), text.end()}; }

struct JobRun {
  ipc::JobResult result;
  std::vector<std::pair<std::string, std::uint32_t>> opens;  // path, baud
  std::chrono::steady_clock::time_point started, opened;
};

JobRun run(testing::RecordingPort& port, const std::string& key, KeyLineTimings timings = {}) {
  JobRun r;
  r.started = std::chrono::steady_clock::now();
  r.result = write_secret_with("/dev/ttyUSB7", key, [&](const std::string& path, std::uint32_t baud) {
    r.opens.emplace_back(path, baud);
    r.opened = std::chrono::steady_clock::now();
    return std::make_unique<testing::BorrowedPort>(port);
  }, timings);
  return r;
}

TEST(KeyLine, SendsTheTrimmedKeyLineThenPulsesRtsOnConfirmation) {
  testing::RecordingPort port;
  port.reads = {bytes("key received\r\n出厂"), bytes("密钥已写入\r\n")};
  JobRun r = run(port, "  " + kKey + "\r\n");

  ASSERT_TRUE(r.result.ok) << r.result.text;
  EXPECT_EQ(r.result.text, "");
  ASSERT_EQ(r.opens.size(), 1u);
  EXPECT_EQ(r.opens[0], (std::pair<std::string, std::uint32_t>{"/dev/ttyUSB7", 115200}));
  EXPECT_GE(r.opened - r.started, 1500ms);

  ASSERT_EQ(port.events.size(), 5u);
  EXPECT_EQ(port.events[0].kind, Event::Kind::ClearInput);
  EXPECT_EQ(port.events[1].kind, Event::Kind::Write);
  EXPECT_EQ(port.events[1].bytes, bytes("key " + kKey + "\n"));  // 69 bytes, case kept
  EXPECT_EQ(port.events[1].bytes.size(), 69u);
  EXPECT_EQ(port.events[2].kind, Event::Kind::Flush);
  EXPECT_EQ(port.events[3].kind, Event::Kind::Rts);
  EXPECT_EQ(port.events[3].value, 1u);
  EXPECT_EQ(port.events[4].kind, Event::Kind::Rts);
  EXPECT_EQ(port.events[4].value, 0u);
  EXPECT_GE(port.ms_between(3, 4), 150);
}

TEST(KeyLine, ConfirmationWinsOverRefusalInTheSameReply) {
  testing::RecordingPort port;
  port.reads = {bytes("拒绝? no: 出厂密钥已写入")};
  EXPECT_TRUE(run(port, kKey, {0ms}).result.ok);
}

TEST(KeyLine, RefusalsAndSilenceGiveNoPulse) {
  struct Case {
    std::vector<std::string> reads;
    std::string error;
  };
  std::vector<Case> cases = {
      {{"\r\nE (10) nvs: ESP_E", "RR_INVALID_ARG\r\n"}, "固件拒绝写入：E (10) nvs: ESP_ERR_INVALID_ARG"},
      {{"密钥校验失败，拒", "绝写入\r\n"}, "固件拒绝写入：密钥校验失败，拒绝写入"},
      {{"key " + kKey + "\r\n", "拒绝\r\n"}, "固件拒绝写入：key " + std::string(64, '*') + "\r\n拒绝"},
      {{}, "等待固件响应超时（收到：）"},
      {{"  booting \xFF\r\n"}, "等待固件响应超时（收到：booting \xEF\xBF\xBD）"},
      {{"key " + kKey.substr(0, 30)}, "等待固件响应超时（收到：key " + std::string(30, '*') + "）"},
  };
  for (const auto& c : cases) {
    testing::RecordingPort port;
    for (const auto& chunk : c.reads) port.reads.push_back(bytes(chunk));
    JobRun r = run(port, kKey, {0ms, 300ms});
    EXPECT_FALSE(r.result.ok);
    EXPECT_EQ(r.result.text, c.error);
    for (const auto& e : port.events) EXPECT_NE(e.kind, Event::Kind::Rts) << c.error;
  }
}

TEST(KeyLine, BadKeyFailsAtOnceWithoutOpeningAPort) {
  std::vector<std::string> keys = {kKey.substr(1), kKey + "0", kKey.substr(1) + "g", "", "   "};
  for (const auto& key : keys) {
    testing::RecordingPort port;
    JobRun r = run(port, key);
    EXPECT_FALSE(r.result.ok);
    EXPECT_EQ(r.result.text, "密钥必须是 64 位十六进制");
    EXPECT_TRUE(r.opens.empty());
    EXPECT_LT(std::chrono::steady_clock::now() - r.started, 1000ms);  // no settle wait
  }
}

TEST(KeyLine, OpenAndWriteFailuresCarryTheirTexts) {
  auto failing_open = [](const std::string&, std::uint32_t) -> std::unique_ptr<serial::Port> {
    throw serial::Error("Device or resource busy (os error 16)");
  };
  auto open_result = write_secret_with("/dev/ttyUSB0", kKey, failing_open, {0ms});
  EXPECT_EQ(open_result.text, "打开串口失败：Device or resource busy (os error 16)");

  struct NoWrite : testing::RecordingPort {
    void write_all(std::span<const std::uint8_t>, std::chrono::milliseconds) override {
      throw serial::Error("Operation timed out");
    }
  } port;
  JobRun r = run(port, kKey, {0ms});
  EXPECT_EQ(r.result.text, "写串口失败：Operation timed out");
}

}  // namespace
}  // namespace halvesta::keyline
