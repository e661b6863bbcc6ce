// The flashing job against the simulated module on a pty.
#include <gtest/gtest.h>

#include <algorithm>

#include "esp/flash_job.hpp"
#include "esp/md5.hpp"
#include "serial/port.hpp"
#include "sim_process.hpp"
#include "test_images.hpp"

namespace halvesta::esp {
namespace {

using testing::SimProcess;
using testing::TempDir;
using std::chrono::milliseconds;

// The size of the simulated flash, which is also the expected length of every dump.
constexpr std::size_t kFlashSize = 4 * 1024 * 1024;
// What the simulated flash holds before a job runs, so any other byte shows where the job erased
// or wrote.
constexpr std::uint8_t kOldContents = 0xA5;

// Short limits so that the fault cases end quickly. With the per-MiB allowances at zero, erasing,
// writing and checking get only the plain command limit, which is why the expected texts can say
// 1000 ms.
FlashSettings quick_settings() {
  FlashSettings settings;
  settings.timings.command = milliseconds(1000);
  settings.timings.sync_attempt = milliseconds(200);
  settings.timings.connect_attempts = 2;
  settings.timings.syncs_per_connect = 2;
  settings.timings.drain_quiet = milliseconds(10);
  settings.timings.erase_per_mib = milliseconds(0);
  settings.timings.write_per_mib = milliseconds(0);
  settings.timings.md5_per_mib = milliseconds(0);
  return settings;
}

// Opens the simulator's pty with the real serial code. The zero ids select the classic reset
// sequence.
FlashLine real_line() {
  return {[](const std::string&) { return serial::UsbIds{}; }, serial::open_port};
}

struct Flashed {
  ipc::JobResult result;
  std::vector<std::uint8_t> flash;  // the module's flash after the simulator stopped
};

// Runs one job against a fresh simulator and returns its result with the final flash. The flags
// are taken by value because the dump option is added to them.
Flashed flash_on_sim(const std::vector<std::uint8_t>& image, std::vector<std::string> flags,
                     const FlashSettings& settings = quick_settings()) {
  TempDir dir;
  const auto dump = dir.file("flash.bin");
  flags.insert(flags.end(), {"--dump", dump.string()});
  SimProcess sim(flags);
  auto result = flash_image(sim.port(), image, real_line(), settings);
  // The simulator must stop before the dump is read, and the read must happen while dir still
  // exists.
  sim.stop();
  return {std::move(result), testing::read_file(dump)};
}

TEST(FlashOnSimulator, WritesTheWholeImageByteForByteAndAnswersTheMac) {
  const struct {
    const char* name;
    std::vector<std::uint8_t> image;
    std::vector<std::string> flags;
    const char* mac;
  } cases[] = {
      {"whole 4 MiB flash", testing::factory_image(kFlashSize, 1536 * 1024), {}, "3c:84:27:0a:1b:2c"},
      {"odd size, upper-case MAC", testing::factory_image(10001, 10001, 7), {"--mac", "AB:CD:EF:00:9A:0F"},
       "ab:cd:ef:00:9a:0f"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto flashed = flash_on_sim(c.image, c.flags);
    ASSERT_TRUE(flashed.result.ok) << flashed.result.text;
    EXPECT_EQ(flashed.result.text, c.mac);
    // The comparison below has no end iterator for the flash, so a short dump has to stop the test
    // here.
    ASSERT_EQ(flashed.flash.size(), kFlashSize);
    EXPECT_TRUE(std::equal(c.image.begin(), c.image.end(), flashed.flash.begin()));
    // The rest of the erased sectors reads as erased; the flash beyond them keeps its old contents.
    const std::size_t erased_end = (c.image.size() + 0xFFF) / 0x1000 * 0x1000;
    // For the 10001-byte image, erased_end is (10001 + 4095) / 4096 * 4096 = 12288, so bytes 10001
    // to 12287 must be FF. For the whole-flash image both remaining ranges are empty and pass
    // trivially.
    EXPECT_TRUE(std::all_of(flashed.flash.begin() + c.image.size(), flashed.flash.begin() + erased_end,
                            [](std::uint8_t b) { return b == 0xFF; }));
    EXPECT_TRUE(std::all_of(flashed.flash.begin() + erased_end, flashed.flash.end(),
                            [](std::uint8_t b) { return b == kOldContents; }));
  }
}

TEST(FlashOnSimulator, EachFaultGivesItsStepAndText) {
  const auto image = testing::factory_image(256 * 1024, 200 * 1024);
  auto corrupted = image;
  // Repeats the change that --corrupt-write makes to the flash, so that the expected message can
  // contain the MD5 of what was really stored.
  corrupted[0] ^= 0x01;
  const std::string connect = "连接芯片失败（检查串口/供电/是否被占用）：";
  const struct {
    std::vector<std::string> flags;
    std::string text;
    // True for faults met before the erase command, which must leave all old contents in place.
    // From FLASH_DEFL_BEGIN onwards the flash has changed, even when the job only timed out
    // waiting for the erase.
    bool flash_untouched;
  } cases[] = {
      {{"--silent"}, connect + "Error while connecting to device", true},
      {{"--chip", "esp32c3"},
       connect + "Chip provided (esp32s3) with `-c/--chip` does not match the detected chip (esp32c3)", true},
      {{"--chip", "esp32"},
       connect + "Chip provided (esp32s3) with `-c/--chip` does not match the detected chip (esp32)", true},
      {{"--chip", "unnamed"},
       connect + "Chip provided (esp32s3) with `-c/--chip` does not match the detected chip (unknown chip (magic "
                 "0x0000c0de))",
       true},
      {{"--efuse-error"}, "读取设备信息失败：The bootloader returned an error to READ_REG: 0x06 failed to act", true},
      {{"--fail-block", "2"},
       "烧录失败：The bootloader returned an error to FLASH_DEFL_DATA: 0x08 flash write error (block 2)", false},
      {{"--stall-block", "1"}, "烧录失败：No reply to FLASH_DEFL_DATA within 1000 ms (block 1)", false},
      {{"--corrupt-write"},
       "烧录失败：Verification failed: the flash holds MD5 " + md5_hex(corrupted) + ", the image has " + md5_hex(image),
       false},
      {{"--erase-ms-per-mib", "8000"}, "烧录失败：No reply to FLASH_DEFL_BEGIN within 1000 ms", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flags.front());
    const auto flashed = flash_on_sim(image, c.flags);
    EXPECT_FALSE(flashed.result.ok);
    EXPECT_EQ(flashed.result.text, c.text);
    ASSERT_EQ(flashed.flash.size(), kFlashSize);
    // Compared in both directions: where the flash is not expected to be untouched, at least one
    // byte must differ from the old contents.
    EXPECT_EQ(std::all_of(flashed.flash.begin(), flashed.flash.end(), [](std::uint8_t b) { return b == kOldContents; }),
              c.flash_untouched);
  }
}

TEST(FlashOnSimulator, WaitsForASlowEraseInProportionToItsSize) {
  // 8 s per MiB erases this 256 KiB region in about 2 s, twice the command limit.
  auto settings = quick_settings();
  // At 16000 ms per MiB a quarter of a MiB is allowed 4000 ms, twice what the erase takes. With
  // the allowance at zero, the same simulator flag makes the job fail in the table of faults
  // above.
  settings.timings.erase_per_mib = milliseconds(16000);
  const auto image = testing::factory_image(256 * 1024, 100 * 1024);
  const auto flashed = flash_on_sim(image, {"--erase-ms-per-mib", "8000"}, settings);
  ASSERT_TRUE(flashed.result.ok) << flashed.result.text;
  EXPECT_TRUE(std::equal(image.begin(), image.end(), flashed.flash.begin()));
}

TEST(FlashOnSimulator, APortInUseIsRefusedWithTheSystemText) {
  SimProcess sim({});
  // Never used again, but it must live to the end of the test: while it holds the port open, the
  // job's own open is refused as busy.
  auto holder = serial::open_port(sim.port(), 115200);
  const auto result = flash_image(sim.port(), testing::factory_image(4096, 4096), real_line(), quick_settings());
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.text, "打开串口 " + sim.port() + " 失败：Device or resource busy (os error 16)");
}

}  // namespace
}  // namespace halvesta::esp
