// What the job decides before it talks to a module.
#include "borrowed_port.hpp"
#include "esp/flash_job.hpp"

#include <gtest/gtest.h>

#include "esp/usb_port_ids.hpp"
#include "recording_port.hpp"

namespace halvesta::esp {
namespace {

// The image is decoded and checked for emptiness before the port is looked up or opened, so a bad
// image cannot reset a connected module.
TEST(FlashJob, BadOrEmptyImagesTouchNoPort) {
  const struct {
    const char* b64;
    const char* text;
  } cases[] = {
      {"", "固件镜像是空的"},
      {"QUJD\nREVG", "固件镜像解码失败：Invalid symbol 10, offset 4."},
      {"QUI", "固件镜像解码失败：Invalid input length."},
      {"QR==", "固件镜像解码失败：Invalid last symbol 82, offset 1."},
  };
  for (const auto& c : cases) {
    int listings = 0;
    int opens = 0;
    const FlashLine line{[&](const std::string&) {
                           ++listings;
                           return serial::UsbIds{};
                         },
                         [&](const std::string&, std::uint32_t) -> std::unique_ptr<serial::Port> {
                           // The counter is what proves the point: the job turns a serial::Error
                           // into a failed result, so the throw alone could go unnoticed.
                           ++opens;
                           throw serial::Error("must not open");
                         }};
    const auto result = flash_factory("/dev/ttyUSB0", c.b64, line, FlashSettings{});
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.text, c.text);
    EXPECT_EQ(listings, 0);
    EXPECT_EQ(opens, 0);
  }
}

// QUJD decodes to three bytes, enough to get past the image checks and reach the port. The name
// must arrive at the open callback exactly as given, without a change of case.
TEST(FlashJob, OpensThePortAsNamedAt115200AndReportsWhyItCannot) {
  std::string opened;
  std::uint32_t baud = 0;
  const FlashLine line{[](const std::string&) { return serial::UsbIds{}; },
                       [&](const std::string& port, std::uint32_t rate) -> std::unique_ptr<serial::Port> {
                         opened = port;
                         baud = rate;
                         throw serial::Error("No such file or directory (os error 2)");
                       }};
  const auto result = flash_factory("com5", "QUJD", line, FlashSettings{});
  EXPECT_EQ(result.text, "打开串口 com5 失败：No such file or directory (os error 2)");
  EXPECT_EQ(opened, "com5");
  EXPECT_EQ(baud, 115200u);
}

TEST(FlashJob, ThePortsUsbIdsChooseTheResetSequence) {
  using Kind = testing::RecordingPort::Event::Kind;
  using Lines = std::vector<std::pair<Kind, std::uint32_t>>;
  // On the usual ESP auto-reset circuit RTS drives the reset pin and DTR the boot pin. The classic
  // run therefore holds the chip in reset, selects download mode, releases reset and finally lets
  // go of the boot pin.
  const Lines classic{{Kind::Dtr, 0}, {Kind::Rts, 1}, {Kind::Dtr, 1}, {Kind::Rts, 0}, {Kind::Dtr, 0}};
  const Lines usb_jtag{{Kind::Dtr, 0}, {Kind::Rts, 0}, {Kind::Dtr, 1}, {Kind::Rts, 0}, {Kind::Dtr, 1},
                       {Kind::Rts, 1}, {Kind::Dtr, 0}, {Kind::Rts, 1}, {Kind::Dtr, 0}, {Kind::Rts, 0}};
  const struct {
    serial::UsbIds ids;
    const Lines& lines;
  } cases[] = {{{0x303A, 0x1001}, usb_jtag}, {{0x0403, 0x6001}, classic}, {{0, 0}, classic}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ids.product);
    testing::RecordingPort recorded;  // never answers: one reset, one SYNC, then the job gives up
    std::string looked_up;
    const FlashLine line{[&](const std::string& port) {
                           looked_up = port;
                           return c.ids;
                         },
                         [&](const std::string&, std::uint32_t) -> std::unique_ptr<serial::Port> {
                           // The job owns and destroys the port it opens, so it gets a wrapper,
                           // while recorded stays with the test and its events can be read
                           // afterwards.
                           return std::make_unique<testing::BorrowedPort>(recorded);
                         }};
    FlashSettings settings;
    // With a single attempt the reset sequence is recorded exactly once; further attempts would
    // repeat it and break the comparison.
    settings.timings.connect_attempts = 1;
    settings.timings.syncs_per_connect = 1;
    settings.timings.sync_attempt = std::chrono::milliseconds(10);
    const auto result = flash_factory("com5", "QUJD", line, settings);
    EXPECT_EQ(result.text, "连接芯片失败（检查串口/供电/是否被占用）：Error while connecting to device");
    EXPECT_EQ(looked_up, "com5");

    Lines lines;
    for (const auto& event : recorded.events) {
      // Other kinds of event are dropped, leaving just the order in which the two control lines
      // changed.
      if (event.kind == Kind::Dtr || event.kind == Kind::Rts) lines.emplace_back(event.kind, event.value);
    }
    EXPECT_EQ(lines, c.lines);
  }
}

TEST(UsbPortIds, TakesTheFirstUsbPortOfTheNameInAnyCase) {
  using serial::ListedPort;
  using serial::UsbIds;
  // Looking up com5 passes over the first COM5, which has no USB ids, and takes the second, even
  // though the third matches the letter case exactly.
  const std::vector<ListedPort> ports{{"COM5", std::nullopt},
                                      {"COM5", UsbIds{0x303A, 0x1001}},
                                      {"com5", UsbIds{0x0403, 0x6001}},
                                      {"COM4", UsbIds{0x0403, 0x6001}}};
  const auto listing = [&] { return ports; };
  const struct {
    const char* port;
    std::uint16_t vendor;
    std::uint16_t product;
  } cases[] = {{"com5", 0x303A, 0x1001}, {"COM4", 0x0403, 0x6001}, {"COM9", 0, 0}, {"COM", 0, 0}};
  for (const auto& c : cases) {
    const auto ids = find_usb_ids(c.port, listing);
    EXPECT_EQ(ids.vendor, c.vendor) << c.port;
    EXPECT_EQ(ids.product, c.product) << c.port;
  }
  // A failed listing is not an error for the lookup: it gives zero ids, and flashing can go on
  // with the classic reset.
  const auto failing = []() -> std::vector<ListedPort> { throw serial::Error("Unable to list"); };
  EXPECT_EQ(find_usb_ids("COM5", failing).product, 0);
}

}  // namespace
}  // namespace halvesta::esp
