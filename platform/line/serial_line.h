// One caller's line as the serial driver holds it, and the kinds of line a
// port's setting can name: a tty (serial port, USB adapter, pty), the
// process's standard input and output, an inherited descriptor, a telnet
// caller accepted on a listening socket, or a port of the BBS's that the
// door connects to; and the inherited line a drop file hands over. The
// driver dispatches over these; each kind lives in its own file.
#pragma once

#include <termios.h>

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

#include "platform/line/line_signals.h"
#include "platform/clock/monotonic_clock.h"

namespace quipstack::pc {

struct SerialLine {
  enum class Kind { kDead, kTty, kStdio, kFd, kListen, kConnect };
  Kind kind = Kind::kDead;
  int in_fd = -1;
  int out_fd = -1;
  bool close_at_end = false;
  bool telnet = false;
  bool socket = false;  // sent to with send(), closed gently
  bool modem_lines = false;  // DCD can be read
  bool dcd = true;
  bool termios_saved = false;
  termios saved_termios{};
  int saved_in_flags = -1;
  int saved_out_flags = -1;
};

// Opens the line a setting names (see fossil_driver.h); false with the
// reason when it cannot be had. On success the line is prepared: raw mode
// on a tty, modem lines looked at, descriptors non-blocking.
bool OpenSerialLine(const std::string& setting, SerialLine& line, std::string& why);
// The ",telnet" or ",raw" a socket setting may end with.
enum class Framing { kDefault, kTelnet, kRaw };
// The setting without its framing suffix, and the framing it asked for.
std::string SplitFraming(const std::string& setting, Framing& framing);
// The highest descriptor number a setting or a drop file may name.
inline constexpr int64_t kHighestDescriptor = 1 << 20;
// The descriptor an "fd:<k>" setting (framing already split off) names:
// k a decimal number from 0 to kHighestDescriptor. Nothing for any other
// setting or number; whether k is open is the caller's to ask.
std::optional<int> InheritedDescriptor(const std::string& setting);
// Prepares a line that has just been opened: telnet as the framing says
// (by default on sockets only), raw mode on a tty, descriptors non-blocking.
void PrepareOpenedLine(SerialLine& line, Framing framing);

// ---- a line handed over by a drop file (line_handle.cpp) ----
// Comm type 1: an inherited serial tty; 2: an inherited, connected socket
// spoken to as telnet. False with the reason when the handle is no such
// descriptor.
bool OpenHandedLine(int comm_type, int64_t handle, SerialLine& line, std::string& why);

// ---- the door connecting to the BBS (line_connect.cpp) ----
// Connects to [host:]port (127.0.0.1 when no host is named), waiting a few
// seconds at most; -1 with a reason on failure.
int ConnectToBbs(const std::string& address, std::string& why);

// Puts the tty's mode and the descriptors' flags back as they were; safe to
// call from a fatal-signal handler.
void RestoreSerialLineModes(SerialLine& line);

// ---- tty lines (line_tty.cpp) ----
bool OpenTtyLine(const std::string& path, SerialLine& line, std::string& why);
// Raw 8-bit mode on a tty; modem lines read when the device has them.
void PrepareTty(SerialLine& line);

// ---- socket lines (line_socket.cpp) ----
// Accepts one telnet caller on [host:]port; -1 with a reason on failure.
int AcceptTelnetCaller(const std::string& setting, std::string& why);
// Splits a setting's "[host:]port" (an IPv6 host in brackets; 127.0.0.1
// when no host is named). False with the reason when the port is no number
// from 1 to 65535.
bool SplitLoopbackAddress(const std::string& setting, std::string& host, std::string& port, std::string& why);
bool IsSocket(int fd);
// Closes a caller's socket without losing the last screen.
void CloseSocketGently(int fd);
// On an inherited socket: waits until the caller has acknowledged what was
// sent.
void WaitUntilAcknowledged(int fd);

// What the wait for a telnet caller tells the sysop and watches.
using LineNoticeHook = bool (*)(const char* text);
using LineGiveUpHook = bool (*)();
void SetLineNoticeHook(LineNoticeHook hook);
void SetLineGiveUpHook(int fd, LineGiveUpHook hook);

// After SIGHUP or SIGTERM the line gets this long, at each step of the end
// (the last output, the caller's acknowledgement), so the door still ends
// within a second of the signal.
inline constexpr int kHangupDrainMs = 300;


}  // namespace quipstack::pc

