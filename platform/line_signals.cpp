// SIGHUP and SIGTERM from the BBS: the handler only sets a flag that the
// driver's status call and its waits read.
#include <signal.h>

#include "platform/serial_line.h"

namespace pc {

namespace {

volatile sig_atomic_t g_hangup = 0;

void OnHangupSignal(int) { g_hangup = 1; }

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

bool HangupSignalled() { return g_hangup != 0; }

}  // namespace pc
