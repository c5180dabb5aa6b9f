// SIGHUP and SIGTERM from the BBS: the handler only sets a flag that the
// driver's status call and its waits read.
#include <signal.h>

#include <cerrno>

#include "platform/line_signals.h"

namespace pc {

volatile std::sig_atomic_t g_line_hangup = 0;

namespace {

void OnHangupSignal(int) { g_line_hangup = 1; }

}  // namespace

void InstallLineSignalHandlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  signal(SIGPIPE, SIG_IGN);
  struct sigaction sa {};
  sa.sa_handler = OnHangupSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: a blocking wait returns and sees the flag
  sigaction(SIGHUP, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
}

int PollUnlessHungUp(pollfd* fds, unsigned long count, int timeout_ms) {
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

}  // namespace pc
