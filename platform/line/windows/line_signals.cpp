// The BBS ending the call on Windows: the console's close, break, log-off
// and shut-down events stand for SIGHUP and SIGTERM. The handler sets the
// flag and the event every wait includes, then gives the door's thread the
// moment it needs to end the call through its exit chain (Windows ends the
// process once the handler of a close returns).
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include "platform/line/line_signals.h"
#include "platform/line/line_thread.h"
#include "platform/line/windows/hangup_event.h"

namespace quipstack::pc {

namespace {

HANDLE g_hangup_event = nullptr;

constexpr DWORD kEndingGraceMs = 4000;  // Windows allows a closing console's handler about five seconds

BOOL WINAPI OnConsoleEvent(DWORD event) {
  switch (event) {
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      g_line_hangup.store(1, std::memory_order_relaxed);
      if (g_hangup_event) SetEvent(g_hangup_event);
      // A break lets the door go on to its end; the others end the process
      // when this returns, so the door is given its moment first.
      if (event != CTRL_BREAK_EVENT) Sleep(kEndingGraceMs);
      return TRUE;
    default:
      return FALSE;  // Ctrl-C ends the program as it would
  }
}

}  // namespace

void* HangupEvent() {
  if (!g_hangup_event) g_hangup_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  return g_hangup_event;
}

void InstallLineSignalHandlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  HangupEvent();
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

SignalsHeld::SignalsHeld() : before_{} {}
SignalsHeld::~SignalsHeld() = default;

}  // namespace quipstack::pc
