// A serial line as the device clients use it. The termios backend opens real
// ports (and pty ends); tests use doubles.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>

namespace halvesta::serial {

// A failure of the serial layer; what() is the text shown to the user
// (for system errors "<message> (os error N)").
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Port {
 public:
  virtual ~Port() = default;

  // Writes every byte or throws Error (also on timeout).
  virtual void write_all(std::span<const std::uint8_t> data, std::chrono::milliseconds timeout) = 0;
  // Reads what is available, waiting up to `timeout` for the first byte;
  // returns 0 when nothing arrived in time.
  virtual std::size_t read_some(std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout) = 0;
  // Drops bytes received and not yet read.
  virtual void clear_input() = 0;
  // Waits until every written byte has left.
  virtual void flush() = 0;
  // Control lines (true = asserted). Lines a device cannot drive (a pty) are
  // silently ignored.
  virtual void set_rts(bool on) = 0;
  virtual void set_dtr(bool on) = 0;
  virtual void set_baud(std::uint32_t baud) = 0;
};

// Opens `path` at `baud`, 8N1, no flow control, without touching DTR/RTS,
// and takes an exclusive lock (a second open of the same port fails).
std::unique_ptr<Port> open_port(const std::string& path, std::uint32_t baud);

}  // namespace halvesta::serial
