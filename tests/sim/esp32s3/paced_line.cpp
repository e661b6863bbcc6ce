#include "paced_line.hpp"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace halvesta::sim {
namespace {

[[noreturn]] void fail(const char* what) { throw std::runtime_error(std::string(what) + ": " + std::strerror(errno)); }

std::string unlocked_slave_path(int master) {
  if (master < 0) fail("posix_openpt");
  if (grantpt(master) != 0 || unlockpt(master) != 0) fail("grantpt");
  const char* name = ptsname(master);
  if (name == nullptr) fail("ptsname");
  return name;
}

int open_raw(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) fail("open pty");
  termios tio{};
  if (tcgetattr(fd, &tio) != 0 || (cfmakeraw(&tio), tcsetattr(fd, TCSANOW, &tio)) != 0) {
    ::close(fd);
    fail("raw pty");
  }
  return fd;
}

constexpr std::chrono::microseconds kWakeUpLatency{300};

}  // namespace

PacedLine::PacedLine(std::uint32_t baud)
    : master_(posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)),
      slave_path_(unlocked_slave_path(master_.get())),
      slave_(open_raw(slave_path_)),
      baud_(baud) {}

std::chrono::nanoseconds PacedLine::line_time(std::size_t bytes) const {
  return std::chrono::nanoseconds(static_cast<long long>(bytes) * 10'000'000'000LL / baud_);
}

std::size_t PacedLine::receive(std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout) {
  pollfd p{master_.get(), POLLIN, 0};
  // Bytes already waiting were written while the line still carried earlier
  // ones: they follow those without a gap, however late this read is.
  const bool waiting = poll(&p, 1, 0) > 0;
  if (!waiting && poll(&p, 1, static_cast<int>(timeout.count())) <= 0) return 0;
  const ssize_t n = ::read(master_.get(), buffer.data(), buffer.size());
  if (n <= 0) {
    // EIO: no end open (cannot happen while slave_ is held); back off all the same.
    if (n < 0 && errno != EAGAIN && errno != EINTR) std::this_thread::sleep_for(timeout);
    return 0;
  }
  if (baud_ != 0) {
    if (!waiting) received_until_ = std::max(received_until_, Clock::now());
    received_until_ += line_time(static_cast<std::size_t>(n));
  }
  return static_cast<std::size_t>(n);
}

void PacedLine::send(std::span<const std::uint8_t> bytes) {
  // An answer starts once its request has fully arrived, and arrives whole
  // once the line has carried it: one wait per answer.
  if (baud_ != 0) {
    sent_until_ = std::max({sent_until_, received_until_, Clock::now()}) + line_time(bytes.size());
    // A timed sleep wakes some 100 µs late, which per block would be a slower
    // line than the one simulated: sleep most of the way, then watch the clock.
    std::this_thread::sleep_until(sent_until_ - kWakeUpLatency);
    while (Clock::now() < sent_until_) {
    }
  }
  while (!bytes.empty()) {
    const ssize_t n = ::write(master_.get(), bytes.data(), bytes.size());
    if (n > 0) {
      bytes = bytes.subspan(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) return;
    // Nobody reads the other end: give up on bytes the pty cannot take within a second.
    pollfd p{master_.get(), POLLOUT, 0};
    if (poll(&p, 1, 1000) <= 0) return;
  }
}

}  // namespace halvesta::sim
