// The caller's line that a drop file hands over: an inherited descriptor
// named by number, which must be what the drop file says it is.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/line/serial_line.h"

namespace quipstack::pc {

namespace {

// Turns a drop file's comm type and descriptor number into a filled-in line, or into a reason for
// refusing it. The type, the range and whether the descriptor is open are checked before its kind,
// and the line is written to only once all checks pass. FileKind just words the refusals.
const char* FileKind(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return "unknown";
  if (S_ISREG(st.st_mode)) return "a regular file";
  if (S_ISDIR(st.st_mode)) return "a directory";
  if (S_ISFIFO(st.st_mode)) return "a pipe";
  if (S_ISSOCK(st.st_mode)) return "a socket";
  if (S_ISCHR(st.st_mode)) return "a character device";
  return "no line";
}

}  // namespace

bool OpenHandedLine(int comm_type, int64_t handle, SerialLine& line, std::string& why) {
  if (comm_type != 1 && comm_type != 2) {
    why = "comm type " + std::to_string(comm_type) + " names no kind of line (1 serial, 2 telnet)";
    return false;
  }
  // Must come before the narrowing to int: 4294967296 would otherwise typically become 0, standard
  // input.
  if (handle < 0 || handle > kHighestDescriptor) {
    why = "the drop file gives no descriptor number for the caller's line";
    return false;
  }
  const int fd = static_cast<int>(handle);
  const std::string name = "descriptor " + std::to_string(fd);
  // Reading the descriptor flags fails on a closed number and takes no input from an open one.
  if (fcntl(fd, F_GETFD) < 0) {
    why = name + " is not open: the BBS must start the door with the caller's " +
          (comm_type == 2 ? "socket" : "tty") + " inherited";
    return false;
  }
  if (comm_type == 2) {
    sockaddr_storage peer{};
    socklen_t len = sizeof peer;
    if (!IsSocket(fd)) {
      why = name + " is " + FileKind(fd) + ", not the caller's telnet socket";
      return false;
    }
    // Only success matters, the address is dropped; a listening or unconnected socket fails here.
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &len) != 0) {
      why = name + " is a socket with no caller connected (" + std::strerror(errno) + ")";
      return false;
    }
  } else if (!isatty(fd)) {
    why = name + " is " + FileKind(fd) + ", not the caller's serial tty";
    return false;
  }
  line.kind = SerialLine::Kind::kFd;
  // One descriptor serves both directions; close_at_end is not set here.
  line.in_fd = line.out_fd = fd;
  PrepareOpenedLine(line, comm_type == 2 ? Framing::kTelnet : Framing::kRaw);
  return true;
}

}  // namespace quipstack::pc
