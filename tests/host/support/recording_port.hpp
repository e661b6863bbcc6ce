// A serial port double that records every line change and write with the
// time it happened, and answers reads from a script.
#pragma once

#include <chrono>
#include <cstdint>
#include <algorithm>
#include <deque>
#include <string>
#include <thread>
#include <vector>

#include "serial/port.hpp"

namespace halvesta::testing {

class RecordingPort : public serial::Port {
 public:
  using Clock = std::chrono::steady_clock;

  struct Event {
    enum class Kind { Rts, Dtr, Write, ClearInput, Flush, Baud } kind;
    std::uint32_t value = 0;           // line state (0/1) or baud
    std::vector<std::uint8_t> bytes;   // for Write
    Clock::time_point at;
  };

  std::vector<Event> events;
  std::deque<std::vector<std::uint8_t>> reads;  // answered one chunk per read_some

  void write_all(std::span<const std::uint8_t> data, std::chrono::milliseconds) override {
    push(Event::Kind::Write, 0, {data.begin(), data.end()});
  }
  std::size_t read_some(std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout) override {
    if (reads.empty()) {
      std::this_thread::sleep_for(std::min(timeout, std::chrono::milliseconds(5)));
      return 0;
    }
    auto& chunk = reads.front();
    std::size_t n = std::min(chunk.size(), buffer.size());
    std::copy_n(chunk.begin(), n, buffer.begin());
    chunk.erase(chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(n));
    if (chunk.empty()) reads.pop_front();
    return n;
  }
  void clear_input() override { push(Event::Kind::ClearInput, 0, {}); }
  void flush() override { push(Event::Kind::Flush, 0, {}); }
  void set_rts(bool on) override { push(Event::Kind::Rts, on ? 1 : 0, {}); }
  void set_dtr(bool on) override { push(Event::Kind::Dtr, on ? 1 : 0, {}); }
  void set_baud(std::uint32_t baud) override { push(Event::Kind::Baud, baud, {}); }

  // Milliseconds between events i and j.
  long ms_between(std::size_t i, std::size_t j) const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(events[j].at - events[i].at).count();
  }

 private:
  void push(Event::Kind kind, std::uint32_t value, std::vector<std::uint8_t> bytes) {
    events.push_back({kind, value, std::move(bytes), Clock::now()});
  }
};

}  // namespace halvesta::testing
