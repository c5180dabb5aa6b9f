// Lines that are ttys: a serial port, a USB adapter, a pty.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/line/serial_line.h"

namespace quipstack::pc {

bool OpenTtyLine(const std::string& path, SerialLine& line, std::string& why) {
  const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    why = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  if (!isatty(fd)) {
    why = path + " is not a terminal device";
    close(fd);
    return false;
  }
  line.kind = SerialLine::Kind::kTty;
  line.in_fd = line.out_fd = fd;
  line.close_at_end = true;
  return true;
}

void PrepareTty(SerialLine& line) {
  termios t{};
  if (tcgetattr(line.in_fd, &t) == 0) {
    line.saved_termios = t;
    line.termios_saved = true;
    cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;  // DCD is watched by the driver, not the kernel
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    tcsetattr(line.in_fd, TCSANOW, &t);
  }
  int lines = 0;
  // A pty answers TIOCMGET with an error: its carrier is the other side.
  if (ioctl(line.in_fd, TIOCMGET, &lines) == 0) {
    line.modem_lines = true;
    line.dcd = (lines & TIOCM_CD) != 0;
  }
}

}  // namespace quipstack::pc
