// The real PC's fast layer: the few calls the door makes for every byte it
// shows (the line's status and send on INT 14h, the video's write of one
// character and cursor move on INT 10h) are answered here, before the
// machine's devices, from the records the devices register per vector. A
// device registers while its calls may be answered that way and withdraws
// when they may not (a UTF-8 caller, a watched screen); with nothing
// registered every call goes to the devices as always.
//
// The handlers behind each vector are fixed types, so an answer costs the
// one virtual call of the seam and no other indirect call. Only the machine
// reaches this layer; nothing of it crosses the seam.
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
    if (vector == kLineVector) {
      if (line_ && line_->Answer(r)) {
        sent_ = true;
        return true;
      }
    } else if (vector == kVideoVector) {
      if (video_ && video_->FastService(r)) return true;
    }
    return false;
  }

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
