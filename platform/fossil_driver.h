// The virtual FOSSIL driver behind INT 14h: one port per COMn, configured by
// the driver's own setting FOSSIL_COM<n>:
//
//   unset               the serial device /dev/ttyS<n-1>
//   a path              that tty device (serial port, USB adapter, pty)
//   stdio               the process's standard input and output
//   fd:<k>              an inherited, already connected descriptor
//   listen:[host:]port  one telnet caller accepted on that address
//                       (127.0.0.1 when no host is named)
#pragma once

#include <poll.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/pc.h"

namespace pc {

class FossilDriver {
 public:
  FossilDriver();
  ~FossilDriver();
  FossilDriver(const FossilDriver&) = delete;
  FossilDriver& operator=(const FossilDriver&) = delete;

  // INT 14h with DX = port: 01h send, 02h receive, 03h status, 04h init,
  // 05h release, 08h drain output, 0Ah purge input.
  void Service(Registers& r);

  // Writes out what the driver holds for the caller.
  void Flush();
  // Adds the descriptors that bring the callers' input to a poll set.
  void AddInputFds(std::vector<pollfd>& fds) const;
  // Whether received bytes wait in the driver's buffer.
  bool InputBuffered() const;
  // Reads what the lines have ready into the buffers without waiting.
  void Pump();
  // A poll has just shown that no line has input: spares the next status
  // calls a read (the carrier of a modem line is still looked at now and
  // then).
  void NoteLinesQuiet();
  // Whether the door has opened any port (a local call opens none).
  bool AnyPortOpen() const { return !ports_.empty(); }
  // Whether any configured port is the process's standard output.
  static bool UsesStdout();
  // Called at program end: flushes and closes every port, puts ttys back.
  void Shutdown();
  // Puts ttys and descriptor flags back without flushing; safe to call from
  // a fatal-signal handler.
  void RestoreLinesNow();

  // Number of write calls made for the callers' output so far.
  uint64_t WriteCalls() const;

  // While the sysop's terminal holds the screen, messages for standard
  // error wait; releasing prints them.
  static void HoldMessages(bool hold);
  // Where the driver says something the sysop needs now (where it waits for
  // a caller) while the terminal is held: returns false when it could not.
  using NoticeHook = bool (*)(const char* text);
  static void SetNoticeHook(NoticeHook hook);
  // While the driver waits for a telnet caller it also watches the sysop's
  // keyboard on fd: when keys come, the hook says whether the sysop gave up
  // (then the line is dead and the door ends instead of waiting on).
  using GiveUpHook = bool (*)();
  static void SetGiveUpHook(int fd, GiveUpHook hook);

  // One COM port's line and buffers; opaque outside the driver.
  struct Port;

 private:
  Port* PortFor(uint16_t dx, bool create);
  std::vector<std::unique_ptr<Port>> ports_;
  Port* last_port_ = nullptr;
  uint64_t write_calls_ = 0;
};

// SIGHUP and SIGTERM end the call as a lost carrier does: the handler only
// sets a flag that the status call reads.
void InstallLineSignalHandlers();
bool HangupSignalled();

}  // namespace pc
