// SIGHUP and SIGTERM from the BBS: the handler only sets a flag that the
// driver's status call and its waits read.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "platform/line/line_thread.h"
#include "platform/line/posix/poll_unless_hung_up.h"

namespace quipstack::pc {

namespace {

// The handler also makes this pipe readable, so a wait that includes it
// ends on a signal that comes after the flag was looked at and before the
// wait began, without holding the signals around every wait.
int g_wake_fds[2] = {-1, -1};

void OnHangupSignal(int) {
  g_line_hangup.store(1, std::memory_order_relaxed);
  if (g_wake_fds[1] >= 0) {
    const int saved = errno;
    const char one = 1;
    [[maybe_unused]] const ssize_t n = write(g_wake_fds[1], &one, 1);
    errno = saved;
  }
}

constexpr unsigned long kMostWaitedFds = 64;

}  // namespace

void InstallLineSignalHandlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  signal(SIGPIPE, SIG_IGN);
  if (pipe2(g_wake_fds, O_CLOEXEC | O_NONBLOCK) != 0) g_wake_fds[0] = g_wake_fds[1] = -1;
  struct sigaction sa {};
  sa.sa_handler = OnHangupSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: a blocking wait returns and sees the flag
  sigaction(SIGHUP, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
}

int PollUnlessHungUp(pollfd* fds, unsigned long count, int timeout_ms) {
  if (HangupSignalled()) return 0;
  if (g_wake_fds[0] < 0 || count >= kMostWaitedFds) {
    // Without the pipe: the signals are held while the flag is looked at
    // and let in by the wait itself.
    sigset_t held, before;
    sigemptyset(&held);
    sigaddset(&held, SIGHUP);
    sigaddset(&held, SIGTERM);
    sigprocmask(SIG_BLOCK, &held, &before);
    int ready = 0;
    if (!HangupSignalled()) {
      const timespec timeout{timeout_ms / 1000, static_cast<long>(timeout_ms % 1000) * 1000000L};
      ready = ppoll(fds, count, timeout_ms < 0 ? nullptr : &timeout, &before);
    }
    const int wait_errno = errno;
    sigprocmask(SIG_SETMASK, &before, nullptr);
    errno = wait_errno;
    return ready;
  }
  pollfd all[kMostWaitedFds];
  for (unsigned long i = 0; i < count; ++i) all[i] = fds[i];
  all[count] = pollfd{g_wake_fds[0], POLLIN, 0};
  const int ready = poll(all, count + 1, timeout_ms);
  const int wait_errno = errno;
  if (ready > 0 && (all[count].revents & POLLIN) && !HangupSignalled()) {
    // Left from a hang-up whose flag was put back since (only tests do):
    // this wait ends, the next ones wait again.
    char drain[64];
    while (read(g_wake_fds[0], drain, sizeof drain) > 0) {
    }
  }
  int theirs = 0;
  for (unsigned long i = 0; i < count; ++i) {
    fds[i].revents = all[i].revents;
    if (all[i].revents) ++theirs;
  }
  errno = wait_errno;
  return ready < 0 ? ready : theirs;
}

static_assert(sizeof(sigset_t) <= 128, "SignalsHeld keeps a sigset_t");

SignalsHeld::SignalsHeld() {
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, reinterpret_cast<sigset_t*>(before_));
}

SignalsHeld::~SignalsHeld() { pthread_sigmask(SIG_SETMASK, reinterpret_cast<const sigset_t*>(before_), nullptr); }

}  // namespace quipstack::pc
