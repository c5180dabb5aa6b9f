// The real PC's fast layer: the few calls the door makes for every byte it
// shows (the line's status and send on INT 14h, the video's write of one
// character and cursor move on INT 10h) are answered here, before the
// machine's devices, from the records the devices register per vector. A
// device registers while its calls may be answered that way and withdraws
// when they may not (a UTF-8 caller, a watched screen); with nothing
// registered every call goes to the devices as always.
//
// The real PC hooks INT 10h and 14h in the seam's vector table with handlers
// that ask this layer first: the handlers behind each vector are fixed
// types, so a fast answer costs the seam's one indirect call and no other.
// Only the machine reaches this layer; nothing of it crosses the seam.
#pragma once

#include <cstdint>

#include "platform/line/fast_line.h"
#include "platform/machine/service_vectors.h"
#include "platform/machine/video_buffer.h"
#include "platform/pc.h"

namespace pc {

class FastCalls {
 public:
  // The port the door last named, or none (INT 14h).
  void RegisterLine(FastLine* line) { line_ = line; }
  // The video memory while nobody must be shown each change, or none
  // (INT 10h).
  void RegisterVideo(VideoBuffer* video) { video_ = video; }
  void Clear() {
    line_ = nullptr;
    video_ = nullptr;
  }

  // Answers the call when a registered handler can; false passes it on.
  bool Answer(uint8_t vector, Registers& r) {
    if (vector == kLineVector) return AnswerLine(r);
    if (vector == kVideoVector) return AnswerVideo(r);
    return false;
  }
  // The same for a vector known already (the machine's hooks of 14h, 10h).
  bool AnswerLine(Registers& r) {
    if (!line_ || !line_->Answer(r)) return false;
    sent_ = true;
    return true;
  }
  bool AnswerVideo(Registers& r) { return video_ && video_->FastService(r); }

  // Whether a line call was answered here since the last time this was
  // asked: the machine tells a busy door from an idle one by it.
  bool TakeSent() {
    const bool sent = sent_;
    sent_ = false;
    return sent;
  }

 private:
  FastLine* line_ = nullptr;
  VideoBuffer* video_ = nullptr;
  bool sent_ = false;
};

}  // namespace pc
