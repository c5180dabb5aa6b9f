// Writes one full buffer of the caller's output on a thread of its own while
// the door goes on making the next: a big screen then costs what making it
// costs, not that plus the time the kernel takes to move it. At most one
// buffer is in hand; the next one waits for it, so the bytes keep their
// order. The thread starts with the first buffer handed over (a door that
// never sends a full buffer never has one), holds every signal (they stay
// the main thread's), and sleeps without waking while it has nothing to do.
#pragma once

#include <pthread.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "platform/line/byte_buffer.h"
#include "platform/line/serial_line.h"

namespace pc {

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
  bool started_ = false;
  bool stopping_ = false;
  bool in_hand_ = false;
  const SerialLine* line_ = nullptr;
  int limit_ms_ = -1;
  ByteBuffer bytes_;
  Outcome outcome_;
  pthread_t thread_{};
};

// Writes size bytes to the line, waiting while it is full; after limit_ms
// without progress it gives up (-1: the stuck limit of a minute, after which
// the caller counts as gone). Returns whether the caller is to be taken for
// gone. Counts its write calls. Shared by the driver and the thread.
bool WriteToLine(const SerialLine& line, const char* data, size_t size, int limit_ms, uint64_t& write_calls);

}  // namespace pc
