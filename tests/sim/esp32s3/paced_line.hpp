// The simulator's end of the pty pair. A pty moves bytes at memory speed, so
// the line paces itself: at `baud`, every byte takes 10 bit times in each
// direction (baud 0 = no pacing).
#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <string>

#include "ipc/unique_fd.hpp"

namespace halvesta::sim {

class PacedLine {
 public:
  explicit PacedLine(std::uint32_t baud);

  // The path the program under test opens.
  const std::string& device_path() const { return slave_path_; }

  // Reads what has arrived, waiting up to `timeout`, and notes when those
  // bytes finish arriving on a real line.
  std::size_t receive(std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout);
  // Sends bytes once a real line would have carried them, after what was received.
  void send(std::span<const std::uint8_t> bytes);
  void set_baud(std::uint32_t baud) { baud_ = baud; }

 private:
  using Clock = std::chrono::steady_clock;
  std::chrono::nanoseconds line_time(std::size_t bytes) const;

  ipc::UniqueFd master_;
  std::string slave_path_;
  // Held open so the master never reads a hang-up between two opens by the program under test.
  ipc::UniqueFd slave_;
  std::uint32_t baud_;
  Clock::time_point received_until_{};
  Clock::time_point sent_until_{};
};

}  // namespace halvesta::sim
