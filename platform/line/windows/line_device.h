// A caller's line on Windows: the handles it is read and written through
// (one for both directions, or the console's or pipes' standard input and
// output), the Winsock socket where the handle is one Winsock accepts, and
// the reads and writes in flight (line_device.cpp). No Windows header comes
// in here: handles are kept as pointers.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace quipstack::pc {

// What the door's waits wait on: a handle (an event, a console's input).
using LineWaitable = intptr_t;
inline constexpr LineWaitable kNoWaitable = -1;
// How often a line that cannot be waited for (kNoWaitable among a wait's
// handles) is looked at.
inline constexpr int kPolledLineMs = 20;

// The overlapped reads and writes of one line; the line's own.
struct LineIo;

struct LineDevice {
  void* in = nullptr;   // HANDLE; nullptr when none
  void* out = nullptr;  // HANDLE
  // A socket of Winsock's for the same connection (the handle itself, or a
  // copy Winsock made of it), for what only Winsock can do (shut down,
  // wait for the acknowledgement); ~0 when Winsock does not take the handle.
  uintptr_t winsock = ~static_cast<uintptr_t>(0);
  bool own_winsock_copy = false;  // the copy is ours to close
  std::shared_ptr<LineIo> io;
};

struct SerialLine;

// Winsock, started once for the process; false with the reason.
bool StartWinsock(std::string& why);
// The text of a Windows or Winsock error number.
std::string WindowsErrorText(unsigned long error);
// Accepts one telnet caller on [host:]port, or connects to the BBS's port;
// false with the reason (line_socket.cpp). The line takes the socket.
bool AcceptTelnetCaller(const std::string& setting, SerialLine& line, std::string& why);
bool ConnectToBbs(const std::string& address, SerialLine& line, std::string& why);
// Closes a socket of the door's own without losing the last screen.
void CloseSocketGently(uintptr_t socket);
// Starts the line's reads and writes on its handles: overlapped where the
// handle allows, else through a reader thread (a console, a pipe); a COM
// port's as its events say.
void StartLineIo(SerialLine& line, bool overlapped, bool com_port);

}  // namespace quipstack::pc
