/*
 * Builds the data words of each ROM command, sends them through PacketLink and checks what comes
 * back. Most commands go through words_command, so a missing reply or a failure status surfaces as
 * LoaderError; sync instead reports silence as false. Timeouts for erasing and hashing grow with
 * the number of bytes involved.
 */
#include "esp/rom_loader.hpp"

#include <algorithm>
#include <cctype>
#include <vector>

#include "esp/loader_error.hpp"

namespace halvesta::esp {

std::chrono::milliseconds scaled_timeout(std::chrono::milliseconds base, std::chrono::milliseconds per_mib,
                                         std::size_t bytes) {
  constexpr std::size_t kMiB = 1024 * 1024;
  // Multiplied in 64 bits and rounded up, so a small region still adds time: 10000 ms per MiB over
  // 4096 bytes is 39.06, which gives 40 ms extra.
  const auto extra = (static_cast<unsigned long long>(per_mib.count()) * bytes + kMiB - 1) / kMiB;
  return base + std::chrono::milliseconds(extra);
}

Response RomLoader::words_command(Op op, std::initializer_list<std::uint32_t> words,
                                  std::chrono::milliseconds timeout) {
  std::vector<std::uint8_t> data;
  for (std::uint32_t word : words) put_u32(data, word);
  return link_.command(op, data, timeout);
}

bool RomLoader::sync() {
  std::vector<std::uint8_t> data{0x07, 0x07, 0x12, 0x20};
  // 36 is the total length, so 32 bytes of 0x55 follow the four above.
  data.resize(36, 0x55);
  // Uses send and await rather than command, so that an unanswered attempt returns false instead
  // of throwing and has its own reply timeout.
  link_.send(Op::Sync, data, 0, timings_.command);
  auto reply = link_.await(Op::Sync, timings_.sync_attempt);
  if (!reply) return false;
  // Left in the queue, the extra replies could be taken as the answer to a later SYNC.
  link_.drain(timings_.drain_quiet, timings_.command);
  return reply->status == 0;
}

std::uint32_t RomLoader::read_reg(std::uint32_t address) {
  return words_command(Op::ReadReg, {address}, timings_.command).value;
}

SecurityInfo RomLoader::security_info() {
  auto reply = link_.command(Op::GetSecurityInfo, {}, timings_.command);
  // flags u32, flash_crypt_cnt u8, key_purposes 7 x u8, chip_id u32, eco_version u32
  if (reply.body.size() < 20) throw LoaderError("GET_SECURITY_INFO answered " + std::to_string(reply.body.size()) + " bytes");
  // The chip id starts at 12, after 4 bytes of flags, 1 of count and 7 of key purposes; the
  // version ends at byte 20, the minimum checked above.
  return {get_u32(reply.body, 0), get_u32(reply.body, 12), get_u32(reply.body, 16)};
}

void RomLoader::spi_attach() { words_command(Op::SpiAttach, {0, 0}, timings_.command); }

void RomLoader::spi_set_params(std::uint32_t total_size) {
  words_command(Op::SpiSetParams, {0, total_size, 64 * 1024, kSectorSize, 256, 0xFFFF}, timings_.command);
}

void RomLoader::change_baudrate(std::uint32_t baud) { words_command(Op::ChangeBaudrate, {baud, 0}, timings_.command); }

void RomLoader::flash_defl_begin(std::uint32_t uncompressed_size, std::uint32_t block_count, std::uint32_t offset) {
  // Rounded up to whole sectors: 5000 bytes give 8192, exactly 4096 stay 4096, and 0 stays 0.
  const std::uint32_t erase_size = (uncompressed_size + kSectorSize - 1) / kSectorSize * kSectorSize;
  words_command(Op::FlashDeflBegin, {erase_size, block_count, kBlockSize, offset, 0},
                scaled_timeout(timings_.command, timings_.erase_per_mib, erase_size));
}

void RomLoader::flash_defl_data(std::span<const std::uint8_t> block, std::uint32_t seq,
                                std::chrono::milliseconds timeout) {
  std::vector<std::uint8_t> data;
  data.reserve(16 + block.size());
  // A 16-byte header precedes the block: its length, its sequence number and two zero words.
  put_u32(data, static_cast<std::uint32_t>(block.size()));
  put_u32(data, seq);
  put_u32(data, 0);
  put_u32(data, 0);
  data.insert(data.end(), block.begin(), block.end());
  try {
    // The checksum covers the block alone, without the header.
    link_.command(Op::FlashDeflData, data, timeout, data_checksum(block));
  } catch (const LoaderError& e) {
    throw LoaderError(std::string(e.what()) + " (block " + std::to_string(seq) + ")");
  }
}

void RomLoader::flash_defl_end(bool run_user_code) {
  words_command(Op::FlashDeflEnd, {run_user_code ? 1u : 0u}, timings_.command);
}

std::string RomLoader::flash_md5(std::uint32_t address, std::uint32_t size) {
  auto reply = words_command(Op::SpiFlashMd5, {address, size, 0, 0},
                             scaled_timeout(timings_.command, timings_.md5_per_mib, size));
  std::string digest(reply.body.begin(), reply.body.end());
  // Accepts only a digest sent as 32 hex characters; 16 raw bytes are refused. The unsigned char
  // parameter matters because isxdigit is undefined for negative values.
  const bool hex = digest.size() == 32 && std::all_of(digest.begin(), digest.end(), [](unsigned char c) {
                     return std::isxdigit(c) != 0;
                   });
  if (!hex) throw LoaderError("SPI_FLASH_MD5 answered no digest");
  std::transform(digest.begin(), digest.end(), digest.begin(), [](unsigned char c) { return std::tolower(c); });
  return digest;
}

}  // namespace halvesta::esp
