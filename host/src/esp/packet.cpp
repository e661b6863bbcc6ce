/*
 * Converts between loader packets and plain values, and names opcodes and error bytes for
 * messages. encode_request and parse_response handle the two directions around an 8-byte header
 * with little-endian fields; put_u32 and get_u32 do the same for single words. Nothing here keeps
 * state or touches the port.
 */
#include "esp/packet.hpp"

#include <cstdio>

#include "esp/chip_facts.hpp"

namespace halvesta::esp {

std::string op_name(std::uint8_t op) {
  switch (static_cast<Op>(op)) {
    case Op::FlashBegin: return "FLASH_BEGIN";
    case Op::FlashData: return "FLASH_DATA";
    case Op::FlashEnd: return "FLASH_END";
    case Op::Sync: return "SYNC";
    case Op::WriteReg: return "WRITE_REG";
    case Op::ReadReg: return "READ_REG";
    case Op::SpiSetParams: return "SPI_SET_PARAMS";
    case Op::SpiAttach: return "SPI_ATTACH";
    case Op::ChangeBaudrate: return "CHANGE_BAUDRATE";
    case Op::FlashDeflBegin: return "FLASH_DEFL_BEGIN";
    case Op::FlashDeflData: return "FLASH_DEFL_DATA";
    case Op::FlashDeflEnd: return "FLASH_DEFL_END";
    case Op::SpiFlashMd5: return "SPI_FLASH_MD5";
    case Op::GetSecurityInfo: return "GET_SECURITY_INFO";
  }
  // An opcode outside the list is shown as its hex value.
  char text[16];
  std::snprintf(text, sizeof text, "op 0x%02x", op);
  return text;
}

std::string rom_error_text(std::uint8_t code) {
  const char* meaning = "unknown error";
  switch (code) {
    case chip::kInvalidMessage: meaning = "invalid message"; break;
    case chip::kFailedToAct: meaning = "failed to act"; break;
    case chip::kInvalidCrc: meaning = "invalid CRC"; break;
    case chip::kFlashWriteError: meaning = "flash write error"; break;
    case chip::kFlashReadError: meaning = "flash read error"; break;
    case chip::kReadLengthError: meaning = "read length error"; break;
    case chip::kDeflateError: meaning = "deflate error"; break;
  }
  char text[48];
  std::snprintf(text, sizeof text, "0x%02x %s", code, meaning);
  return text;
}

// XOR of all bytes from a fixed seed: bytes 01 02 give EF, EE, then EC. An empty block gives the
// seed itself.
std::uint32_t data_checksum(std::span<const std::uint8_t> block) {
  std::uint8_t sum = 0xEF;
  for (std::uint8_t byte : block) sum ^= byte;
  return sum;
}

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  // Lowest byte first: 0x12345678 is appended as 78 56 34 12.
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// The caller must ensure that four bytes exist from offset on. Widening before the shift keeps a
// top byte of 0x80 or more out of a signed int's sign bit.
std::uint32_t get_u32(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return static_cast<std::uint32_t>(bytes[offset]) | static_cast<std::uint32_t>(bytes[offset + 1]) << 8 |
         static_cast<std::uint32_t>(bytes[offset + 2]) << 16 | static_cast<std::uint32_t>(bytes[offset + 3]) << 24;
}

// Appends to out without clearing it. The length field has 16 bits, so data must be at most 65535
// bytes.
void encode_request(std::uint8_t op, std::span<const std::uint8_t> data, std::uint32_t checksum,
                    std::vector<std::uint8_t>& out) {
  out.push_back(0x00);
  out.push_back(op);
  out.push_back(static_cast<std::uint8_t>(data.size()));
  out.push_back(static_cast<std::uint8_t>(data.size() >> 8));
  put_u32(out, checksum);
  out.insert(out.end(), data.begin(), data.end());
}

std::optional<Response> parse_response(std::span<const std::uint8_t> frame) {
  constexpr std::size_t kHeader = 8;
  constexpr std::size_t kStatusBytes = 4;
  // The length test comes first so that the header reads below stay inside the frame.
  if (frame.size() < kHeader || frame[0] != 0x01) return std::nullopt;
  const std::size_t size = frame[2] | static_cast<std::size_t>(frame[3]) << 8;
  // The declared size must match the frame exactly and leave room for the status bytes, or the
  // subtractions below would wrap.
  if (frame.size() != kHeader + size || size < kStatusBytes) return std::nullopt;
  Response response;
  response.op = frame[1];
  response.value = get_u32(frame, 4);
  const auto data = frame.subspan(kHeader);
  response.body.assign(data.begin(), data.end() - kStatusBytes);
  // Status and error follow the body. With a 32-byte body, size is 36, so they are data[32] and
  // data[33]; the last two bytes are not examined.
  response.status = data[size - kStatusBytes];
  response.error = data[size - kStatusBytes + 1];
  return response;
}

}  // namespace halvesta::esp
