// Opens the line a port's setting names, dispatching over the kinds of line.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/line/serial_line.h"

namespace quipstack::pc {

namespace {

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

void SetNonBlocking(int fd, int& saved) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0) return;
  saved = flags;
  if (!(flags & O_NONBLOCK)) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

bool OpenStdioLine(SerialLine& line, std::string& why) {
  line.kind = SerialLine::Kind::kStdio;
  line.in_fd = 0;
  line.out_fd = 1;
  struct stat in {}, out {};
  if (fstat(0, &in) != 0 || fstat(1, &out) != 0) {
    why = "standard input or output is closed";
    return false;
  }
  return true;
}

bool OpenInheritedLine(const std::string& setting, SerialLine& line, std::string& why) {
  line.kind = SerialLine::Kind::kFd;
  const std::optional<int> fd = InheritedDescriptor(setting);
  if (!fd || fcntl(*fd, F_GETFD) < 0) {
    why = "no open descriptor " + setting.substr(3);
    return false;
  }
  line.in_fd = line.out_fd = *fd;
  return true;
}

// A socket of the driver's own making (accepted or connected), closed at
// the end; false when there is none.
bool TakeOwnSocket(SerialLine::Kind kind, int fd, SerialLine& line) {
  line.kind = kind;
  if (fd < 0) return false;
  line.in_fd = line.out_fd = fd;
  line.close_at_end = true;
  return true;
}

}  // namespace

std::optional<int> InheritedDescriptor(const std::string& setting) {
  if (!StartsWith(setting, "fd:")) return std::nullopt;
  const char* number = setting.c_str() + 3;
  char* end = nullptr;
  const long fd = std::strtol(number, &end, 10);
  if (end == number || *end != '\0' || fd < 0 || fd > kHighestDescriptor) return std::nullopt;
  return static_cast<int>(fd);
}

std::string SplitFraming(const std::string& setting, Framing& framing) {
  framing = Framing::kDefault;
  // Only the socket kinds take a framing; a tty path may hold a comma.
  if (!StartsWith(setting, "fd:") && !StartsWith(setting, "connect:")) return setting;
  const size_t comma = setting.rfind(',');
  if (comma == std::string::npos) return setting;
  const std::string suffix = setting.substr(comma + 1);
  if (suffix == "telnet") {
    framing = Framing::kTelnet;
  } else if (suffix == "raw") {
    framing = Framing::kRaw;
  } else {
    return setting;  // no framing: the whole setting is read, and refused, as it is
  }
  return setting.substr(0, comma);
}

void PrepareOpenedLine(SerialLine& line, Framing framing) {
  line.socket = IsSocket(line.in_fd);
  // The door dials a BBS that does the telnet itself; a socket handed over
  // is the caller's own connection.
  const bool telnet_by_default = line.socket && line.kind != SerialLine::Kind::kConnect;
  line.telnet = framing == Framing::kDefault ? telnet_by_default : framing == Framing::kTelnet;
  if (isatty(line.in_fd)) PrepareTty(line);
  SetNonBlocking(line.in_fd, line.saved_in_flags);
  if (line.out_fd != line.in_fd) SetNonBlocking(line.out_fd, line.saved_out_flags);
}

bool OpenSerialLine(const std::string& full_setting, SerialLine& line, std::string& why) {
  Framing framing = Framing::kDefault;
  const std::string setting = SplitFraming(full_setting, framing);
  bool opened = false;
  if (setting == "stdio") {
    opened = OpenStdioLine(line, why);
  } else if (StartsWith(setting, "fd:")) {
    opened = OpenInheritedLine(setting, line, why);
  } else if (StartsWith(setting, "listen:")) {
    opened = TakeOwnSocket(SerialLine::Kind::kListen, AcceptTelnetCaller(setting.substr(7), why), line);
  } else if (StartsWith(setting, "connect:")) {
    opened = TakeOwnSocket(SerialLine::Kind::kConnect, ConnectToBbs(setting.substr(8), why), line);
  } else {
    opened = OpenTtyLine(setting, line, why);
  }
  if (!opened) {
    line = SerialLine{};
    return false;
  }
  PrepareOpenedLine(line, framing);
  return true;
}

void RestoreSerialLineModes(SerialLine& line) {
  if (line.termios_saved && line.in_fd >= 0) tcsetattr(line.in_fd, TCSANOW, &line.saved_termios);
  if (line.saved_in_flags >= 0 && line.in_fd >= 0) fcntl(line.in_fd, F_SETFL, line.saved_in_flags);
  if (line.saved_out_flags >= 0 && line.out_fd >= 0) fcntl(line.out_fd, F_SETFL, line.saved_out_flags);
}

}  // namespace quipstack::pc
