/*
 * Runs open_port and the port it returns against a pseudo-terminal, so exclusive opening, error
 * texts, raw transfer and control calls are tested with no serial device. PtyPair plays the far
 * end: what the port writes comes out of receive, and what send writes reaches read_some. The
 * PtyPair is declared before the port that uses it, so the port is destroyed first.
 */
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "serial/port.hpp"

namespace halvesta::serial {
namespace {

using namespace std::chrono_literals;

// The master end of a pty pair; the slave path is what the port opens.
class PtyPair {
 public:
  PtyPair() : master_(posix_openpt(O_RDWR | O_NOCTTY)) {
    // The slave cannot be opened until grantpt and unlockpt have both succeeded on the master.
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) throw std::runtime_error("no pty");
    slave_path_ = ptsname(master_);
  }
  ~PtyPair() { close(master_); }
  const std::string& slave_path() const { return slave_path_; }

  void send(const std::string& bytes) { ASSERT_EQ(write(master_, bytes.data(), bytes.size()), (ssize_t)bytes.size()); }
  // Loops because one read may bring only part of the bytes. Two seconds of silence or a failed
  // read ends it with what came so far, so a lost byte shows as a mismatch and not as a hang.
  std::string receive(std::size_t count) {
    std::string got;
    while (got.size() < count) {
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 2000) <= 0) break;
      char buf[256];
      ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, static_cast<std::size_t>(n));
    }
    return got;
  }

 private:
  int master_;
  std::string slave_path_;
};

std::string open_error(const std::string& path) {
  try {
    open_port(path, 115200);
  } catch (const Error& e) {
    return e.what();
  }
  return "";
}

TEST(TermiosPort, SecondOpenOfTheSamePortFailsUntilTheFirstCloses) {
  PtyPair pty;
  {
    auto first = open_port(pty.slave_path(), 115200);
    EXPECT_EQ(open_error(pty.slave_path()), "Device or resource busy (os error 16)");
  }
  EXPECT_NO_THROW(open_port(pty.slave_path(), 115200));
}

TEST(TermiosPort, OpenFailuresCarryTheSystemText) {
  EXPECT_EQ(open_error("/dev/halvesta-no-such-port"), "No such file or directory (os error 2)");
  // A writable array, because mkstemp fills in the X characters in place.
  char file[] = "/tmp/halvesta-not-a-tty-XXXXXX";
  int fd = mkstemp(file);
  ASSERT_GE(fd, 0);
  close(fd);
  EXPECT_EQ(open_error(file), "Inappropriate ioctl for device (os error 25)");
  unlink(file);
}

TEST(TermiosPort, ANameWithANulByteOpensNothing) {
  PtyPair pty;
  // The explicit length 2 keeps the NUL and the x after it. The part before the NUL is a real
  // port, so an open that stopped at the NUL would succeed.
  EXPECT_EQ(open_error(pty.slave_path() + std::string("\0x", 2)), "file name contained an unexpected NUL byte");
  EXPECT_NO_THROW(open_port(pty.slave_path(), 115200));
}

TEST(TermiosPort, MovesBytesBothWaysRawAndTimesOutQuietly) {
  PtyPair pty;
  auto port = open_port(pty.slave_path(), 115200);
  // A terminal in its usual line mode would act on 0x03 and 0x7f and expand the newline on output.
  const std::string line = "key \r\n\x03\x7f end\n";
  port->write_all({reinterpret_cast<const std::uint8_t*>(line.data()), line.size()}, 200ms);
  port->flush();
  EXPECT_EQ(pty.receive(line.size()), line);

  std::uint8_t buf[64];
  EXPECT_EQ(port->read_some(buf, 50ms), 0u);
  pty.send("old");
  usleep(50000);
  port->clear_input();
  EXPECT_EQ(port->read_some(buf, 50ms), 0u);
  // 0x11 is XON, which software flow control would swallow.
  pty.send("\r\n\x11ok");
  std::string got;
  for (int i = 0; i < 10 && got.size() < 5; ++i) {
    auto n = port->read_some(buf, 200ms);
    got.append(reinterpret_cast<char*>(buf), n);
  }
  EXPECT_EQ(got, "\r\n\x11ok");
}

TEST(TermiosPort, ControlLinesAndAnyBaudWorkOnAPty) {
  PtyPair pty;
  auto port = open_port(pty.slave_path(), 115200);
  EXPECT_NO_THROW(port->set_rts(true));
  EXPECT_NO_THROW(port->set_rts(false));
  EXPECT_NO_THROW(port->set_dtr(true));
  EXPECT_NO_THROW(port->set_dtr(false));
  EXPECT_NO_THROW(port->set_baud(921600));
  EXPECT_NO_THROW(port->set_baud(1234567));
}

}  // namespace
}  // namespace halvesta::serial
