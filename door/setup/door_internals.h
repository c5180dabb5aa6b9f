// What the library keeps of the call for its own work, beside the door's
// state record: the service calls' registers, the screen model's rows, the
// ANSI interpreters' states, the link's end-of-program handler and the line
// a drop file handed over. No door reaches these, so this header is not
// installed; InitDoor starts them afresh.
#pragma once

#include <cstdint>

#include "door/setup/door_state.h"
#include "platform/pc.h"

namespace quipstack {

struct DoorInternals {
  LogFileHandle LogFile;  // the chat log's file
  pc::Registers ServiceRegisters;  // every service call's registers; nothing carries over
  ScreenLine* TopLine = nullptr;     // the screen model's row 0
  ScreenLine* CursorLine = nullptr;  // the screen model's cursor row
  int32_t LastSecond = 0;  // the last whole second of the day the time keeper saw
  Text AnsiParams;         // the local ANSI interpreter's parameters so far
  uint8_t SavedCol = 0;    // the position the ANSI save sequence kept
  uint8_t SavedRow = 0;
  bool EscSeen = false;    // the local ANSI interpreter has seen ESC
  bool CsiActive = false;  // ... and ESC [, and collects parameters
  bool AnsiFilePlaying = false;  // AnsiFeed is writing: no word wrap
  pc::ExitHandler SavedExitHook = nullptr;  // the handler before the link's own
  bool RemoteEscSeen = false;  // ESC from the caller: a cursor key may follow
  bool RemoteCsiOpen = false;  // ESC [ from the caller: the next letter is a cursor key
  // The caller's line as a DOOR32.SYS hands it over: 0 none named, 1 a
  // serial handle, 2 a telnet socket; and the handle (-1: the file gave no
  // usable number). OpenLink passes them on to the serial driver.
  uint8_t HandedLineType = 0;
  int32_t HandedLineHandle = -1;
};

/// The one instance, beside Door.
extern DoorInternals Internals;

}  // namespace quipstack

#include "door/global_names.h"
