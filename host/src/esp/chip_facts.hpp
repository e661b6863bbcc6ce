// Registers, identities and error codes of the chips' ROM loaders.
#pragma once

#include <cstdint>

namespace halvesta::esp::chip {

// The ROM talks at this rate after reset, until CHANGE_BAUDRATE.
constexpr std::uint32_t kRomBaud = 115200;

constexpr std::uint32_t kMagicRegister = 0x40001000;
constexpr std::uint32_t kEsp32Magic = 0x00F01D83;
constexpr std::uint32_t kEsp32S3Magic = 0x00000009;

// chip_id in GET_SECURITY_INFO
constexpr std::uint32_t kEsp32S3Id = 9;
constexpr std::uint32_t kEsp32C3Id = 5;

// eFuse RD_MAC_SPI_SYS_0 (low 32 bits) and _1 (bits 0-15: high 16 bits)
constexpr std::uint32_t kMacLowRegister = 0x60007044;
constexpr std::uint32_t kMacHighRegister = 0x60007048;

// Error byte of a failed response
constexpr std::uint8_t kInvalidMessage = 0x05;
constexpr std::uint8_t kFailedToAct = 0x06;
constexpr std::uint8_t kInvalidCrc = 0x07;
constexpr std::uint8_t kFlashWriteError = 0x08;
constexpr std::uint8_t kFlashReadError = 0x09;
constexpr std::uint8_t kReadLengthError = 0x0A;
constexpr std::uint8_t kDeflateError = 0x0B;

}  // namespace halvesta::esp::chip
