// MD5 of a byte range as 32 lower-case hex digits, the form the ROM answers.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace halvesta::esp {

std::string md5_hex(std::span<const std::uint8_t> bytes);

}  // namespace halvesta::esp
