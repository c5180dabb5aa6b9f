#include "platform/line/carrier_watch.h"
#include "platform/line/line_thread.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace quipstack::pc {

namespace {


struct Watched {
  int tty = -1;   // the thread's own copy
  int wake = -1;  // the pipe's writing end, the thread's own
};

void* Watch(void* arg) {
  const Watched w = *static_cast<Watched*>(arg);
  delete static_cast<Watched*>(arg);
  for (;;) {
    if (::ioctl(w.tty, TIOCMIWAIT, TIOCM_CD) != 0) {
      if (errno == EINTR) continue;
      break;  // no such call on this device, or the device has gone
    }
    const char byte = 1;
    (void)!::write(w.wake, &byte, 1);  // a full pipe already says it
  }
  // A device gone says so to the door's next read as well.
  const char byte = 1;
  (void)!::write(w.wake, &byte, 1);
  ::close(w.tty);
  ::close(w.wake);
  return nullptr;
}

}  // namespace

CarrierWatch::~CarrierWatch() {
  if (wake_fd_ >= 0) ::close(wake_fd_);
}

bool CarrierWatch::Start(int tty_fd) {
  if (wake_fd_ >= 0) return true;
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  auto* w = new Watched{::fcntl(tty_fd, F_DUPFD_CLOEXEC, 0), ends[1]};
  if (w->tty < 0) {
    ::close(ends[0]);
    ::close(ends[1]);
    delete w;
    return false;
  }
  pthread_t thread;
  const bool started = StartLineThread(Watch, w, true, thread);
  if (!started) {
    ::close(w->tty);
    ::close(ends[0]);
    ::close(ends[1]);
    delete w;
    return false;
  }
  wake_fd_ = ends[0];
  return true;
}

void CarrierWatch::Drain() {
  if (wake_fd_ < 0) return;
  char buf[64];
  ssize_t n = 0;
  while ((n = ::read(wake_fd_, buf, sizeof buf)) > 0) {
  }
  if (n == 0) {
    // The thread has ended: nothing more will come, and the pipe's end
    // would wake every wait at once from now on.
    ::close(wake_fd_);
    wake_fd_ = -1;
  }
}

}  // namespace quipstack::pc
