/*
 * Checks the JSON that list_ports builds, feeding it made-up listings through its callback so that
 * no real hardware is involved.
 */
#include "commands/list_ports.hpp"

#include <gtest/gtest.h>

#include "serial/port.hpp"

namespace halvesta::commands {
namespace {

const ipc::AppHandle kApp("ports-list.halvesta.tools.vendor");

TEST(ListPorts, AnswersPathThenLabelInTheListingsOrder) {
  // The listing is deliberately unsorted, with ttyS0 between two USB ports. Ids are printed as
  // four lower-case hex digits with leading zeros, so 0x0403 gives 0403 and 0x303A gives 303a; a
  // port without ids uses its path as the label.
  const struct {
    std::vector<serial::ListedPort> listed;
    std::string json;
  } cases[] = {
      {{}, "[]"},
      {{{"/dev/ttyUSB1", serial::UsbIds{0x0403, 0x6001}}, {"/dev/ttyS0", std::nullopt},
        {"/dev/ttyACM0", serial::UsbIds{0x303A, 0x1001}}},
       R"j([{"path":"/dev/ttyUSB1","label":"/dev/ttyUSB1 (USB 0403:6001)"},)j"
       R"j({"path":"/dev/ttyS0","label":"/dev/ttyS0"},)j"
       R"j({"path":"/dev/ttyACM0","label":"/dev/ttyACM0 (USB 303a:1001)"}])j"},
  };
  for (const auto& c : cases) EXPECT_EQ(list_ports(kApp, [&] { return c.listed; }), c.json);
}

TEST(ListPorts, ListingFailureIsTheLibrarysTextUnchanged) {
  try {
    list_ports(kApp, []() -> std::vector<serial::ListedPort> { throw serial::Error("Permission denied"); });
    FAIL() << "no failure";
  } catch (const serial::Error& e) {
    EXPECT_STREQ(e.what(), "Permission denied");
  }
}

}  // namespace
}  // namespace halvesta::commands
