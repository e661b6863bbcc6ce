#include "paced_line.hpp"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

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

}  // namespace

PacedLine::PacedLine(std::uint32_t baud)
    : master_(posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)),
      slave_path_(unlocked_slave_path(master_.get())),
      slave_(open_raw(slave_path_)),
      baud_(baud) {}

PacedLine::Clock::time_point PacedLine::paced(Clock::time_point& line_free, std::size_t bytes) const {
  const auto start = std::max(Clock::now(), line_free);
  line_free = start + std::chrono::nanoseconds(static_cast<long long>(bytes) * 10'000'000'000LL / baud_);
  return line_free;
}

std::size_t PacedLine::receive(std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout) {
  pollfd p{master_.get(), POLLIN, 0};
  const int ready = poll(&p, 1, static_cast<int>(timeout.count()));
  if (ready <= 0) return 0;
  const ssize_t n = ::read(master_.get(), buffer.data(), buffer.size());
  if (n <= 0) {
    // EIO: no end open (cannot happen while slave_ is held); back off all the same.
    if (n < 0 && errno != EAGAIN && errno != EINTR) std::this_thread::sleep_for(timeout);
    return 0;
  }
  if (baud_ != 0) std::this_thread::sleep_until(paced(receive_free_, static_cast<std::size_t>(n)));
  return static_cast<std::size_t>(n);
}

void PacedLine::send(std::span<const std::uint8_t> bytes) {
  if (baud_ != 0) std::this_thread::sleep_until(paced(send_free_, bytes.size()));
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
