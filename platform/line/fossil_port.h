// The record of one COM port of the FOSSIL driver: its line, its buffers and
// what the caller's terminal was taken for. Only the driver reads and writes
// it, apart from the part the door's status and send calls are answered
// from inline (QuickLine in quick_calls.h), which pc::Intr reads too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

#include "platform/line/fossil_driver.h"
#include "platform/line/line_signals.h"
#include "platform/line/line_writer.h"
#include "platform/pc.h"
#include "platform/line/serial_line.h"
#include "platform/line/telnet_codec.h"
#include "platform/terminal/terminal_probe.h"
#include "platform/terminal/terminal_translator.h"

namespace pc {

// The port: what its status and send calls need (QuickLine, where the
// door's calls for every byte are answered inline) and the rest.
struct FossilDriver::Port : QuickLine {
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
  TelnetCodec codec;

  // Whether this status call should look at the time: always while the
  // door polls, once in a while as it sends.
  bool ClockDue() {
    const bool sending = sent_since_status;
    sent_since_status = false;
    if (!sending) return true;
    if (sent_until_clock > 0) {
      --sent_until_clock;
      return false;
    }
    sent_until_clock = kSentBytesPerClockRead - 1;
    return true;
  }

  // The caller's terminal: what FOSSIL_TERMINAL said, decided once the
  // line is open (auto asks the terminal).
  TerminalKind terminal = TerminalKind::kBbs;
  Utf8Output to_utf8;
  std::string translated;  // one byte's worth, kept to spare an allocation
  std::string escaped;     // the same for a telnet line
  Utf8Input from_utf8;
  bool probing = false;
  CursorReportParser probe_replies;
  std::string probe_keys;  // typed while the probe ran
  CursorReport probed_size{0, 0};
  bool said_narrow = false;
  bool carrier_seen = false;  // the carrier as TakeCarrierLoss last found it

  bool Dead() const { return line.kind == SerialLine::Kind::kDead; }
  bool Carrier() const {
    if (Dead() || HangupSignalled()) return false;
    if (lost) return false;
    return line.modem_lines ? line.dcd : true;
  }

  // Works out again whether the calls of every byte may be answered
  // inline; after the open, the probe and the close.
  void Recheck() {
    quick = opened && !Dead() && !lost && !line.modem_lines && terminal != TerminalKind::kUtf8;
    telnet = line.telnet;
    NoteRoom();
  }
};

inline bool FossilDriver::QuickService(Registers& r) { return last_port_ && last_port_->QuickService(r); }

inline QuickLine* FossilDriver::QuickPort() { return last_port_; }

inline void FossilDriver::Service(Registers& r) {
  if (!QuickService(r)) SlowService(r);
}

}  // namespace pc
