// Request/response exchange with the ROM loader over a serial line: frames
// requests, collects responses and passes over those for other ops (late
// SYNC replies, answers to an earlier timed-out request).
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <vector>

#include "esp/packet.hpp"
#include "esp/slip.hpp"
#include "serial/port.hpp"

namespace halvesta::esp {

class PacketLink {
 public:
  explicit PacketLink(serial::Port& port) : port_(port) {}

  // Sends the request and waits for the response to the same op. Throws
  // LoaderError when none arrives within `timeout` or its status is a failure.
  Response command(Op op, std::span<const std::uint8_t> data, std::chrono::milliseconds timeout,
                   std::uint32_t checksum = 0);

  void send(Op op, std::span<const std::uint8_t> data, std::uint32_t checksum, std::chrono::milliseconds timeout);
  // The next response for `op`, or nothing when `timeout` passes first.
  std::optional<Response> await(Op op, std::chrono::milliseconds timeout);
  // Discards what arrives until no frame has come for `quiet`, or `limit`
  // has passed (a line that never falls quiet cannot hold the job).
  void drain(std::chrono::milliseconds quiet, std::chrono::milliseconds limit);
  // Forgets received bytes and half-read frames (after a reset or a baud change).
  void restart();

 private:
  std::optional<std::vector<std::uint8_t>> next_frame(std::chrono::steady_clock::time_point deadline);

  serial::Port& port_;
  SlipDecoder decoder_;
  std::vector<std::vector<std::uint8_t>> frames_;
  std::size_t next_frame_index_ = 0;
  std::vector<std::uint8_t> packet_;
  std::vector<std::uint8_t> wire_;
  std::array<std::uint8_t, 4096> input_{};
};

}  // namespace halvesta::esp
