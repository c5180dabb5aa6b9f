// The virtual FOSSIL driver behind INT 14h: one port per COMn, configured by
// the driver's own setting FOSSIL_COM<n> (see the README).
#pragma once

#include "platform/pc.h"

namespace pc {

class FossilDriver {
 public:
  FossilDriver();
  ~FossilDriver();

  // INT 14h with DX = port: 01h send, 02h receive, 03h status, 04h init,
  // 05h release, 08h drain output, 0Ah purge input.
  void Service(Registers& r);

  // Writes out what the driver holds for the caller.
  void Flush();
  // The descriptor to wait on for the caller's input, or -1.
  int InputFd() const;
  // Whether received bytes wait in the driver's buffer.
  bool InputBuffered() const;
  // Reads what the line has ready into the buffer without waiting.
  void Pump();
  // Whether the caller's line is the process's standard output.
  bool UsesStdout() const;
  // Called at program end: flushes and closes every port.
  void Shutdown();

 private:
  struct Impl;
  Impl* impl_;
};

// SIGHUP and SIGTERM end the call as a lost carrier does.
void NoteHangupSignal();
bool HangupSignalled();

}  // namespace pc
