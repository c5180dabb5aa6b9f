// The part of a FOSSIL port that the door's calls for every byte it sends
// (status 03h and send 01h) read and write, and the answers to those two
// calls that need nothing else. The driver's port record is one of these and
// more; the real PC's fast layer (platform/machine/fast_calls.h) answers from
// it while the port allows, and passes every other call to the driver.
//
// Ownership: the driver's thread alone touches all of it. The output buffer
// that a writer thread has in hand is another one (line_writer.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

#include "platform/line/byte_buffer.h"
#include "platform/line/line_signals.h"
#include "platform/pc.h"
#include "platform/terminal/telnet_codec.h"

namespace quipstack::pc {

inline constexpr size_t kOutputBufferSize = 16384;  // one large write of the driver's
// The door makes a status call before every byte it sends, a few hundred
// thousand of them for a big wall. This many bytes take a few microseconds,
// far below the driver's other times, so while the door sends only one
// status call in so many reads the clock; the others answer from what the
// driver holds.
inline constexpr int kSentBytesPerClockRead = 256;

struct FastLine {
  int number = 0;  // 0 = COM1
  bool lost = false;  // the other side went away (for good unless DCD); set by Lose
  std::deque<uint8_t> input;
  ByteBuffer output;
  // The status calls in a run of sends, in one word: the top bit says a
  // byte went out since the last status, the rest how many more statuses
  // may be answered from what the port holds before one reads the clock.
  static constexpr uint32_t kSentSinceStatus = 0x80000000u;
  uint32_t status_credit = 0;
  void NoteSent() { status_credit |= kSentSinceStatus; }
  // Whether the calls of every byte may be answered fast: an open line that
  // is no modem's (its carrier is DCD), still there, and takes code page 437
  // as it is. The driver works it out again whenever one of those changes.
  bool fast = false;
  void Lose() {
    lost = true;
    fast = false;
  }
  bool telnet = false;  // the line doubles IAC
  // FastSend fills the output while its size less one is below this: never
  // empty (a buffer that waits to be written has its age) and never past
  // its room, which only shrinks when a full buffer is swapped for the
  // writer's (NoteRoom again then), so a stale figure only sends a byte
  // the slow way.
  size_t fast_below = 0;
  void NoteRoom() {
    const size_t room = output.room() < kOutputBufferSize ? output.room() : kOutputBufferSize;
    fast_below = room < 2 ? 0 : room - 2;  // 0: no byte goes the fast way
  }
  // The fast status's answer, worked out by the driver after each call it
  // answers, which is where the input changes: transmitter ready and
  // empty, carrier, and whether data waits.
  uint16_t fast_status = 0x6088;
  void NoteInput() { fast_status = input.empty() ? 0x6088 : 0x6188; }

  // The answers below read no `fast` flag: the machine registers the port
  // only while it is fast and looks again after every call it does not
  // answer fast, which is where the flag changes.

  // Status (03h) in the middle of a run of sends, answered from what the
  // port holds; false when the call must look at the clock or the line, or
  // a hang-up signal came (the full status says so).
  bool FastStatus(Registers& r) {
    // Above the top bit alone: a byte was sent and the clock may wait.
    if (status_credit <= kSentSinceStatus || HangupSignalled()) [[unlikely]]
      return false;
    status_credit -= kSentSinceStatus + 1;
    r.ax = fast_status;
    return true;
  }

  // Send (01h) of a byte that goes out as it is into a buffer that has room
  // and already waits to be written; false for everything else.
  bool FastSend(Registers& r) {
    const uint8_t b = r.AL();
    // Neither empty nor one byte short of the limit, in one unsigned compare.
    const bool room = output.size() - 1 < fast_below;
    // A telnet line doubles IAC: that byte goes the driver's way.
    if (!room || HangupSignalled() || (b == TelnetCodec::kIac && telnet)) [[unlikely]]
      return false;
    NoteSent();
    output.put_in_room(static_cast<char>(b));
    r.SetAH(0x60);
    return true;
  }
};

}  // namespace quipstack::pc
