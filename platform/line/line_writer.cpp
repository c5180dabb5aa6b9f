#include "platform/line/line_writer.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>

#include "platform/line/line_signals.h"
#include "platform/line/line_thread.h"
#include "platform/clock/monotonic_clock.h"

namespace quipstack::pc {

namespace {

constexpr int kStuckOutputMs = 60000;  // a caller not reading for a minute is gone

}  // namespace

bool WriteToLine(const SerialLine& line, const char* data, size_t size, int limit_ms, uint64_t& write_calls) {
  if (HangupSignalled() && limit_ms < 0) limit_ms = kHangupDrainMs;  // a last chance, not a hang
  size_t done = 0;
  int64_t last_progress = MonotonicNs();
  const int64_t limit_ns = static_cast<int64_t>(limit_ms < 0 ? kStuckOutputMs : limit_ms) * 1000000LL;
  while (done < size) {
    const ssize_t n = line.socket ? send(line.out_fd, data + done, size - done, MSG_NOSIGNAL)
                                  : write(line.out_fd, data + done, size - done);
    ++write_calls;
    if (n > 0) {
      done += static_cast<size_t>(n);
      last_progress = MonotonicNs();
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      const int64_t waited = MonotonicNs() - last_progress;
      // A hang-up signal while the caller is not reading: give up soon.
      const int64_t allowed = HangupSignalled() ? std::min<int64_t>(limit_ns, kHangupDrainMs * 1000000LL) : limit_ns;
      if (waited >= allowed) return limit_ms < 0;  // with no limit of its own: stopped reading long ago
      pollfd fd{line.out_fd, POLLOUT, 0};
      poll(&fd, 1, 50);
      if (fd.revents & (POLLERR | POLLHUP)) return !line.modem_lines;
      continue;
    }
    // EPIPE, EIO and the like: the other side is gone.
    return !line.modem_lines;
  }
  return false;
}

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
    if (!in_hand_) return;
    const SerialLine& line = *line_;
    const int limit_ms = limit_ms_;
    Outcome outcome;
    lock.unlock();
    outcome.lost = WriteToLine(line, bytes_.data(), bytes_.size(), limit_ms, outcome.write_calls);
    lock.lock();
    outcome_.lost |= outcome.lost;
    outcome_.write_calls += outcome.write_calls;
    bytes_.clear();
    in_hand_ = false;
    changed_.notify_all();
  }
}

}  // namespace quipstack::pc
