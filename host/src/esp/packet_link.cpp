/*
 * Turns a loader command into one SLIP-framed write and picks its answer out of the received
 * bytes. command runs send and then await; await and drain both pull from next_frame, which hands
 * out queued frames before it reads the port again. A frame passed over by one call is gone for
 * the next. The buffers are members reused without a lock, so calls on one link must not overlap.
 */
#include "esp/packet_link.hpp"

#include <algorithm>
#include <string>

#include "esp/loader_error.hpp"

namespace halvesta::esp {

using Clock = std::chrono::steady_clock;

void PacketLink::send(Op op, std::span<const std::uint8_t> data, std::uint32_t checksum,
                      std::chrono::milliseconds timeout) {
  packet_.clear();
  encode_request(static_cast<std::uint8_t>(op), data, checksum, packet_);
  wire_.clear();
  slip_encode(packet_, wire_);
  port_.write_all(wire_, timeout);
}

Response PacketLink::command(Op op, std::span<const std::uint8_t> data, std::chrono::milliseconds timeout,
                             std::uint32_t checksum) {
  send(op, data, checksum, timeout);
  auto response = await(op, timeout);
  const auto name = op_name(static_cast<std::uint8_t>(op));
  if (!response) {
    throw LoaderError("No reply to " + name + " within " + std::to_string(timeout.count()) + " ms");
  }
  if (response->status != 0) {
    throw LoaderError("The bootloader returned an error to " + name + ": " + rom_error_text(response->error));
  }
  return std::move(*response);
}

std::optional<Response> PacketLink::await(Op op, std::chrono::milliseconds timeout) {
  // One deadline covers the whole wait, so malformed frames and replies to other ops do not extend
  // it.
  const auto deadline = Clock::now() + timeout;
  while (auto frame = next_frame(deadline)) {
    auto response = parse_response(*frame);
    if (response && response->op == static_cast<std::uint8_t>(op)) return response;
  }
  return std::nullopt;
}

void PacketLink::drain(std::chrono::milliseconds quiet, std::chrono::milliseconds limit) {
  const auto end = Clock::now() + limit;
  // Each frame restarts the quiet window, but the wait never reaches past end.
  while (next_frame(std::min(Clock::now() + quiet, end))) {
  }
}

void PacketLink::restart() {
  port_.clear_input();
  decoder_.reset();
  frames_.clear();
  next_frame_index_ = 0;
}

std::optional<std::vector<std::uint8_t>> PacketLink::next_frame(Clock::time_point deadline) {
  while (next_frame_index_ == frames_.size()) {
    frames_.clear();
    next_frame_index_ = 0;
    const auto now = Clock::now();
    if (now >= deadline) return std::nullopt;
    // Rounded up, because 0.4 ms left would otherwise become a zero wait and the loop would spin
    // until the deadline.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
    const std::size_t count = port_.read_some(input_, wait);
    decoder_.feed(std::span(input_).first(count), frames_);
  }
  return std::move(frames_[next_frame_index_++]);
}

}  // namespace halvesta::esp
