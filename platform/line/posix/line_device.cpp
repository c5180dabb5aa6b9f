// The caller's line on a POSIX machine: opening it as its setting says
// (dispatching over the kinds of line), reading it without waiting, waiting
// for it with poll(2), and putting it back at the end.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/files/same_terminal.h"
#include "platform/line/carrier_watch.h"
#include "platform/line/line_io.h"
#include "platform/line/serial_line.h"
#include "platform/sysop/door_log.h"

namespace quipstack::pc {

namespace {

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// Errors that say the device is no longer there at all.
bool DeviceGone(int err) { return err == EIO || err == ENODEV || err == ENXIO; }

// saved is left alone when the flags cannot be read, so its -1 tells RestoreSerialLineModes to
// skip the descriptor. The flags belong to the open file, which other processes may share, so the
// change would outlast the door.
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
  // fstat serves only as a test that both descriptors are open; what they are is looked at in
  // PrepareOpenedLine.
  if (fstat(0, &in) != 0 || fstat(1, &out) != 0) {
    why = "standard input or output is closed";
    return false;
  }
  return true;
}

bool OpenInheritedLine(const std::string& setting, SerialLine& line, std::string& why) {
  line.kind = SerialLine::Kind::kFd;
  const std::optional<int> fd = InheritedDescriptor(setting);
  // A well-formed number is not enough: F_GETFD fails when nothing is open under it, so "fd:7" is
  // refused with "no open descriptor 7".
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

void PrepareOpenedLine(SerialLine& line, Framing framing) {
  // Must come before TelnetFraming, which reads line.socket and line.kind: with no suffix an
  // inherited socket gets telnet, a connect: line does not.
  line.socket = IsSocket(line.in_fd);
  line.telnet = TelnetFraming(line, framing);
  if (isatty(line.in_fd)) PrepareTty(line);
  SetNonBlocking(line.in_fd, line.saved_in_flags);
  // A second pass over the same descriptor would save flags that already hold O_NONBLOCK, and
  // restoring them would leave it non-blocking.
  if (line.out_fd != line.in_fd) SetNonBlocking(line.out_fd, line.saved_out_flags);
}

bool OpenSerialLine(const std::string& full_setting, SerialLine& line, std::string& why) {
  Framing framing = Framing::kDefault;
  // "connect:2323,telnet" becomes "connect:2323" with kTelnet, so the tests below see the setting
  // without its suffix.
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
    // Whatever has none of the known forms is taken as the path of a tty.
    opened = OpenTtyLine(setting, line, why);
  }
  if (!opened) {
    // An opener may have filled in fields before it failed, as OpenStdioLine does with 0 and 1;
    // the caller must not find them.
    line = SerialLine{};
    return false;
  }
  PrepareOpenedLine(line, framing);
  return true;
}

// Puts back only what was saved, so it may be called on a line that was never a tty or never
// opened. TCSANOW does not wait for output, so whoever needs the last bytes sent at the old speed
// drains first, as EndLine does.
void RestoreSerialLineModes(SerialLine& line) {
  if (line.termios_saved && line.in_fd >= 0) tcsetattr(line.in_fd, TCSANOW, &line.saved_termios);
  if (line.saved_in_flags >= 0 && line.in_fd >= 0) fcntl(line.in_fd, F_SETFL, line.saved_in_flags);
  if (line.saved_out_flags >= 0 && line.out_fd >= 0) fcntl(line.out_fd, F_SETFL, line.saved_out_flags);
}

// Relies on PrepareOpenedLine having made the descriptor non-blocking; otherwise read would wait.
// size must not be 0, since a read of 0 bytes would be taken for the end of the line.
LineInput ReadFromLine(SerialLine& line, uint8_t* buffer, size_t size, size_t& got) {
  got = 0;
  for (;;) {
    const ssize_t n = read(line.in_fd, buffer, size);
    if (n > 0) {
      got = static_cast<size_t>(n);
      return LineInput::kBytes;
    }
    if (n == 0) return LineInput::kEnded;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return LineInput::kNothing;
    // EIO tells of a device gone, while ECONNRESET, say, is only a broken line.
    return DeviceGone(errno) ? LineInput::kGone : LineInput::kBroken;
  }
}

bool ReadModemLines(SerialLine& line, bool& gone) {
  gone = false;
  int lines = 0;
  if (ioctl(line.in_fd, TIOCMGET, &lines) == 0) {
    line.dcd = (lines & TIOCM_CD) != 0;
    return true;
  }
  // A tty without modem lines fails here too, with an error such as ENOTTY: then gone stays false
  // and line.dcd keeps its last value.
  gone = DeviceGone(errno);
  return false;
}

void WaitForLineInput(const SerialLine& line, int ms) {
  pollfd fd{line.in_fd, POLLIN, 0};
  // The result is dropped because the caller has to read to learn what happened: input, a hang-up,
  // a signal or the time running out all end the wait alike.
  poll(&fd, 1, ms);
}

void DrainLine(SerialLine& line) { tcdrain(line.out_fd); }

void EndLine(SerialLine& line, bool carrier, bool lost) {
  // Before the modes go back, or the last bytes could leave at another speed. tcdrain has no time
  // limit, so it is not tried without a carrier, when the output might never leave.
  if (line.termios_saved && carrier && line.modem_lines) tcdrain(line.in_fd);
  RestoreSerialLineModes(line);
  line.termios_saved = false;
  if (line.close_at_end) {
    if (line.socket) CloseSocketGently(line.in_fd);
    else close(line.in_fd);
  } else if (line.socket && !lost) {
    // After a loss nobody is there to acknowledge anything, so the wait is skipped.
    WaitUntilAcknowledged(line.out_fd);
  }
  // From here on RestoreSerialLineModes and AddLineWaits pass this line over, even if its number
  // is reused for another file.
  line.in_fd = line.out_fd = -1;
}

// Start may fail, and the result is not passed on: the line then works without a wake-up on a
// change of carrier.
void WatchCarrier(CarrierWatch& watch, const SerialLine& line) { watch.Start(line.in_fd); }

void AddLineWaits(const SerialLine& line, const CarrierWatch& watch, std::vector<LineWaitable>& waits) {
  if (line.in_fd < 0) return;
  waits.push_back(line.in_fd);
  if (watch.WakeFd() >= 0) waits.push_back(watch.WakeFd());
}

void NoteOpenedLineForLog(const SerialLine& line) {
  NoteCallersLine(line.in_fd);
  NoteCallersLine(line.out_fd);
}

std::string DefaultPortSetting(int number) { return "/dev/ttyS" + std::to_string(number); }

// Goes through FOSSIL_COM1 to FOSSIL_COM64 and compares what each names with descriptor 1, opening
// nothing. With standard output closed, only the settings that name it outright can match.
bool SettingsUseStdout() {
  struct stat out {};
  const bool have_out = fstat(1, &out) == 0;
  auto is_stdout = [&](const struct stat& st) { return have_out && SameTerminal(st, out); };
  for (int n = 1; n <= 64; ++n) {
    const char* v = std::getenv(("FOSSIL_COM" + std::to_string(n)).c_str());
    if (!v) continue;
    Framing framing;
    const std::string value = SplitFraming(v, framing);
    if (value == "stdio" || value == "fd:0" || value == "fd:1") return true;
    // These make a socket of their own, which cannot be the standard output already open.
    if (value.rfind("listen:", 0) == 0 || value.rfind("connect:", 0) == 0) continue;
    struct stat st {};
    if (value.rfind("fd:", 0) == 0) {
      const std::optional<int> fd = InheritedDescriptor(value);
      // Another number may still be the same terminal: "fd:5" can be a duplicate of 1, so the
      // files are compared, not the numbers.
      if (fd && fstat(*fd, &st) == 0 && is_stdout(st)) return true;
      continue;
    }
    // Only character devices count, so a path to a plain file never matches, even if output is
    // redirected to it.
    if (stat(value.c_str(), &st) == 0 && S_ISCHR(st.st_mode) && is_stdout(st)) return true;
  }
  return false;
}

}  // namespace quipstack::pc
