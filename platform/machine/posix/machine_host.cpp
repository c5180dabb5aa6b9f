// The real PC on a POSIX machine: signals for crashes, the locale's country
// conventions, the idle wait on poll(2).
#include <langinfo.h>
#include <locale.h>
#include <malloc.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>

#include "platform/files/same_terminal.h"
#include "platform/line/fossil_driver.h"
#include "platform/line/posix/poll_unless_hung_up.h"
#include "platform/machine/machine_host.h"
#include "platform/machine/real_pc.h"
#include "platform/sysop/monitor_server.h"
#include "platform/sysop/sysop_terminal.h"

namespace quipstack::pc {

namespace {

void (*g_restore_lines)() = nullptr;

// Only plain system calls here: no curses, no stdio, no allocation.
void OnFatalSignal(int sig) {
  RestoreSysopTerminalFromSignal();
  if (g_restore_lines) g_restore_lines();
  signal(sig, SIG_DFL);
  raise(sig);
}

// The conventions of the environment's locale for dates, times and numbers,
// loaded for the question alone: a door without a sysop's terminal sets up
// no locale of its own. In the C locale (no setting) nothing is loaded.
class CountryLocale {
 public:
  CountryLocale() {
    if (NamesCLocale("LC_TIME") && NamesCLocale("LC_NUMERIC")) return;
    locale_ = newlocale(LC_TIME_MASK | LC_NUMERIC_MASK, "", static_cast<locale_t>(nullptr));
  }
  ~CountryLocale() {
    if (locale_) freelocale(locale_);
  }
  CountryLocale(const CountryLocale&) = delete;
  CountryLocale& operator=(const CountryLocale&) = delete;
  const char* Item(nl_item item) const { return locale_ ? nl_langinfo_l(item, locale_) : nl_langinfo(item); }

 private:
  // Whether the environment leaves the category in the C locale, as the
  // process is when it has set up none.
  static bool NamesCLocale(const char* category) {
    const char* name = nullptr;
    for (const char* var : {"LC_ALL", category, "LANG"}) {
      name = std::getenv(var);
      if (name && *name) break;
      name = nullptr;
    }
    // C.UTF-8 differs from C in its character set alone: its dates, times
    // and numbers are the C locale's, with nothing to load for them.
    return !name || std::strcmp(name, "C") == 0 || std::strcmp(name, "POSIX") == 0 ||
           std::strcmp(name, "C.UTF-8") == 0 || std::strcmp(name, "C.utf8") == 0;
  }
  locale_t locale_ = nullptr;
};

}  // namespace

// From the process locale where it says.
void FillCountryBlock(uint8_t* b) {
  const CountryLocale locale;
  std::memset(b, 0, 34);
  uint8_t date_format = 0;
  uint8_t time_format = 0;
  char date_sep = '-';
  char time_sep = ':';
  const char* d_fmt = locale.Item(D_FMT);
  if (d_fmt && *d_fmt) {
    const char* y = std::strpbrk(d_fmt, "yY");
    const char* m = std::strpbrk(d_fmt, "mb");
    const char* d = std::strpbrk(d_fmt, "de");
    if (y && m && d) {
      if (y < m && m < d) date_format = 2;
      else if (d < m) date_format = 1;
      else date_format = 0;
    }
    for (const char* p = d_fmt; *p; ++p) {
      if (*p == '%' && p[1]) {
        if (p[2] && p[2] != '%') date_sep = p[2];
        break;
      }
    }
  }
  const char* t_fmt = locale.Item(T_FMT);
  if (t_fmt && (std::strstr(t_fmt, "%H") || std::strstr(t_fmt, "%T") || std::strstr(t_fmt, "%R"))) time_format = 1;
  if (t_fmt && std::strstr(t_fmt, "%p")) time_format = 0;
  const char* dec = locale.Item(RADIXCHAR);
  const char* thou = locale.Item(THOUSEP);
  b[0x00] = date_format;
  b[0x02] = '$';
  b[0x07] = (thou && *thou && static_cast<unsigned char>(*thou) < 128) ? static_cast<uint8_t>(*thou) : ',';
  b[0x09] = (dec && *dec && static_cast<unsigned char>(*dec) < 128) ? static_cast<uint8_t>(*dec) : '.';
  b[0x0B] = static_cast<uint8_t>(date_sep);
  b[0x0D] = static_cast<uint8_t>(time_sep);
  b[0x0F] = 0;
  b[0x10] = 2;
  b[0x11] = time_format;
  b[0x16] = ',';
}

void InstallCrashHandlers(void (*restore_lines)()) {
  g_restore_lines = restore_lines;
  struct sigaction sa {};
  sa.sa_handler = OnFatalSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESETHAND | SA_NODEFER;
  for (int sig : {SIGINT, SIGQUIT, SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL}) sigaction(sig, &sa, nullptr);
}

LogPlace WhereTheLogGoes(bool line_on_stdout, bool terminal_active) {
  struct stat out {}, in {}, err {};
  const bool have_err = fstat(2, &err) == 0;
  const auto same = [&](const struct stat& a) { return SameTerminal(a, err); };
  const bool err_is_callers_line =
      have_err && line_on_stdout && ((fstat(1, &out) == 0 && same(out)) || (fstat(0, &in) == 0 && same(in)));
  LogPlace place;
  place.stderr_is_terminal =
      terminal_active && fstat(1, &out) == 0 && have_err && S_ISCHR(err.st_mode) && SameTerminal(out, err);
  place.stderr_free = have_err && !err_is_callers_line && !place.stderr_is_terminal;
  return place;
}

void GiveBackFreeMemory() { malloc_trim(0); }

void WriteProcessStdout(const char* text, size_t size) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = write(1, text + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
}

RealPC::IdleWake RealPC::WaitIdle(int ms) {
  constexpr size_t kMost = 64;
  pollfd fds[kMost];
  size_t count = 0;
  const int keyboard = static_cast<int>(terminal_->InputWaitable());
  const bool terminal_polled = keyboard >= 0;
  if (terminal_polled) fds[count++] = pollfd{keyboard, POLLIN, 0};
  waits_.clear();
  fossil_->AddInputWaits(waits_);
  for (const intptr_t fd : waits_) {
    if (count < kMost) fds[count++] = pollfd{static_cast<int>(fd), POLLIN, 0};
  }
  const size_t console_fds = count;
  std::vector<pollfd> consoles;
  consoles_->AddPollFds(consoles);
  for (const pollfd& c : consoles) {
    if (count < kMost - 1) fds[count++] = c;
  }
  // A SIGHUP or SIGTERM that comes just before the sleep still ends it
  // instead of waiting out the second.
  const int ready = PollUnlessHungUp(fds, count, ms);
  IdleWake wake;
  wake.waited = ready >= 0;
  for (size_t i = console_fds; i < count; ++i) wake.consoles |= fds[i].revents != 0;
  if (terminal_polled) {
    wake.keyboard_gone = (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
    wake.keys = fds[0].revents != 0;
  }
  for (size_t i = terminal_polled ? 1 : 0; i < console_fds; ++i) wake.line |= fds[i].revents != 0;
  return wake;
}

void RealPC::WaitForSysopKey(int ms) {
  pollfd fd{static_cast<int>(terminal_->InputWaitable()), POLLIN, 0};
  poll(&fd, 1, ms);
}

}  // namespace quipstack::pc
