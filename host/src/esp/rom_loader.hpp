// The ROM serial loader's commands as the flashing job needs them.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "esp/loader_timings.hpp"
#include "esp/packet_link.hpp"

namespace halvesta::esp {

struct SecurityInfo {
  std::uint32_t flags = 0;
  std::uint32_t chip_id = 0;
  std::uint32_t eco_version = 0;
};

class RomLoader {
 public:
  static constexpr std::uint32_t kBlockSize = 0x400;
  static constexpr std::uint32_t kSectorSize = 0x1000;

  RomLoader(PacketLink& link, const LoaderTimings& timings) : link_(link), timings_(timings) {}

  PacketLink& link() { return link_; }
  const LoaderTimings& timings() const { return timings_; }

  // One SYNC; true when the ROM answered. Its extra replies are drained.
  bool sync();
  std::uint32_t read_reg(std::uint32_t address);
  SecurityInfo security_info();
  void spi_attach();
  void spi_set_params(std::uint32_t total_size);
  // Asks the ROM to switch; the caller then moves its own end of the line.
  void change_baudrate(std::uint32_t baud);
  void flash_defl_begin(std::uint32_t uncompressed_size, std::uint32_t block_count, std::uint32_t offset);
  void flash_defl_data(std::span<const std::uint8_t> block, std::uint32_t seq, std::chrono::milliseconds timeout);
  void flash_defl_end(bool run_user_code);
  // The ROM's MD5 of a flash region, as 32 lower-case hex digits.
  std::string flash_md5(std::uint32_t address, std::uint32_t size);

 private:
  Response words_command(Op op, std::initializer_list<std::uint32_t> words, std::chrono::milliseconds timeout);

  PacketLink& link_;
  const LoaderTimings& timings_;
};

}  // namespace halvesta::esp
