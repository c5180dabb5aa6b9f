// The record of one COM port of the FOSSIL driver: its line, its buffers and
// what the caller's terminal was taken for. Only the driver reads and writes
// it; it sits in a header of its own so that the two calls the door makes for
// every byte it sends can be answered inline (see FossilDriver::Service).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

#include "platform/byte_buffer.h"
#include "platform/fossil_driver.h"
#include "platform/line_signals.h"
#include "platform/line_writer.h"
#include "platform/pc.h"
#include "platform/serial_line.h"
#include "platform/telnet_codec.h"
#include "platform/terminal_probe.h"
#include "platform/terminal_translator.h"

namespace pc {

inline constexpr size_t kOutputBufferSize = 16384;  // one large write
// The door makes a status call before every byte it sends, a few hundred
// thousand of them for a big wall. This many bytes take a few microseconds,
// far below the driver's other times, so while the door sends only one
// status call in so many reads the clock; the others answer from what the
// driver holds.
inline constexpr int kSentBytesPerClockRead = 256;

struct FossilDriver::Port {
  int number = 0;  // 0 = COM1
  bool opened = false;  // the open was tried (once per run)
  SerialLine line;
  bool lost = false;  // the other side went away (for good unless DCD)
  // The inherited line a drop file named (service 80h): comm type 1 serial,
  // 2 telnet, 0 none; used when the port has no setting of its own.
  uint8_t handed_type = 0;
  int64_t handed_handle = -1;

  std::deque<uint8_t> input;
  ByteBuffer output;
  // Full buffers go out on a thread of their own while the next fills.
  LineWriter behind;
  bool behind_used = false;
  int64_t output_since_ns = 0;
  int64_t last_pump_ns = 0;
  int64_t last_dcd_ns = 0;
  TelnetCodec codec;
  bool sent_since_status = false;
  int sent_until_clock = 0;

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

  bool Dead() const { return line.kind == SerialLine::Kind::kDead; }
  bool Carrier() const {
    if (Dead() || HangupSignalled()) return false;
    if (lost) return false;
    return line.modem_lines ? line.dcd : true;
  }

  // Whether the calls of every byte may be answered inline: an open line
  // that is no modem's (its carrier is DCD) and takes code page 437 as it
  // is. Worked out again whenever one of those changes (Recheck).
  bool quick = false;
  void Recheck() {
    quick = opened && !Dead() && !line.modem_lines && terminal != TerminalKind::kUtf8;
    NoteRoom();
  }
  // How full QuickSend may fill the output: never past its room, which
  // only shrinks when a full buffer is swapped for the writer's (NoteRoom
  // again then), so a stale figure only sends a byte the slow way.
  size_t quick_limit = 0;
  void NoteRoom() {
    const size_t room = output.room() < kOutputBufferSize ? output.room() : kOutputBufferSize;
    quick_limit = room < 2 ? 2 : room;  // 2: no byte goes the quick way
  }

  // Status (03h) in the middle of a run of sends, answered from what the
  // port holds; false when the call must look at the clock or the line.
  bool QuickStatus(Registers& r) {
    if (!quick || !sent_since_status || sent_until_clock <= 0) return false;
    sent_since_status = false;
    --sent_until_clock;
    const unsigned ah = 0x60u | (input.empty() ? 0u : 0x01u);  // transmitter ready and empty
    const unsigned al = lost || HangupSignalled() ? 0x08u : 0x88u;
    r.ax = static_cast<uint16_t>(ah << 8 | al);
    return true;
  }

  // Send (01h) of a byte that goes out as it is into a buffer that has
  // room and already waits to be written; false for everything else.
  bool QuickSend(Registers& r) {
    const uint8_t b = r.AL();
    // Neither empty nor one byte short of the limit, in one unsigned compare.
    const bool room = output.size() - 1 < quick_limit - 2;
    if (!quick || !room || lost || HangupSignalled() || (b == TelnetCodec::kIac && line.telnet)) return false;
    sent_since_status = true;
    output.put_in_room(static_cast<char>(b));
    r.SetAH(0x60);
    return true;
  }
};

inline bool FossilDriver::QuickService(Registers& r) {
  Port* const p = last_port_;
  if (!p || p->number != r.dx) return false;
  const uint8_t ah = r.AH();
  return ah == 0x01 ? p->QuickSend(r) : ah == 0x03 && p->QuickStatus(r);
}

inline void FossilDriver::Service(Registers& r) {
  if (!QuickService(r)) SlowService(r);
}

}  // namespace pc
