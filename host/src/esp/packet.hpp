// Packets of the ROM loader protocol (little-endian):
//   request  00 op size:u16 checksum:u32 data[size]
//   response 01 op size:u16 value:u32 data[size], where the ROM ends data
//            with 4 status bytes: status (0 ok), error code, 0, 0.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace halvesta::esp {

enum class Op : std::uint8_t {
  FlashBegin = 0x02,
  FlashData = 0x03,
  FlashEnd = 0x04,
  Sync = 0x08,
  WriteReg = 0x09,
  ReadReg = 0x0A,
  SpiSetParams = 0x0B,
  SpiAttach = 0x0D,
  ChangeBaudrate = 0x0F,
  FlashDeflBegin = 0x10,
  FlashDeflData = 0x11,
  FlashDeflEnd = 0x12,
  SpiFlashMd5 = 0x13,
  GetSecurityInfo = 0x14,
};

std::string op_name(std::uint8_t op);
// Describes a ROM error code, e.g. "0x08 flash write error".
std::string rom_error_text(std::uint8_t code);

struct Response {
  std::uint8_t op = 0;
  std::uint32_t value = 0;
  std::vector<std::uint8_t> body;  // data without the status bytes
  std::uint8_t status = 0;
  std::uint8_t error = 0;
};

// The data checksum of FLASH_(DEFL_)DATA: 0xEF XOR every byte of the block.
std::uint32_t data_checksum(std::span<const std::uint8_t> block);

// Appends the unframed request packet to `out`.
void encode_request(std::uint8_t op, std::span<const std::uint8_t> data, std::uint32_t checksum,
                    std::vector<std::uint8_t>& out);

// A frame that is not a well-formed response (wrong direction, size field
// not matching, no room for the status bytes) gives nothing.
std::optional<Response> parse_response(std::span<const std::uint8_t> frame);

// Little-endian helpers for command data.
void put_u32(std::vector<std::uint8_t>& out, std::uint32_t value);
std::uint32_t get_u32(std::span<const std::uint8_t> bytes, std::size_t offset);

}  // namespace halvesta::esp
