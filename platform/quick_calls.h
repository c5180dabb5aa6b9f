// The four calls the door makes for every byte it shows (the line's status
// and send, the video's write and cursor move), answered where the door
// makes them. The real PC's driver port and video memory keep their state in
// the records below and point detail::g_quick at them; pc::Intr then answers
// such a call inline when nothing about it needs more, and passes every
// other call, and these when they do need more, to the machine as always.
// With no records set (the scripted PC, the tools) every call goes to the
// machine.
//
// Included by pc.h after Registers; not meant to be included on its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "platform/line/byte_buffer.h"
#include "platform/line/line_signals.h"
#include "platform/pc.h"

namespace pc {

inline constexpr size_t kOutputBufferSize = 16384;  // one large write of the driver's
// The door makes a status call before every byte it sends, a few hundred
// thousand of them for a big wall. This many bytes take a few microseconds,
// far below the driver's other times, so while the door sends only one
// status call in so many reads the clock; the others answer from what the
// driver holds.
inline constexpr int kSentBytesPerClockRead = 256;
inline constexpr uint8_t kTelnetIacByte = 0xFF;  // doubled on a telnet line

// What a FOSSIL port holds that its status and send calls need; the driver's
// port record is one of these and more.
struct QuickLine {
  int number = 0;  // 0 = COM1
  bool lost = false;  // the other side went away (for good unless DCD); set by Lose
  std::deque<uint8_t> input;
  ByteBuffer output;
  bool sent_since_status = false;
  int sent_until_clock = 0;
  // Whether the calls of every byte may be answered inline: an open line
  // that is no modem's (its carrier is DCD), still there, and takes code
  // page 437 as it is. The driver works it out again whenever one of those
  // changes.
  bool quick = false;
  void Lose() {
    lost = true;
    quick = false;
  }
  bool telnet = false;  // the line doubles IAC
  // How full QuickSend may fill the output: never past its room, which only
  // shrinks when a full buffer is swapped for the writer's (NoteRoom again
  // then), so a stale figure only sends a byte the slow way.
  size_t quick_limit = 2;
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
    const unsigned al = HangupSignalled() ? 0x08u : 0x88u;  // a quick line is not lost
    r.ax = static_cast<uint16_t>(ah << 8 | al);
    return true;
  }

  // Send (01h) of a byte that goes out as it is into a buffer that has room
  // and already waits to be written; false for everything else.
  bool QuickSend(Registers& r) {
    const uint8_t b = r.AL();
    // Neither empty nor one byte short of the limit, in one unsigned compare.
    const bool room = output.size() - 1 < quick_limit - 2;
    if (!quick || !room || HangupSignalled() || (b == kTelnetIacByte && telnet)) return false;
    sent_since_status = true;
    output.put_in_room(static_cast<char>(b));
    r.SetAH(0x60);
    return true;
  }

  // Either of the two for this port; false for every other call.
  bool QuickService(Registers& r) {
    if (r.dx != number) return false;
    const uint8_t ah = r.AH();
    return ah == 0x01 ? QuickSend(r) : ah == 0x03 && QuickStatus(r);
  }
};

struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 7;
  bool operator==(const Cell&) const = default;
};

// What the video memory holds that the write and the cursor move need; the
// video buffer is one of these and more.
struct QuickVideo {
  int rows_ = 25;
  int columns_ = 80;
  int cursor_row_ = 0;
  int cursor_col_ = 0;
  std::vector<Cell> cells_;
  // Counts every change, so a drawer can tell whether to redraw.
  uint64_t generation = 0;

  size_t Index(int row, int col) const {
    return static_cast<size_t>(row) * static_cast<size_t>(columns_) + static_cast<size_t>(col);
  }

  // 09h with CX = 1 and 02h on the screen; false for every other call.
  bool QuickService(Registers& r) {
    const uint8_t ah = r.AH();
    if (ah == 0x09 && r.cx == 1) {
      Cell& cell = cells_[Index(cursor_row_, cursor_col_)];
      cell.ch = r.AL();
      cell.attr = r.BL();
      ++generation;
      return true;
    }
    if (ah == 0x02 && r.DH() < rows_ && r.DL() < columns_) {
      cursor_row_ = r.DH();
      cursor_col_ = r.DL();
      ++generation;
      return true;
    }
    return false;
  }
};

// Where pc::Intr looks first. line: the port the door last named, or none;
// video: the video memory while nobody (no terminal, no console) has to be
// shown each change, or none; sent: set by every call answered here, for
// the machine to tell a busy door from an idle one.
struct QuickCalls {
  QuickLine* line = nullptr;
  QuickVideo* video = nullptr;
  bool sent = false;
};

namespace detail {
extern QuickCalls g_quick;
}  // namespace detail

}  // namespace pc
