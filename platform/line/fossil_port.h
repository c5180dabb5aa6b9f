// The record of one COM port of the FOSSIL driver: its line, its buffers and
// what the caller's terminal was taken for. Only the driver reads and writes
// it, apart from the part the door's status and send calls are answered
// from fast (FastLine), which the real PC's fast layer reads too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

#include "platform/line/carrier_watch.h"
#include "platform/line/fossil_driver.h"
#include "platform/line/line_signals.h"
#include "platform/line/line_writer.h"
#include "platform/pc.h"
#include "platform/line/serial_line.h"
#include "platform/terminal/caller_terminal.h"

namespace quipstack::pc {

// The port: what its status and send calls need (FastLine, where the
// door's calls for every byte are answered fast) and the rest.
struct FossilDriver::Port : FastLine {
  bool opened = false;  // the open was tried (once per run)
  SerialLine line;
  // The inherited line a drop file named (service 80h): comm type 1 serial,
  // 2 telnet, 0 none; used when the port has no setting of its own.
  uint8_t handed_type = 0;
  int64_t handed_handle = -1;

  // Full buffers go out on a thread of their own while the next fills.
  LineWriter behind;
  bool behind_used = false;
  int64_t output_since_ns = 0;
  int64_t last_pump_ns = 0;
  int64_t last_dcd_ns = 0;

  // Whether this status call should look at the time: always while the
  // door polls, once in a while as it sends.
  bool ClockDue() {
    const bool sending = (status_credit & kSentSinceStatus) != 0;
    status_credit &= ~kSentSinceStatus;
    if (!sending) return true;
    if (status_credit > 0) {
      --status_credit;
      return false;
    }
    status_credit = kSentBytesPerClockRead - 1;
    return true;
  }

  // The caller's terminal: what FOSSIL_TERMINAL said, decided once the
  // line is open (auto asks the terminal), and the filters the call's
  // bytes pass (telnet, UTF-8, the probe).
  CallerTerminal caller;
  bool said_narrow = false;
  bool carrier_seen = false;  // the carrier as TakeCarrierLoss last found it
  CarrierWatch dcd_watch;     // a modem line's DCD changes wake the door

  bool Dead() const { return line.kind == SerialLine::Kind::kDead; }
  bool Carrier() const {
    if (Dead() || HangupSignalled()) return false;
    if (lost) return false;
    return line.modem_lines ? line.dcd : true;
  }

  // Works out again whether the calls of every byte may be answered
  // fast; after the open, the probe and the close.
  void Recheck() {
    fast = opened && !Dead() && !lost && !line.modem_lines && caller.Kind() != TerminalKind::kUtf8;
    telnet = line.telnet;
    NoteRoom();
  }
};

}  // namespace quipstack::pc
