// The real PC's fast layer: the few calls the door makes for every byte it
// shows (the line's status and send on INT 14h, the video's write of one
// character and cursor move on INT 10h) are answered here, before the
// machine's devices, from the records the devices register per vector. A
// device registers while its calls may be answered that way and withdraws
// when they may not (a UTF-8 caller, a watched screen); with nothing
// registered every call goes to the devices as always.
//
// The real PC hooks INT 10h and 14h in the seam's vector table with a
// handler per function that asks this layer first: the handlers are fixed
// types, so a fast answer costs the seam's one indirect call and no other.
// Only the machine reaches this layer; nothing of it crosses the seam.
#pragma once

#include <cstdint>

#include "platform/line/fast_line.h"
#include "platform/sysop/video_buffer.h"
#include "platform/pc.h"

namespace quipstack::pc {

// There is one such layer in a program, the machine in force's: its hooks
// are plain functions and reach the records without going through the
// machine. The real PC registers only while it is in force.
class FastCalls {
 public:
  // The port the door last named, or none (INT 14h).
  static void RegisterLine(FastLine* line) { line_ = line; }
  // The video memory while nobody must be shown each change, or none
  // (INT 10h).
  static void RegisterVideo(VideoBuffer* video) { video_ = video; }
  static void Clear() {
    line_ = nullptr;
    video_ = nullptr;
  }

  // The answers to the calls of every byte, for the machine's hooks of 14h
  // and 10h by AH, which it sets only while the record is registered; false
  // passes the call on. A fast status comes only after a send, which has
  // set sent_ already.
  static bool AnswerStatus(Registers& r) {
    if (r.dx != line_->number) [[unlikely]]
      return false;
    return line_->FastStatus(r);
  }
  static bool AnswerSend(Registers& r) {
    if (r.dx != line_->number) [[unlikely]]
      return false;
    if (!line_->FastSend(r)) [[unlikely]]
      return false;
    sent_ = true;
    return true;
  }
  static bool AnswerWrite(Registers& r) { return video_->FastWrite(r); }
  static bool AnswerCursor(Registers& r) { return video_->FastCursor(r); }

  static bool HasLine() { return line_ != nullptr; }
  static bool HasVideo() { return video_ != nullptr; }

  // Whether a line call was answered here since the last time this was
  // asked: the machine tells a busy door from an idle one by it.
  static bool TakeSent() {
    const bool sent = sent_;
    sent_ = false;
    return sent;
  }

 private:
  static inline FastLine* line_ = nullptr;
  static inline VideoBuffer* video_ = nullptr;
  static inline bool sent_ = false;
};

}  // namespace quipstack::pc
