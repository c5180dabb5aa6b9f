/*
 * Passes one buffer at a time from the thread that calls Hand to a writer thread. in_hand_ says
 * whose turn it is, and changed_ carries the news both ways: a buffer to write, and a buffer
 * written. Results gather in outcome_ until Wait takes them.
 */
#include "platform/line/line_writer.h"

#include "platform/line/line_thread.h"

namespace quipstack::pc {

// A buffer still in hand is written before the join returns, so this can last as long as that
// write.
LineWriter::~LineWriter() {
  if (!started_) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  pthread_join(thread_, nullptr);
}

void LineWriter::Hand(const SerialLine& line, ByteBuffer& bytes, int limit_ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return !in_hand_; });
  if (!started_) {
    started_ = StartLineThread(&LineWriter::Run, this, false, thread_);
    if (!started_) {
      // No thread to be had: write here, as if it were done at once.
      lock.unlock();
      outcome_.lost |= WriteToLine(line, bytes.data(), bytes.size(), limit_ms, outcome_.write_calls);
      bytes.clear();
      return;
    }
  }
  line_ = &line;
  limit_ms_ = limit_ms;
  bytes_.swap(bytes);
  bytes.clear();
  in_hand_ = true;
  lock.unlock();
  changed_.notify_all();
}

LineWriter::Outcome LineWriter::Wait() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return !in_hand_; });
  const Outcome outcome = outcome_;
  // A loss is told by one Wait only; the caller has to remember it.
  outcome_ = Outcome{};
  return outcome;
}

void* LineWriter::Run(void* self) {
  static_cast<LineWriter*>(self)->Loop();
  return nullptr;
}

void LineWriter::Loop() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return in_hand_ || stopping_; });
    // With both flags set the buffer goes first; stopping_ counts only once nothing is in hand.
    if (!in_hand_) return;
    const SerialLine& line = *line_;
    const int limit_ms = limit_ms_;
    Outcome outcome;
    lock.unlock();
    outcome.lost = WriteToLine(line, bytes_.data(), bytes_.size(), limit_ms, outcome.write_calls);
    lock.lock();
    outcome_.lost |= outcome.lost;
    // Added up because several buffers may pass between two Waits: 3 calls and then 2 are told as
    // 5.
    outcome_.write_calls += outcome.write_calls;
    bytes_.clear();
    in_hand_ = false;
    changed_.notify_all();
  }
}

}  // namespace quipstack::pc
