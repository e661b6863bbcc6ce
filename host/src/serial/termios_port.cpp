// The termios backend of serial::Port, for real ports and pty ends alike.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "ipc/error_text.hpp"
#include "ipc/unique_fd.hpp"
#include "serial/line_speed.hpp"
#include "serial/port.hpp"

namespace halvesta::serial {

namespace {

[[noreturn]] void throw_os_error(int error_number) { throw Error(ipc::os_error_text(error_number)); }

// Waits for `events` on `fd` up to `timeout`; false when the time ran out.
bool wait_for(int fd, short events, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd p{fd, events, 0};
    int n = poll(&p, 1, static_cast<int>(std::max<long>(left.count(), 0)));
    if (n > 0) return true;
    if (n == 0) return false;
    if (errno != EINTR) throw_os_error(errno);
  }
}

// A name with a NUL byte would open the device named by its first part.
int open_path(const std::string& path) {
  if (path.find('\0') != std::string::npos) throw Error("file name contained an unexpected NUL byte");
  int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) throw_os_error(errno);
  return fd;
}

class TermiosPort final : public Port {
 public:
  TermiosPort(const std::string& path, std::uint32_t baud) : fd_(open_path(path)) {
    // flock keeps out every other user of the port, including root, for whom
    // TIOCEXCL does not apply; a taken lock reads as "busy".
    if (::flock(fd(), LOCK_EX | LOCK_NB) != 0) throw_os_error(errno == EWOULDBLOCK ? EBUSY : errno);
    configure_raw();
    set_baud(baud);
    // Last step, so a constructed port is the only path that has to undo it.
    if (::ioctl(fd(), TIOCEXCL) != 0) throw_os_error(errno);
  }

  ~TermiosPort() override { ::ioctl(fd(), TIOCNXCL); }

  void write_all(std::span<const std::uint8_t> data, std::chrono::milliseconds timeout) override {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!data.empty()) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0 || !wait_for(fd(), POLLOUT, left)) throw Error("Operation timed out");
      ssize_t n = ::write(fd(), data.data(), data.size());
      if (n < 0) {
        if (errno == EINTR || errno == EAGAIN) continue;
        throw_os_error(errno);
      }
      if (n == 0) throw Error("failed to write whole buffer");
      data = data.subspan(static_cast<std::size_t>(n));
    }
  }

  std::size_t read_some(std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout) override {
    if (buffer.empty() || !wait_for(fd(), POLLIN, timeout)) return 0;
    for (;;) {
      ssize_t n = ::read(fd(), buffer.data(), buffer.size());
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno == EINTR) continue;
      if (errno == EAGAIN) return 0;
      throw_os_error(errno);
    }
  }

  void clear_input() override {
    if (::tcflush(fd(), TCIFLUSH) != 0) throw_os_error(errno);
  }

  void flush() override {
    while (::tcdrain(fd()) != 0) {
      if (errno != EINTR) throw_os_error(errno);
    }
  }

  void set_rts(bool on) override { set_line(TIOCM_RTS, on); }
  void set_dtr(bool on) override { set_line(TIOCM_DTR, on); }
  void set_baud(std::uint32_t baud) override { set_line_speed(fd(), baud); }

 private:
  int fd() const { return fd_.get(); }

  // Raw 8N1 without flow control. HUPCL and the modem lines are left as the
  // driver has them: changing DTR/RTS here could reset the attached module.
  void configure_raw() {
    termios tio{};
    if (::tcgetattr(fd(), &tio) != 0) throw_os_error(errno);
    tio.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY);
    tio.c_oflag &= ~OPOST;
    tio.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    tio.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if (::tcsetattr(fd(), TCSANOW, &tio) != 0) throw_os_error(errno);
  }

  void set_line(int line, bool on) {
    if (::ioctl(fd(), on ? TIOCMBIS : TIOCMBIC, &line) == 0) return;
    if (errno == ENOTTY || errno == EINVAL) return;  // a pty has no modem lines
    throw_os_error(errno);
  }

  ipc::UniqueFd fd_;
};

}  // namespace

std::unique_ptr<Port> open_port(const std::string& path, std::uint32_t baud) {
  return std::make_unique<TermiosPort>(path, baud);
}

}  // namespace halvesta::serial
