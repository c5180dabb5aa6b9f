// One caller's line as the serial driver holds it, and the kinds of line a
// port's setting can name: a tty (serial port, USB adapter, pty), the
// process's standard input and output, an inherited descriptor, or a telnet
// caller accepted on a listening socket. The driver dispatches over these;
// each kind lives in its own file.
#pragma once

#include <termios.h>

#include <cstdint>
#include <ctime>
#include <string>

namespace pc {

struct SerialLine {
  enum class Kind { kDead, kTty, kStdio, kFd, kListen };
  Kind kind = Kind::kDead;
  int in_fd = -1;
  int out_fd = -1;
  bool close_at_end = false;
  bool telnet = false;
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

// Nanoseconds of the monotonic clock; a vDSO call, no system call.
inline int64_t MonotonicNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

}  // namespace pc

namespace pc {

// SIGHUP and SIGTERM end the call as a lost carrier does (line_signals.cpp).
void InstallLineSignalHandlers();
bool HangupSignalled();

}  // namespace pc
