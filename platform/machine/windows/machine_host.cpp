// The real PC on Windows: a crash still puts the line back, the country
// conventions come from the user's locale, and the idle wait is one
// WaitForMultipleObjects on the lines' read events and the hang-up event.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <malloc.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/line/fossil_driver.h"
#include "platform/line/windows/hangup_event.h"
#include "platform/machine/machine_host.h"
#include "platform/machine/real_pc.h"
#include "platform/sysop/monitor_server.h"
#include "platform/sysop/sysop_terminal.h"

namespace quipstack::pc {

namespace {

void (*g_restore_lines)() = nullptr;

LONG WINAPI OnCrash(EXCEPTION_POINTERS*) {
  if (g_restore_lines) g_restore_lines();
  return EXCEPTION_CONTINUE_SEARCH;
}

// One of the locale's values, as ASCII; empty when it has none.
std::string LocaleValue(LCTYPE type) {
  char value[16] = {};
  if (GetLocaleInfoA(LOCALE_USER_DEFAULT, type, value, sizeof value) <= 0) return {};
  return value;
}

char FirstAscii(const std::string& text, char fallback) {
  return !text.empty() && static_cast<unsigned char>(text[0]) < 128 ? text[0] : fallback;
}

}  // namespace

void InstallCrashHandlers(void (*restore_lines)()) {
  g_restore_lines = restore_lines;
  SetUnhandledExceptionFilter(OnCrash);
}

LogPlace WhereTheLogGoes(bool line_on_stdout, bool terminal_active) {
  // With the caller on the door's console, standard error to that console
  // would be on the caller's screen; with the sysop's screen drawn there, it
  // would come out under the picture and show when the door ends.
  LogPlace place;
  const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  const bool have_err = err != nullptr && err != INVALID_HANDLE_VALUE && GetFileType(err) != FILE_TYPE_UNKNOWN;
  DWORD mode = 0;
  const bool err_is_console = have_err && GetFileType(err) == FILE_TYPE_CHAR && GetConsoleMode(err, &mode);
  place.stderr_is_terminal = terminal_active && err_is_console;
  place.stderr_free = have_err && !(line_on_stdout && GetFileType(err) == FILE_TYPE_CHAR) && !place.stderr_is_terminal;
  return place;
}

void FillCountryBlock(uint8_t* b) {
  std::memset(b, 0, 34);
  // LOCALE_IDATE: 0 month-day-year, 1 day-month-year, 2 year-month-day, the
  // DOS order numbers too.
  const std::string order = LocaleValue(LOCALE_IDATE);
  b[0x00] = static_cast<uint8_t>(!order.empty() && order[0] >= '0' && order[0] <= '2' ? order[0] - '0' : 0);
  b[0x02] = '$';
  b[0x07] = static_cast<uint8_t>(FirstAscii(LocaleValue(LOCALE_STHOUSAND), ','));
  b[0x09] = static_cast<uint8_t>(FirstAscii(LocaleValue(LOCALE_SDECIMAL), '.'));
  b[0x0B] = static_cast<uint8_t>(FirstAscii(LocaleValue(LOCALE_SDATE), '-'));
  b[0x0D] = static_cast<uint8_t>(FirstAscii(LocaleValue(LOCALE_STIME), ':'));
  b[0x10] = 2;
  b[0x11] = static_cast<uint8_t>(LocaleValue(LOCALE_ITIME) == "1" ? 1 : 0);
  b[0x16] = ',';
}

void GiveBackFreeMemory() { _heapmin(); }

void WriteProcessStdout(const char* text, size_t size) {
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  size_t done = 0;
  while (done < size) {
    DWORD n = 0;
    if (!WriteFile(out, text + done, static_cast<DWORD>(size - done), &n, nullptr) || n == 0) break;
    done += n;
  }
}

RealPC::IdleWake RealPC::WaitIdle(int ms) {
  IdleWake wake;
  wake.waited = true;
  if (HangupSignalled()) return wake;
  waits_.clear();
  fossil_->AddInputWaits(waits_);
  std::vector<HANDLE> handles;
  handles.reserve(waits_.size() + 1);
  bool polled = false;  // a line that cannot be waited for is looked at soon
  for (const intptr_t w : waits_) {
    if (w == kNoWaitable) {
      polled = true;
    } else {
      handles.push_back(reinterpret_cast<HANDLE>(w));
    }
  }
  if (polled) ms = std::min(ms, kPolledLineMs);
  const size_t lines = handles.size();
  // A console's close or break that comes just before the sleep still ends
  // it instead of waiting out the second.
  handles.push_back(static_cast<HANDLE>(HangupEvent()));
  // The sysop's keys, then the consoles (sysop/).
  const size_t keyboard = handles.size();
  if (terminal_->InputWaitable() != -1) handles.push_back(reinterpret_cast<HANDLE>(terminal_->InputWaitable()));
  const size_t consoles = handles.size();
  waits_.clear();
  consoles_->AddWaits(waits_);
  for (const intptr_t w : waits_) handles.push_back(reinterpret_cast<HANDLE>(w));
  const DWORD count = static_cast<DWORD>(std::min<size_t>(handles.size(), MAXIMUM_WAIT_OBJECTS));
  const DWORD r = WaitForMultipleObjects(count, handles.data(), FALSE, static_cast<DWORD>(ms));
  wake.waited = r != WAIT_FAILED;
  const size_t woke = r >= WAIT_OBJECT_0 && r < WAIT_OBJECT_0 + count ? r - WAIT_OBJECT_0 : handles.size();
  wake.line = woke < lines || (polled && r == WAIT_TIMEOUT);
  wake.keys = woke >= keyboard && woke < consoles;
  wake.consoles = woke >= consoles && woke < handles.size();
  return wake;
}

void RealPC::WaitForSysopKey(int ms) {
  const intptr_t keyboard = terminal_->InputWaitable();
  if (keyboard == -1) {
    Sleep(static_cast<DWORD>(ms));
    return;
  }
  WaitForSingleObject(reinterpret_cast<HANDLE>(keyboard), static_cast<DWORD>(ms));
}

}  // namespace quipstack::pc
