/*
 * Checks how raw port entries become path and label pairs through list_port_infos, and that
 * system_ports can ask the real machine. The listing is passed in as a callable, so the label
 * tests need no hardware and can hand back made-up ports, nothing at all, or an exception.
 */
#include "serial/listing.hpp"

#include <gtest/gtest.h>

#include "serial/port.hpp"

namespace halvesta::serial {
namespace {

TEST(PortLabel, UsbShowsIdsWithLeadingZerosOthersTheNameAlone) {
  std::vector<ListedPort> listed = {
      {"/dev/ttyUSB0", UsbIds{0x0403, 0x6001}},
      {"/dev/ttyACM0", UsbIds{0x303A, 0x1001}},
      {"/dev/ttyACM1", UsbIds{0x0000, 0x000f}},
      {"/dev/ttyS0", std::nullopt},     // PCI
      {"/dev/rfcomm0", std::nullopt},   // Bluetooth
      {"/dev/ttyUSB0", UsbIds{0x0403, 0x6001}},
  };
  // Order and the repeated /dev/ttyUSB0 entry both survive. Ids print as four lowercase hex
  // digits, so 0x303A becomes 303a and 0x000f becomes 000f.
  std::vector<PortInfo> expected = {
      {"/dev/ttyUSB0", "/dev/ttyUSB0 (USB 0403:6001)"},
      {"/dev/ttyACM0", "/dev/ttyACM0 (USB 303a:1001)"},
      {"/dev/ttyACM1", "/dev/ttyACM1 (USB 0000:000f)"},
      {"/dev/ttyS0", "/dev/ttyS0"},
      {"/dev/rfcomm0", "/dev/rfcomm0"},
      {"/dev/ttyUSB0", "/dev/ttyUSB0 (USB 0403:6001)"},
  };
  EXPECT_EQ(list_port_infos([&] { return listed; }), expected);
}

TEST(PortLabel, EmptyListingGivesNoPorts) {
  EXPECT_TRUE(list_port_infos([] { return std::vector<ListedPort>{}; }).empty());
}

TEST(PortLabel, ListingFailurePassesItsTextUnchanged) {
  try {
    list_port_infos([]() -> std::vector<ListedPort> { throw Error("Unable to enumerate ports"); });
    FAIL();
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "Unable to enumerate ports");
  }
}

TEST(SystemPorts, ListsWithoutFailing) {
  // The build machine may have no port at all; listing must still succeed.
  EXPECT_NO_THROW(system_ports());
}

}  // namespace
}  // namespace halvesta::serial
