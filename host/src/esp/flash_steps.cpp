/*
 * Drives the ROM loader through connecting, reading the MAC and writing a verified image. The
 * stages share one RomLoader and depend on order: connect_to_rom must succeed first, since it
 * synchronises, attaches the flash and settles the baud rate the others use. Failures travel as
 * exceptions, which skip the remaining steps.
 */
#include "esp/flash_steps.hpp"

#include <cstdio>
#include <thread>

#include "esp/chip_facts.hpp"
#include "esp/deflated_image.hpp"
#include "esp/loader_error.hpp"
#include "esp/md5.hpp"

namespace halvesta::esp {
namespace {

constexpr std::size_t kMinFlashSize = 4 * 1024 * 1024;

std::string hex32(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08x", value);
  return text;
}

void synchronise(RomLoader& rom, serial::Port& port, ResetKind reset) {
  const LoaderTimings& timings = rom.timings();
  // Each outer attempt resets the chip again and restarts the link; the default settings allow 7 x
  // 5 = 35 SYNC tries.
  for (int attempt = 0; attempt < timings.connect_attempts; ++attempt) {
    enter_loader(port, reset);
    rom.link().restart();
    for (int sync = 0; sync < timings.syncs_per_connect; ++sync) {
      if (rom.sync()) return;
    }
  }
  throw LoaderError("Error while connecting to device");
}

// The ESP32 ROM predates GET_SECURITY_INFO; later chips name themselves in it.
// A chip whose magic is not the S3's is another chip even when its ROM
// cannot say which.
std::string detected_chip(RomLoader& rom) {
  const std::uint32_t magic = rom.read_reg(chip::kMagicRegister);
  if (magic == chip::kEsp32Magic) return "esp32";
  std::uint32_t chip_id = 0;
  try {
    chip_id = rom.security_info().chip_id;
  } catch (const LoaderError&) {
    // With the S3's magic the failed query is the real problem, so it is passed on instead of
    // being reported as a wrong chip.
    if (magic == chip::kEsp32S3Magic) throw;
    return "unknown chip (magic " + hex32(magic) + ")";
  }
  if (chip_id == chip::kEsp32S3Id && magic == chip::kEsp32S3Magic) return "esp32s3";
  if (chip_id == chip::kEsp32C3Id) return "esp32c3";
  return "unknown chip (magic " + hex32(magic) + ", id " + std::to_string(chip_id) + ")";
}

// The image holds the module's whole flash; flash sizes are powers of two.
std::uint32_t flash_size_for(std::size_t image_size) {
  // Doubles from 4 MiB: a 3 MiB image gives 4 MiB, a 5 MiB image gives 8 MiB.
  std::size_t size = kMinFlashSize;
  while (size < image_size) size *= 2;
  return static_cast<std::uint32_t>(size);
}

}  // namespace

void connect_to_rom(RomLoader& rom, serial::Port& port, ResetKind reset, std::uint32_t flash_baud,
                    std::size_t image_size) {
  synchronise(rom, port, reset);
  const std::string chip = detected_chip(rom);
  // Checked before the flash is attached, so another chip's flash is never touched.
  if (chip != "esp32s3") {
    throw LoaderError("Chip provided (esp32s3) with `-c/--chip` does not match the detected chip (" + chip + ")");
  }
  rom.spi_attach();
  rom.spi_set_params(flash_size_for(image_size));
  if (flash_baud != chip::kRomBaud) {
    // The request must go out at the old rate; only then does the host's port switch, wait for the
    // line to settle and restart the link.
    rom.change_baudrate(flash_baud);
    port.set_baud(flash_baud);
    std::this_thread::sleep_for(rom.timings().baud_settle);
    rom.link().restart();
  }
}

std::string read_mac(RomLoader& rom) {
  const std::uint32_t low = rom.read_reg(chip::kMacLowRegister);
  const std::uint32_t high = rom.read_reg(chip::kMacHighRegister);
  // Seventeen characters and the terminator. Low 0x33445566 and high 0x1122 print as
  // "11:22:33:44:55:66"; the upper half of high is masked off.
  char text[18];
  std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", (high >> 8) & 0xFF, high & 0xFF, low >> 24,
                (low >> 16) & 0xFF, (low >> 8) & 0xFF, low & 0xFF);
  return text;
}

void write_image(RomLoader& rom, std::span<const std::uint8_t> image) {
  const LoaderTimings& timings = rom.timings();
  const DeflatedImage deflated(image, RomLoader::kBlockSize);
  const auto size = static_cast<std::uint32_t>(image.size());
  // Takes the uncompressed size but the number of compressed blocks.
  rom.flash_defl_begin(size, static_cast<std::uint32_t>(deflated.block_count()), 0);
  for (std::size_t i = 0; i < deflated.block_count(); ++i) {
    // With the default timings, a block bounded at 128 KiB may take 3000 + 40000 / 8 = 8000 ms.
    rom.flash_defl_data(deflated.block(i), static_cast<std::uint32_t>(i),
                        scaled_timeout(timings.command, timings.write_per_mib, deflated.output_bound(i)));
  }
  // The ROM's own read-back and the block checksum are weak: compare the whole region.
  const std::string expected = md5_hex(image);
  const std::string written = rom.flash_md5(0, size);
  if (written != expected) {
    throw LoaderError("Verification failed: the flash holds MD5 " + written + ", the image has " + expected);
  }
  // Comes last because the MD5 query above needs the loader still running; a mismatch throws
  // before reaching it.
  rom.flash_defl_end(true);
}

}  // namespace halvesta::esp
