// How often the door's bell reaches the sysop: a caller can ring it as fast
// as the line carries Ctrl-G, and every ring would reach the sysop's
// terminal and each console. Bells rung closer together than a quarter of a
// second become one, sounded when the quarter is over, so a burst still
// rings (at most four times a second) and the last bell of it is never
// lost. Only what the sysop hears is paced: the caller's bytes are the
// door's, unchanged. Machine-free: the time is given.
#pragma once

#include <cstdint>

namespace quipstack::pc {

class BellPacer {
 public:
  static constexpr int64_t kGapNs = 250'000'000;

  // rung: the running count of bells rung so far (VideoBuffer::bells).
  // Whether one bell is to sound now.
  bool Due(int rung, int64_t now_ns) {
    if (rung != seen_) {
      pending_ = true;
      seen_ = rung;
    }
    if (!pending_ || (sounded_ && now_ns - last_ns_ < kGapNs)) return false;
    pending_ = false;
    sounded_ = true;
    last_ns_ = now_ns;
    return true;
  }
  // Whether a bell waits for its quarter to be over.
  bool Pending() const { return pending_; }

 private:
  int seen_ = 0;
  bool pending_ = false;
  bool sounded_ = false;
  int64_t last_ns_ = 0;
};

}  // namespace quipstack::pc
