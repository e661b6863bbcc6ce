#include "esp/slip.hpp"

#include <gtest/gtest.h>

namespace halvesta::esp {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(Slip, EscapesBothSpecialBytes) {
  const struct {
    Bytes packet;
    Bytes wire;
  } cases[] = {
      {{}, {0xC0, 0xC0}},
      {{0x01, 0x02}, {0xC0, 0x01, 0x02, 0xC0}},
      {{0xC0}, {0xC0, 0xDB, 0xDC, 0xC0}},
      {{0xDB}, {0xC0, 0xDB, 0xDD, 0xC0}},
      {{0xDB, 0xDC, 0xC0, 0xDD}, {0xC0, 0xDB, 0xDD, 0xDC, 0xDB, 0xDC, 0xDD, 0xC0}},
  };
  for (const auto& c : cases) {
    Bytes wire;
    slip_encode(c.packet, wire);
    EXPECT_EQ(wire, c.wire);
    if (c.packet.empty()) continue;  // an empty frame carries nothing to decode
    SlipDecoder decoder;
    std::vector<Bytes> frames;
    decoder.feed(wire, frames);
    EXPECT_EQ(frames, std::vector<Bytes>{c.packet});
  }
}

TEST(Slip, DecodesFramesFromAnyByteStream) {
  const struct {
    const char* name;
    std::vector<Bytes> reads;
    std::vector<Bytes> frames;
  } cases[] = {
      {"boot text before and between frames",
       {{'b', 'o', 'o', 't', '\r', '\n', 0xC0, 0x01, 0xC0, 'x', 'y', 0xC0, 0x02, 0xC0}},
       {{0x01}, {0x02}}},
      {"frame split over reads, escape split too",
       {{0xC0, 0x01, 0xDB}, {0xDC, 0x02}, {0xDB}, {0xDD, 0xC0}},
       {{0x01, 0xC0, 0x02, 0xDB}}},
      {"back-to-back delimiters", {{0xC0, 0xC0, 0x05, 0xC0, 0xC0, 0x06, 0xC0}}, {{0x05}, {0x06}}},
      {"broken escape drops only its frame", {{0xC0, 0x01, 0xDB, 0x41, 0x02, 0xC0, 0xC0, 0x03, 0xC0}}, {{0x03}}},
      {"unfinished frame gives nothing yet", {{0xC0, 0x01, 0x02}}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SlipDecoder decoder;
    std::vector<Bytes> frames;
    for (const auto& read : c.reads) decoder.feed(read, frames);
    EXPECT_EQ(frames, c.frames);
  }
}

}  // namespace
}  // namespace halvesta::esp
