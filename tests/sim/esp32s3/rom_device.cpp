/*
 * Answers serial loader requests as the chip's ROM would, against a flash image held in memory. A
 * decoded frame enters through handle, which checks its length, has dispatch run the command and
 * sends the reply on the paced line. A flash write is a session kept in the object: attach first,
 * then begin, numbered data blocks and end. The options can provoke failures along that path. With
 * a dump path set, the image is saved after each completed write and whenever the owner asks.
 */
#include "rom_device.hpp"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string_view>
#include <thread>

#include "esp/chip_facts.hpp"
#include "esp/md5.hpp"
#include "esp/packet.hpp"
#include "esp/slip.hpp"

namespace halvesta::sim {
namespace {

using esp::get_u32;
using esp::Op;
using esp::put_u32;

using namespace esp::chip;

constexpr std::string_view kBootBanner =
    "ESP-ROM:esp32s3-20210327\r\nrst:0x1 (POWERON),boot:0x0 (DOWNLOAD(USB/UART0))\r\nwaiting for download\r\n";

// Commands check this before get_u32 reads their fields, which are 32-bit words.
bool has_words(std::span<const std::uint8_t> data, std::size_t words) {
  return data.size() >= words * 4;
}

}  // namespace

RomDevice::RomDevice(const SimOptions& options, PacedLine& line)
    : options_(options), line_(line), flash_(options.flash_size, 0xA5) {}  // old contents, not erased

RomDevice::~RomDevice() { end_inflate(); }

// The flag pairs each inflateEnd with one successful inflateInit, so this may be called again or
// with no stream open.
void RomDevice::end_inflate() {
  if (inflater_ready_) inflateEnd(&inflater_);
  inflater_ready_ = false;
}

void RomDevice::handle(std::span<const std::uint8_t> frame) {
  if (options_.silent || stalled_) return;
  if (frame.size() < 8 || frame[0] != 0x00) return;  // not a request: the ROM ignores it
  const std::uint8_t op = frame[1];
  // The length is little-endian: bytes 0x24, 0x00 mean 36, the size of a SYNC body. A wrong length
  // gets an error reply, whereas a frame without a request header gets none.
  const std::size_t size = frame[2] | static_cast<std::size_t>(frame[3]) << 8;
  const auto data = frame.subspan(8);
  Reply reply = data.size() == size ? dispatch(op, data, get_u32(frame, 4)) : failure(kInvalidMessage);
  // The block that starts the stall goes unanswered too, so the host sees silence, not an error.
  if (stalled_) return;
  // The banner goes out unframed before the first reply, so the host has to find its first packet
  // behind plain text.
  if (!banner_sent_) {
    line_.send(std::span(reinterpret_cast<const std::uint8_t*>(kBootBanner.data()), kBootBanner.size()));
    banner_sent_ = true;
  }
  respond(op, reply);
  if (op == static_cast<std::uint8_t>(Op::Sync) && reply.error == 0) {
    for (int extra = 0; extra < 7; ++extra) respond(op, reply);  // the ROM answers one SYNC eight times
  }
  // With pacing off (baud 0) the change is acknowledged but the line stays unpaced.
  if (pending_baud_ != 0) {
    // The answer goes out at the old rate; everything after at the new one.
    if (options_.baud != 0) line_.set_baud(pending_baud_);
    pending_baud_ = 0;
  }
}

void RomDevice::respond(std::uint8_t op, const Reply& reply) {
  std::vector<std::uint8_t> packet{0x01, op, 0, 0};
  put_u32(packet, reply.value);
  packet.insert(packet.end(), reply.body.begin(), reply.body.end());
  // The status is a failure flag, the error code and two zeros. It counts towards the size, which
  // leaves out the 8-byte header: a reply without a body has size 4.
  packet.insert(packet.end(), {static_cast<std::uint8_t>(reply.error != 0), reply.error, 0, 0});
  const std::size_t size = packet.size() - 8;
  packet[2] = static_cast<std::uint8_t>(size);
  packet[3] = static_cast<std::uint8_t>(size >> 8);
  std::vector<std::uint8_t> wire;
  esp::slip_encode(packet, wire);
  line_.send(wire);
}

RomDevice::Reply RomDevice::dispatch(std::uint8_t op, std::span<const std::uint8_t> data, std::uint32_t checksum) {
  switch (static_cast<Op>(op)) {
    case Op::Sync: {
      static constexpr std::uint8_t kHead[] = {0x07, 0x07, 0x12, 0x20};
      bool valid = data.size() == 36 && std::equal(std::begin(kHead), std::end(kHead), data.begin());
      // After the four head bytes, the other 32 must all be 0x55.
      for (std::size_t i = 4; valid && i < data.size(); ++i) valid = data[i] == 0x55;
      return {0, {}, valid ? std::uint8_t{0} : kInvalidMessage};
    }
    case Op::ReadReg:
      if (!has_words(data, 1)) return failure(kInvalidMessage);
      return read_reg(get_u32(data, 0));
    case Op::GetSecurityInfo:
      return security_info();
    case Op::SpiAttach:
      if (!has_words(data, 2)) return failure(kInvalidMessage);
      attached_ = true;
      return {};
    case Op::SpiSetParams:
      return {0, {}, has_words(data, 6) ? std::uint8_t{0} : kInvalidMessage};
    case Op::ChangeBaudrate:
      if (!has_words(data, 2) || get_u32(data, 0) == 0) return failure(kInvalidMessage);
      // Only noted here; handle switches the rate after the reply has been sent.
      pending_baud_ = get_u32(data, 0);
      return {};
    case Op::FlashDeflBegin:
      return defl_begin(data);
    case Op::FlashDeflData:
      return defl_data(data, checksum);
    case Op::FlashDeflEnd:
      return defl_end();
    case Op::SpiFlashMd5:
      return md5(data);
    default:
      return failure(kInvalidMessage);
  }
}

RomDevice::Reply RomDevice::read_reg(std::uint32_t address) const {
  const bool efuse_mac = address == kMacLowRegister || address == kMacHighRegister;
  if (efuse_mac && options_.efuse_error) return failure(kFailedToAct);
  switch (address) {
    case kMagicRegister:  // the C3 and unnamed values only have to differ from the S3's
      if (options_.chip == "esp32") return with_value(kEsp32Magic);
      if (options_.chip == "esp32c3") return with_value(0x1B31506Fu);
      if (options_.chip == "unnamed") return with_value(0x0000C0DEu);
      return with_value(kEsp32S3Magic);
    case kMacLowRegister:
      return with_value(static_cast<std::uint32_t>(options_.mac & 0xFFFFFFFF));
    case kMacHighRegister:
      // For a MAC of 0x112233445566 the low register reads 0x33445566 and the high one 0x1122.
      return with_value(static_cast<std::uint32_t>(options_.mac >> 32));
    default:
      return with_value(0);
  }
}

RomDevice::Reply RomDevice::security_info() const {
  if (options_.chip == "esp32" || options_.chip == "unnamed") return failure(kInvalidMessage);  // no such command
  std::vector<std::uint8_t> body;
  put_u32(body, 0);                  // flags
  body.insert(body.end(), 8, 0);     // flash_crypt_cnt, key purposes
  put_u32(body, options_.chip == "esp32c3" ? kEsp32C3Id : kEsp32S3Id);
  put_u32(body, 0);                  // eco version
  return {0, std::move(body), 0};
}

RomDevice::Reply RomDevice::defl_begin(std::span<const std::uint8_t> data) {
  if (!has_words(data, 5)) return failure(kInvalidMessage);
  if (!attached_) return failure(kFailedToAct);
  const std::size_t erase_size = get_u32(data, 0);
  const std::size_t offset = get_u32(data, 12);
  // Erasing works in whole 4096-byte sectors: offset 0x10000 passes, 0x10800 is refused. Nothing
  // is changed before these checks pass.
  if (offset % 0x1000 != 0 || erase_size % 0x1000 != 0 || offset + erase_size > flash_.size()) {
    return failure(kFailedToAct);
  }
  if (options_.erase_ms_per_mib != 0) {
    // Multiplying before dividing keeps parts of a MiB: 40 ms per MiB over 512 KiB waits 20 ms.
    std::this_thread::sleep_for(std::chrono::milliseconds(
        static_cast<long long>(options_.erase_ms_per_mib) * static_cast<long long>(erase_size) / (1024 * 1024)));
  }
  std::fill_n(flash_.begin() + static_cast<std::ptrdiff_t>(offset), erase_size, 0xFF);
  // A begin during an unfinished write starts over. The old stream must be released before its
  // struct is cleared, or zlib's memory would leak.
  end_inflate();
  inflater_ = z_stream{};
  if (inflateInit(&inflater_) != Z_OK) return failure(kFailedToAct);
  inflater_ready_ = true;
  writing_ = true;
  stream_ended_ = false;
  write_at_ = offset;
  write_end_ = offset + erase_size;
  next_seq_ = 0;
  return {};
}

RomDevice::Reply RomDevice::defl_data(std::span<const std::uint8_t> data, std::uint32_t checksum) {
  // Four words come before the block; the first is its length and the second its sequence number.
  if (!has_words(data, 4) || !writing_) return failure(kInvalidMessage);
  const auto block = data.subspan(16);
  if (get_u32(data, 0) != block.size()) return failure(kInvalidMessage);
  if (esp::data_checksum(block) != checksum) return failure(kInvalidCrc);
  const std::uint32_t seq = get_u32(data, 4);
  // The expected number moves on only once a block is taken, so a block refused for its checksum
  // can be sent again under the same number.
  if (seq != next_seq_) return failure(kFailedToAct);
  if (options_.stall_block && seq >= *options_.stall_block) {
    stalled_ = true;
    return {};
  }
  if (options_.fail_block && seq == *options_.fail_block) return failure(kFlashWriteError);
  if (stream_ended_) return failure(kDeflateError);

  const std::size_t first_written = write_at_;
  // zlib declares next_in without const in its default build, but inflate only reads from it.
  inflater_.next_in = const_cast<Bytef*>(block.data());
  inflater_.avail_in = static_cast<uInt>(block.size());
  // The stream state lasts from block to block, so a block may end anywhere in the compressed
  // data.
  while (inflater_.avail_in > 0 && !stream_ended_) {
    if (write_at_ >= write_end_) return failure(kDeflateError);  // more data than the erased region holds
    inflater_.next_out = flash_.data() + write_at_;
    inflater_.avail_out = static_cast<uInt>(write_end_ - write_at_);
    const int result = inflate(&inflater_, Z_NO_FLUSH);
    // What is left of the output space gives the new position: with 1000 bytes free, it is 1000
    // before write_end_.
    write_at_ = write_end_ - inflater_.avail_out;
    if (result == Z_STREAM_END) stream_ended_ = true;
    else if (result != Z_OK) return failure(kDeflateError);
  }
  // Flips one bit of the first byte written while still reporting success, so only a later MD5
  // check can reveal it.
  if (options_.corrupt_write && seq == 0 && write_at_ > first_written) flash_[first_written] ^= 0x01;
  ++next_seq_;
  return {};
}

RomDevice::Reply RomDevice::defl_end() {
  if (!writing_) return failure(kInvalidMessage);
  // The session closes even if the stream is incomplete; a second end is then refused until a new
  // begin.
  writing_ = false;
  end_inflate();
  if (!stream_ended_) return failure(kDeflateError);
  dump();
  return {};
}

RomDevice::Reply RomDevice::md5(std::span<const std::uint8_t> data) const {
  if (!has_words(data, 4)) return failure(kInvalidMessage);
  const std::size_t address = get_u32(data, 0);
  const std::size_t size = get_u32(data, 4);
  if (address + size > flash_.size()) return failure(kReadLengthError);
  // The digest is sent as hex text, 32 characters, not as 16 raw bytes.
  const std::string digest = esp::md5_hex(std::span(flash_).subspan(address, size));
  return {0, {digest.begin(), digest.end()}, 0};
}

void RomDevice::dump() const {
  if (options_.dump_path.empty()) return;
  // Writing beside the target and renaming afterwards keeps a half-written dump from appearing
  // under the final name. The inner block closes the stream first, so buffered bytes are out
  // before the rename.
  const std::string partial = options_.dump_path + ".part";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(flash_.data()), static_cast<std::streamsize>(flash_.size()));
    if (!out) {
      std::fprintf(stderr, "esp32s3-sim: cannot write %s\n", partial.c_str());
      return;
    }
  }
  std::rename(partial.c_str(), options_.dump_path.c_str());
}

}  // namespace halvesta::sim
