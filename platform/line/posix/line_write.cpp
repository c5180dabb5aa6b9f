// Writing the caller's output on a POSIX machine: non-blocking writes (a
// socket's with send, never raising SIGPIPE), poll(2) while the line is full.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/clock/monotonic_clock.h"
#include "platform/line/line_signals.h"
#include "platform/line/line_writer.h"

namespace quipstack::pc {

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

}  // namespace quipstack::pc
