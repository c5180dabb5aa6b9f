// A caller's line on a POSIX machine: its descriptors (one for both
// directions, or standard input and output) and the modes the door changed
// and puts back.
#pragma once

#include <termios.h>

#include <cstdint>
#include <string>

namespace quipstack::pc {

// What the door's waits wait on: a descriptor.
using LineWaitable = intptr_t;
inline constexpr LineWaitable kNoWaitable = -1;

struct LineDevice {
  int in_fd = -1;
  int out_fd = -1;
  bool termios_saved = false;
  termios saved_termios{};
  int saved_in_flags = -1;
  int saved_out_flags = -1;
};

struct SerialLine;

// ---- tty lines (line_tty.cpp) ----
bool OpenTtyLine(const std::string& path, SerialLine& line, std::string& why);
// Raw 8-bit mode on a tty; modem lines read when the device has them.
void PrepareTty(SerialLine& line);

// ---- sockets (line_socket.cpp, line_connect.cpp) ----
// Accepts one telnet caller on [host:]port; -1 with a reason on failure.
int AcceptTelnetCaller(const std::string& setting, std::string& why);
// Connects to [host:]port (127.0.0.1 when no host is named), waiting a few
// seconds at most; -1 with a reason on failure.
int ConnectToBbs(const std::string& address, std::string& why);
bool IsSocket(int fd);
// Closes a caller's socket without losing the last screen.
void CloseSocketGently(int fd);
// On an inherited socket: waits until the caller has acknowledged what was
// sent.
void WaitUntilAcknowledged(int fd);
// Prepares a line that has just been opened: telnet as the framing says,
// raw mode on a tty, descriptors non-blocking (line_device.cpp).
enum class Framing;
void PrepareOpenedLine(SerialLine& line, Framing framing);

}  // namespace quipstack::pc
