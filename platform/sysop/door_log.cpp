#include "platform/sysop/door_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "platform/clock/local_time.h"
#include "platform/files/program_name.h"
#include "platform/sysop/door_log_hooks.h"
#include "platform/terminal/cp437.h"
#include "platform/files/door_files.h"
#include "platform/files/same_terminal.h"
#include "platform/files/unique_fd.h"
#include "platform/pc.h"

namespace quipstack::pc {

namespace {

LogMoment MomentNow() {
  LogMoment now;
  clock_gettime(CLOCK_REALTIME, &now.wall);
  timespec mono{};
  clock_gettime(CLOCK_MONOTONIC, &mono);
  now.monotonic_ns = static_cast<int64_t>(mono.tv_sec) * 1000000000LL + mono.tv_nsec;
  return now;
}

}  // namespace

LogMoment (*DoorLogNow)() = MomentNow;

namespace {

bool g_hold_messages = false;
std::vector<std::string> g_held_messages;

struct CallLog {
  bool started = false;   // StartCallLog has run
  bool stderr_free = true;
  // Until the caller's line is known, standard error may yet turn out to be
  // it (a drop file may name descriptor 2): its lines wait.
  bool line_known = false;
  std::vector<std::string> for_stderr;
  UniqueFd file;          // QS_LOG
  int node = -1;
  bool call_begun = false;
  bool no_caller = false;  // the line waited for a caller who never came
  std::string dead_line;   // why the caller's line never opened; empty when it did
  int64_t call_start_ns = 0;  // the monotonic clock at the call's start
  std::string pending;    // the door's text up to its next line end
  std::string how_ended;  // code page 437, as the door said it
} g_log;

std::string Stamp(const LogMoment& now) {
  const std::string when = FormatLocalTime(LocalTimeOf(static_cast<int64_t>(now.wall.tv_sec)));
  // The program's own name: other doors on the library log under theirs.
  std::string stamp = when + " " + ProgramName() + "[" + std::to_string(getpid()) + "]";
  if (g_log.node >= 0) stamp += " node " + std::to_string(g_log.node);
  return stamp + ": ";
}

void ToStderr(const std::string& text) {
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
}

// Standard error once it is known not to be the caller's line.
void ToFreeStderr(const std::string& line) {
  if (!g_log.stderr_free) return;
  if (!g_log.line_known) {
    g_log.for_stderr.push_back(line);
    return;
  }
  ToStderr(line);
}

void ToFile(const std::string& line) {
  // One write per line: appends of several doors to one file do not mix;
  // a full disk or a closed descriptor loses the line, the call goes on.
  if (g_log.file.Valid()) WriteAll(g_log.file.Get(), line.data(), line.size());
}

// A whole line of the door's, already UTF-8, without its line end, stamped
// with the moment given.
void LogDoorLine(const std::string& text, const LogMoment& now) {
  if (text.find_first_not_of(' ') == std::string::npos) return;
  const std::string line = Stamp(now) + text + "\n";
  ToFreeStderr(line);
  ToFile(line);
}

void LogDoorLine(const std::string& text) { LogDoorLine(text, DoorLogNow()); }

// The call's length as m:ss: the whole seconds it lasted, so a call of 0.81
// seconds is 0:00, and one stamped from 18:53:34 to 18:53:35 at most 0:01.
std::string CallLength(int64_t from_ns, int64_t to_ns) {
  const int64_t seconds = to_ns > from_ns ? (to_ns - from_ns) / 1000000000LL : 0;
  char length[32];
  std::snprintf(length, sizeof length, "%lld:%02lld", static_cast<long long>(seconds / 60),
                static_cast<long long>(seconds % 60));
  return length;
}

}  // namespace

namespace {

// `shown`: the sysop's terminal shows the message already, so it is not
// kept to be said there again once the terminal is put back.
void SayMessage(const std::string& text, bool shown) {
  std::string line = text;
  if (g_log.started) {
    line = Stamp(DoorLogNow()) + text + (text.empty() || text.back() != '\n' ? "\n" : "");
    ToFile(line);
  }
  if (g_hold_messages) {
    if (!shown) g_held_messages.push_back(line);
  } else if (!g_log.started) {
    ToStderr(line);
  } else {
    ToFreeStderr(line);
  }
}

}  // namespace

void LogMessage(const std::string& text) { SayMessage(text, false); }

void LogShownMessage(const std::string& text) { SayMessage(text, true); }

void HoldLogMessages(bool hold) {
  g_hold_messages = hold;
  if (!hold) {
    // Held for the sysop's terminal, which is now put back: shown there.
    for (const auto& m : g_held_messages) ToStderr(m);
    g_held_messages.clear();
  }
}

void StartCallLog(bool stderr_free) {
  g_log.started = true;
  g_log.stderr_free = stderr_free;
  if (const char* path = std::getenv("QS_LOG"); path && *path && !g_log.file.Valid()) {
    // As the door's other files: no link of another user's is followed,
    // nothing but a regular file is written to, and a FIFO cannot hold the
    // door in the open. The log may hold callers' names: for the door's
    // user alone.
    std::string refused;
    g_log.file = UniqueFd(OpenDoorFile(path, O_WRONLY | O_APPEND | O_CREAT, 0600, &refused));
    if (!g_log.file.Valid()) {
      const std::string why = refused.empty() ? std::string("cannot be opened for appending: ") + std::strerror(errno)
                                              : "is not used: " + refused;
      LogMessage(std::string("the log ") + path + " " + why + "\n");
    }
  }
}

void NoteCallersLine(int fd) {
  struct stat line {}, err {};
  if (fd >= 0 && g_log.stderr_free && fstat(fd, &line) == 0 && fstat(2, &err) == 0 && SameTerminal(line, err)) {
    g_log.stderr_free = false;
  }
}

void CallersLineKnown() {
  if (g_log.line_known) return;
  g_log.line_known = true;
  std::vector<std::string> waiting;
  waiting.swap(g_log.for_stderr);
  for (const std::string& line : waiting) ToFreeStderr(line);
}

void NoteNoCaller() { g_log.no_caller = true; }

void NoteDeadLine(const std::string& why) {
  if (g_log.dead_line.empty()) g_log.dead_line = why.empty() ? "no reason given" : why;
}

void SetLogNode(int node) { g_log.node = node; }

void LogDoorText(std::string_view cp437) {
  if (!g_log.started) return;
  for (const char c : cp437) {
    if (c == '\r') continue;
    if (c != '\n') {
      g_log.pending += c;
      continue;
    }
    LogDoorLine(Utf8FromCp437(g_log.pending));
    g_log.pending.clear();
  }
}

void LogCallStart(const CallStart& start) {
  if (!g_log.started) return;
  // By now the door has opened the caller's line, if it has one.
  CallersLineKnown();
  if (g_log.no_caller || !g_log.dead_line.empty()) return;  // there is no call to start
  // The line's stamp and the length's start are one reading of the clocks.
  const LogMoment now = DoorLogNow();
  g_log.call_begun = true;
  g_log.call_start_ns = now.monotonic_ns;
  LogDoorLine(Utf8FromCp437(std::string(kCallStartedLine) + "node " + std::to_string(start.node) + ", caller " + start.caller +
                            ", speed " + start.speed + ", time limit " + std::to_string(start.time_limit_minutes) +
                            " min, drop file " + start.drop_file),
              now);
}

void NoteCallEnd(std::string_view how) { g_log.how_ended.assign(how); }

int EndCallLog(int exit_code) {
  // A door that waited for a caller who never came ends as it says; one
  // whose line never opened had no call to end normally.
  const bool dead = !g_log.no_caller && !g_log.dead_line.empty();
  if (dead && exit_code == 0) exit_code = kDeadLineExitCode;
  if (!g_log.started) return exit_code;
  CallersLineKnown();
  if (!g_log.pending.empty()) LogDoorLine(Utf8FromCp437(g_log.pending));
  g_log.pending.clear();
  if (g_log.no_caller) {
    LogDoorLine("no caller came; exit code " + std::to_string(exit_code));
    // Said once: the machine's own end that follows finds nothing left to say.
    g_log.no_caller = false;
    g_log.dead_line.clear();
    return exit_code;
  }
  if (dead) {
    LogDoorLine("no call: the caller's line never opened (" + g_log.dead_line + "); exit code " +
                std::to_string(exit_code));
    g_log.dead_line.clear();
    return exit_code;
  }
  if (!g_log.call_begun) return exit_code;
  g_log.call_begun = false;
  const LogMoment now = DoorLogNow();
  std::string how(kCallEndedLine);
  if (!g_log.how_ended.empty()) how += " " + Utf8FromCp437(g_log.how_ended) + ",";
  LogDoorLine(how + " exit code " + std::to_string(exit_code) + ", after " +
                  CallLength(g_log.call_start_ns, now.monotonic_ns),
              now);
  return exit_code;
}

}  // namespace quipstack::pc
