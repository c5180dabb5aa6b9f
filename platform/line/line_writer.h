// Writes one full buffer of the caller's output on a thread of its own while
// the door goes on making the next: a big screen then costs what making it
// costs, not that plus the time the kernel takes to move it. At most one
// buffer is in hand; the next one waits for it, so the bytes keep their
// order. The thread starts with the first buffer handed over (a door that
// never sends a full buffer never has one), holds every signal (they stay
// the main thread's), and sleeps without waking while it has nothing to do.
//
// Who owns what, and when:
//   - the caller's buffer (Hand's bytes) is the driver's thread's: Hand
//     swaps its contents into bytes_ under the lock and gives back an empty
//     buffer, so the two threads never share one;
//   - bytes_, line_ and limit_ms_ are set under the lock while in_hand_ is
//     false; from the moment in_hand_ is set until the writer thread clears
//     it (under the lock), they belong to the writer thread alone, which
//     writes bytes_ out without the lock; the driver's thread touches none
//     of them then, and Hand and Wait wait for in_hand_ to fall first;
//   - the SerialLine that line_ points to is read by the writer thread while
//     a buffer is in hand, so the driver does not change or close the line
//     before Wait has come back (it waits before every write, close or
//     change of the line's descriptors);
//   - started_, stopping_, in_hand_ and outcome_ are read and written under
//     the lock only; the hang-up flag the writer also reads is an atomic
//     (line_signals.h).
#pragma once

#include <pthread.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "platform/line/byte_buffer.h"
#include "platform/line/serial_line.h"

namespace quipstack::pc {

class LineWriter {
 public:
  LineWriter() = default;
  ~LineWriter();
  LineWriter(const LineWriter&) = delete;
  LineWriter& operator=(const LineWriter&) = delete;

  // Takes the bytes (bytes comes back empty, with the room of an earlier
  // buffer) and writes them to the line, giving up after limit_ms of no
  // progress. Waits first for the buffer in hand.
  void Hand(const SerialLine& line, ByteBuffer& bytes, int limit_ms);

  struct Outcome {
    bool lost = false;         // the caller went away, or stopped reading
    uint64_t write_calls = 0;  // write calls made since the last Wait
  };
  // Waits until the buffer in hand (if any) is written.
  Outcome Wait();

 private:
  static void* Run(void* self);
  void Loop();

  std::mutex mutex_;
  std::condition_variable changed_;
  // Under mutex_.
  bool started_ = false;
  bool stopping_ = false;
  bool in_hand_ = false;
  Outcome outcome_;
  // The writer thread's while in_hand_ is set, the driver's otherwise.
  const SerialLine* line_ = nullptr;
  int limit_ms_ = -1;
  ByteBuffer bytes_;
  pthread_t thread_{};
};

// A caller not reading for a minute is gone.
inline constexpr int kStuckOutputMs = 60000;

// Writes size bytes to the line, waiting while it is full; after limit_ms
// without progress it gives up (-1: the stuck limit of a minute, after which
// the caller counts as gone). Returns whether the caller is to be taken for
// gone. Counts its write calls. Shared by the driver and the thread; each
// machine writes its own way (posix/line_write.cpp, windows/).
bool WriteToLine(const SerialLine& line, const char* data, size_t size, int limit_ms, uint64_t& write_calls);

}  // namespace quipstack::pc
