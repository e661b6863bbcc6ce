// The three stages of one flash, each failing with a LoaderError (or the
// serial layer's Error) whose text goes after the stage's prefix.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "esp/reset_sequence.hpp"
#include "esp/rom_loader.hpp"

namespace halvesta::esp {

// Resets into the loader, synchronises, checks that the chip is an
// ESP32-S3, prepares the flash for `image_size` bytes and raises the baud.
void connect_to_rom(RomLoader& rom, serial::Port& port, ResetKind reset, std::uint32_t flash_baud,
                    std::size_t image_size);

// The MAC from eFuse as six lower-case hex pairs joined by ":".
std::string read_mac(RomLoader& rom);

// Writes the image at offset 0 in compressed blocks, verifies the region's
// MD5 and leaves the loader.
void write_image(RomLoader& rom, std::span<const std::uint8_t> image);

}  // namespace halvesta::esp
