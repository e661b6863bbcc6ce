#include "esp/reset_sequence.hpp"

#include <gtest/gtest.h>

#include "recording_port.hpp"

namespace halvesta::esp {
namespace {

using Kind = testing::RecordingPort::Event::Kind;

struct Step {
  Kind line;
  bool on;
  long min_ms_since_previous;
};

void expect_lines(const testing::RecordingPort& port, const std::vector<Step>& steps) {
  ASSERT_EQ(port.events.size(), steps.size());
  for (std::size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(port.events[i].kind, steps[i].line);
    EXPECT_EQ(port.events[i].value, steps[i].on ? 1u : 0u);
    if (i > 0) {
      EXPECT_GE(port.ms_between(i - 1, i), steps[i].min_ms_since_previous);
    }
  }
}

constexpr Kind kDtr = Kind::Dtr;
constexpr Kind kRts = Kind::Rts;

TEST(ResetSequence, ClassicBridgeHoldsResetThenReleasesItWithBootSelectLow) {
  testing::RecordingPort port;
  enter_loader(port, ResetKind::ClassicBridge);
  expect_lines(port, {{kDtr, false, 0}, {kRts, true, 0}, {kDtr, true, 100}, {kRts, false, 0}, {kDtr, false, 50}});
}

TEST(ResetSequence, UsbSerialJtagWalksItsOwnLineStates) {
  testing::RecordingPort port;
  enter_loader(port, ResetKind::UsbSerialJtag);
  expect_lines(port, {{kDtr, false, 0},
                      {kRts, false, 0},
                      {kDtr, true, 100},
                      {kRts, false, 0},
                      {kDtr, true, 100},
                      {kRts, true, 0},
                      {kDtr, false, 0},
                      {kRts, true, 0},
                      {kDtr, false, 100},
                      {kRts, false, 0}});
}

TEST(ResetSequence, HardResetReleasesBootSelectFirstAndPulsesReset) {
  testing::RecordingPort port;
  hard_reset(port);
  expect_lines(port, {{kDtr, false, 0}, {kRts, true, 0}, {kRts, false, 100}});
}

TEST(ResetSequence, TheChipsOwnUsbInterfaceIsKnownByItsProductId) {
  EXPECT_EQ(reset_kind_for(0x1001), ResetKind::UsbSerialJtag);
  EXPECT_EQ(reset_kind_for(0x6001), ResetKind::ClassicBridge);
  EXPECT_EQ(reset_kind_for(0), ResetKind::ClassicBridge);
}

}  // namespace
}  // namespace halvesta::esp
