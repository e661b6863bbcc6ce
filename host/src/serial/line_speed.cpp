/*
 * Reads the tty's termios2 settings, replaces the speed fields with a literal baud rate and writes
 * them back, leaving the other settings as they were.
 */
#include "serial/line_speed.hpp"

#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <cerrno>

#include "ipc/error_text.hpp"
#include "serial/port.hpp"

namespace halvesta::serial {

void set_line_speed(int fd, std::uint32_t baud) {
  struct termios2 tio {};
  if (ioctl(fd, TCGETS2, &tio) != 0) throw Error(ipc::os_error_text(errno));
  tio.c_cflag &= ~CBAUD;
  tio.c_cflag |= BOTHER;
  // The input speed has its own selector, the same bits shifted by IBSHIFT.
  tio.c_cflag &= ~(CBAUD << IBSHIFT);
  tio.c_cflag |= BOTHER << IBSHIFT;
  tio.c_ispeed = baud;
  tio.c_ospeed = baud;
  if (ioctl(fd, TCSETS2, &tio) != 0) throw Error(ipc::os_error_text(errno));
}

}  // namespace halvesta::serial
