#include "esp/packet.hpp"

#include <gtest/gtest.h>

#include "esp/loader_error.hpp"
#include "esp/packet_link.hpp"
#include "esp/slip.hpp"
#include "recording_port.hpp"

namespace halvesta::esp {
namespace {

using Bytes = std::vector<std::uint8_t>;
using std::chrono::milliseconds;

Bytes framed(const Bytes& packet) {
  Bytes wire;
  slip_encode(packet, wire);
  return wire;
}

TEST(Packet, EncodesRequestsLittleEndian) {
  Bytes out;
  encode_request(0x0A, Bytes{0x00, 0x10, 0x00, 0x40}, 0, out);
  EXPECT_EQ(out, (Bytes{0x00, 0x0A, 0x04, 0x00, 0, 0, 0, 0, 0x00, 0x10, 0x00, 0x40}));
  out.clear();
  encode_request(0x11, Bytes{0xAA}, 0x1234ABCD, out);
  EXPECT_EQ(out, (Bytes{0x00, 0x11, 0x01, 0x00, 0xCD, 0xAB, 0x34, 0x12, 0xAA}));
}

TEST(Packet, ChecksumStartsAt0xEF) {
  EXPECT_EQ(data_checksum(Bytes{}), 0xEFu);
  EXPECT_EQ(data_checksum(Bytes{0xEF}), 0x00u);
  EXPECT_EQ(data_checksum(Bytes{0x01, 0x02, 0x04}), 0xE8u);
}

TEST(Packet, ParsesResponsesWithTheirFourStatusBytes) {
  const struct {
    const char* name;
    Bytes frame;
    bool parsed;
    std::uint32_t value;
    Bytes body;
    std::uint8_t status;
    std::uint8_t error;
  } cases[] = {
      {"register value", {0x01, 0x0A, 4, 0, 0x09, 0, 0, 0, 0, 0, 0, 0}, true, 9, {}, 0, 0},
      {"body and failure", {0x01, 0x13, 6, 0, 0, 0, 0, 0, 'a', 'b', 1, 0x08, 0, 0}, true, 0, {'a', 'b'}, 1, 0x08},
      {"a request, not a response", {0x00, 0x0A, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0}, false, 0, {}, 0, 0},
      {"size field too large", {0x01, 0x0A, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0}, false, 0, {}, 0, 0},
      {"no room for status", {0x01, 0x0A, 2, 0, 0, 0, 0, 0, 0, 0}, false, 0, {}, 0, 0},
      {"short header", {0x01, 0x0A, 0}, false, 0, {}, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto response = parse_response(c.frame);
    ASSERT_EQ(response.has_value(), c.parsed);
    if (!response) continue;
    EXPECT_EQ(response->op, c.frame[1]);
    EXPECT_EQ(response->value, c.value);
    EXPECT_EQ(response->body, c.body);
    EXPECT_EQ(response->status, c.status);
    EXPECT_EQ(response->error, c.error);
  }
}

TEST(PacketLink, SkipsAnswersForOtherOpsAndNoise) {
  testing::RecordingPort port;
  const Bytes late_sync = framed({0x01, 0x08, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  const Bytes answer = framed({0x01, 0x0A, 4, 0, 0x78, 0x56, 0x34, 0x12, 0, 0, 0, 0});
  port.reads.push_back({'n', 'o', 'i', 's', 'e'});
  port.reads.push_back(late_sync);
  port.reads.push_back({answer.begin(), answer.begin() + 5});
  port.reads.push_back({answer.begin() + 5, answer.end()});
  PacketLink link(port);
  const auto response = link.command(Op::ReadReg, Bytes{0, 0x10, 0, 0x40}, milliseconds(200));
  EXPECT_EQ(response.value, 0x12345678u);
  ASSERT_EQ(port.events.size(), 1u);
  EXPECT_EQ(port.events[0].bytes, framed({0x00, 0x0A, 4, 0, 0, 0, 0, 0, 0, 0x10, 0, 0x40}));
}

TEST(PacketLink, FailuresNameTheCommand) {
  const struct {
    const char* name;
    std::vector<Bytes> reads;
    const char* text;
  } cases[] = {
      {"no reply", {}, "No reply to SPI_ATTACH within 30 ms"},
      {"only other ops", {framed({0x01, 0x08, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0})}, "No reply to SPI_ATTACH within 30 ms"},
      {"failure status",
       {framed({0x01, 0x0D, 4, 0, 0, 0, 0, 0, 1, 0x05, 0, 0})},
       "The bootloader returned an error to SPI_ATTACH: 0x05 invalid message"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::RecordingPort port;
    for (const auto& read : c.reads) port.reads.push_back(read);
    PacketLink link(port);
    try {
      link.command(Op::SpiAttach, Bytes(8, 0), milliseconds(30));
      ADD_FAILURE() << "no error";
    } catch (const LoaderError& e) {
      EXPECT_STREQ(e.what(), c.text);
    }
  }
}

// A module stuck printing frames: every read brings another one.
class ChatteringPort : public testing::RecordingPort {
 public:
  std::size_t read_some(std::span<std::uint8_t> buffer, std::chrono::milliseconds) override {
    const Bytes reply = framed({0x01, 0x08, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    std::copy(reply.begin(), reply.end(), buffer.begin());
    ++reads_done;
    return reply.size();
  }
  int reads_done = 0;
};

TEST(PacketLink, DrainEndsOnAQuietLineAndOnANeverQuietOne) {
  testing::RecordingPort quiet_later;
  for (int i = 0; i < 100; ++i) quiet_later.reads.push_back(framed({0x01, 0x08, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  PacketLink link(quiet_later);
  link.drain(milliseconds(20), milliseconds(5000));
  EXPECT_TRUE(quiet_later.reads.empty());

  ChatteringPort chattering;
  PacketLink endless(chattering);
  endless.drain(milliseconds(20), milliseconds(50));
  EXPECT_GT(chattering.reads_done, 0);
}

}  // namespace
}  // namespace halvesta::esp
