// What the simulated module is and which fault it plays, from the command line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace halvesta::sim {

struct SimOptions {
  std::uint32_t baud = 0;                  // --baud N: pace the line (0 = memory speed)
  std::size_t flash_size = 4 * 1024 * 1024;  // --flash-size BYTES
  std::string dump_path;                   // --dump FILE: flash contents at FLASH_DEFL_END and at exit
  std::uint64_t mac = 0x3c84270a1b2cULL;   // --mac aa:bb:cc:dd:ee:ff
  std::string chip = "esp32s3";            // --chip esp32s3|esp32|esp32c3|unnamed (a chip whose ROM cannot name itself)
  bool silent = false;                     // --silent: never answers
  bool efuse_error = false;                // --efuse-error: eFuse reads fail
  std::optional<std::uint32_t> fail_block;   // --fail-block N: flash write error on block N
  std::optional<std::uint32_t> stall_block;  // --stall-block N: stops answering from block N on
  bool corrupt_write = false;              // --corrupt-write: one written byte differs from the image
  std::uint32_t erase_ms_per_mib = 0;      // --erase-ms-per-mib N: slow erase at FLASH_DEFL_BEGIN
};

// Throws std::invalid_argument with a usage text on a bad command line.
SimOptions parse_options(int argc, char** argv);

}  // namespace halvesta::sim
