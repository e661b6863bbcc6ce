// Setting any baud rate on an open tty (termios2 with BOTHER), kept apart
// because the kernel's termios2 header cannot share a file with <termios.h>.
#pragma once

#include <cstdint>

namespace halvesta::serial {

// Sets input and output speed of `fd`; throws serial::Error on failure.
void set_line_speed(int fd, std::uint32_t baud);

}  // namespace halvesta::serial
