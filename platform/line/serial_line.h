// One caller's line as the serial driver holds it, and the kinds of line a
// port's setting can name: a tty or COM port (serial port, USB adapter,
// pty), the process's standard input and output, an inherited descriptor or
// handle, a telnet caller accepted on a listening socket, or a port of the
// BBS's that the door connects to; and the inherited line a drop file hands
// over. What a setting says is read here for both machines; how each kind
// is opened, read, written and waited on is the machine's (line_io.h, and
// the files of posix/ and windows/).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/clock/monotonic_clock.h"
#include "platform/line/line_device.h"
#include "platform/line/line_signals.h"

namespace quipstack::pc {

// The machine's handles of the line (line_device.h) and what the driver
// knows of it.
struct SerialLine : LineDevice {
  enum class Kind { kDead, kTty, kStdio, kFd, kListen, kConnect };
  Kind kind = Kind::kDead;
  bool close_at_end = false;
  bool telnet = false;
  bool socket = false;       // a network connection, closed gently
  bool modem_lines = false;  // DCD can be read
  bool dcd = true;
};

// Opens the line a setting names (see fossil_driver.h); false with the
// reason when it cannot be had. On success the line is prepared: raw mode
// on a tty, modem lines looked at, reads that do not wait.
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
// Whether the telnet framing applies: as the setting says, else on a socket
// that is the caller's own connection (not one the door dialled, where the
// BBS does the telnet).
bool TelnetFraming(const SerialLine& line, Framing framing);

// ---- a line handed over by a drop file ----
// Comm type 1: an inherited serial line; 2: an inherited, connected socket
// spoken to as telnet. False with the reason when the handle is no such
// line.
bool OpenHandedLine(int comm_type, int64_t handle, SerialLine& line, std::string& why);

// Puts the tty's mode and the descriptors' flags back as they were; safe to
// call from a fatal-signal handler.
void RestoreSerialLineModes(SerialLine& line);

// Splits a setting's "[host:]port" (an IPv6 host in brackets; 127.0.0.1
// when no host is named). False with the reason when the port is no number
// from 1 to 65535.
bool SplitLoopbackAddress(const std::string& setting, std::string& host, std::string& port, std::string& why);

// What the wait for a telnet caller tells the sysop and watches: the
// sysop's keyboard (a descriptor, or a handle on Windows), and a hook that
// says whether the keys that came give up the wait.
using LineNoticeHook = bool (*)(const char* text);
using LineGiveUpHook = bool (*)();
void SetLineNoticeHook(LineNoticeHook hook);
void SetLineGiveUpHook(LineWaitable keyboard, LineGiveUpHook hook);
LineNoticeHook CurrentLineNoticeHook();
LineGiveUpHook CurrentLineGiveUpHook();
LineWaitable CurrentLineGiveUpKeyboard();

// After a hang-up the line gets this long, at each step of the end (the
// last output, the caller's acknowledgement), so the door still ends within
// a second of the signal.
inline constexpr int kHangupDrainMs = 300;
// Program end waits this long at most for the caller to take the last
// screen.
inline constexpr int kShutdownDrainMs = 5000;

}  // namespace quipstack::pc
