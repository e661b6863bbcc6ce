// The simulated ROM loader: answers request packets as an ESP32-S3 ROM does,
// with 4 status bytes, and keeps a flash array it inflates writes into.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <span>
#include <vector>

#include "paced_line.hpp"
#include "sim_options.hpp"

namespace halvesta::sim {

class RomDevice {
 public:
  RomDevice(const SimOptions& options, PacedLine& line);
  ~RomDevice();
  RomDevice(const RomDevice&) = delete;
  RomDevice& operator=(const RomDevice&) = delete;

  void handle(std::span<const std::uint8_t> frame);
  // Writes the flash array to the dump file, if one was asked for.
  void dump() const;

 private:
  struct Reply {
    std::uint32_t value = 0;
    std::vector<std::uint8_t> body;
    std::uint8_t error = 0;  // 0 = success
  };
  static Reply failure(std::uint8_t error) { return {0, {}, error}; }
  static Reply with_value(std::uint32_t value) { return {value, {}, 0}; }

  Reply dispatch(std::uint8_t op, std::span<const std::uint8_t> data, std::uint32_t checksum);
  Reply read_reg(std::uint32_t address) const;
  Reply security_info() const;
  Reply defl_begin(std::span<const std::uint8_t> data);
  Reply defl_data(std::span<const std::uint8_t> data, std::uint32_t checksum);
  Reply defl_end();
  Reply md5(std::span<const std::uint8_t> data) const;
  void respond(std::uint8_t op, const Reply& reply);
  void end_inflate();

  const SimOptions& options_;
  PacedLine& line_;
  std::vector<std::uint8_t> flash_;
  bool banner_sent_ = false;
  bool stalled_ = false;
  bool attached_ = false;
  std::uint32_t pending_baud_ = 0;
  // The write in progress between FLASH_DEFL_BEGIN and FLASH_DEFL_END.
  bool writing_ = false;
  bool stream_ended_ = false;
  z_stream inflater_{};
  bool inflater_ready_ = false;
  std::size_t write_at_ = 0;
  std::size_t write_end_ = 0;
  std::uint32_t next_seq_ = 0;
};

}  // namespace halvesta::sim
