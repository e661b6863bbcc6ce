// Hands a job a port it does not own: the job may close its handle while the
// test keeps reading the real double's record.
#pragma once

#include "serial/port.hpp"

namespace halvesta::testing {

class BorrowedPort : public serial::Port {
 public:
  explicit BorrowedPort(serial::Port& inner) : inner_(inner) {}
  void write_all(std::span<const std::uint8_t> data, std::chrono::milliseconds timeout) override {
    inner_.write_all(data, timeout);
  }
  std::size_t read_some(std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout) override {
    return inner_.read_some(buffer, timeout);
  }
  void clear_input() override { inner_.clear_input(); }
  void flush() override { inner_.flush(); }
  void set_rts(bool on) override { inner_.set_rts(on); }
  void set_dtr(bool on) override { inner_.set_dtr(on); }
  void set_baud(std::uint32_t baud) override { inner_.set_baud(baud); }

 private:
  serial::Port& inner_;
};

}  // namespace halvesta::testing
