// The built door as a separate process, with its caller on a pseudo-terminal:
// tests and benchmarks type into it as a caller would and read what it sends.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/test_files.h"

class DoorProcess {
 public:
  struct Options {
    std::filesystem::path binary;  // defaults to the built quipstack
    std::filesystem::path directory;  // the door's current directory
    std::vector<std::string> args;    // after the program name
    std::map<std::string, std::string> env;  // added to a clean environment, replacing its defaults
    // The caller's line: "pty" puts the caller on a pty named by
    // FOSSIL_COM1; "stdio" makes the pty the door's standard input and output
    // with FOSSIL_COM1=stdio; "none" leaves the line to a drop file or to a
    // setting in env (standard input and output are then /dev/null).
    std::string line = "stdio";
    // Descriptors of the test's that the door inherits, as a BBS hands over
    // a caller's socket (their close-on-exec flag is cleared in the door).
    std::vector<int> inherit_fds;
    std::vector<std::string> wrapper;  // e.g. {"faketime", "-f", "+0 x10"}
    // Gives the door a sysop's terminal: its standard input and output on a
    // second pty of 80x25 with TERM=xterm (the caller is then on "pty").
    bool sysop_terminal = false;
    // Limits the size of files the door may write (RLIMIT_FSIZE), in bytes;
    // writes beyond it fail as on a full disk. 0: no limit.
    long file_size_limit = 0;
  };

  explicit DoorProcess(Options options);
  ~DoorProcess();
  DoorProcess(const DoorProcess&) = delete;
  DoorProcess& operator=(const DoorProcess&) = delete;

  pid_t Pid() const { return pid_; }
  // When the process was forked, for timing its start.
  std::chrono::steady_clock::time_point ForkedAt() const { return forked_at_; }
  // The caller's side of the line.
  int CallerFd() const { return master_; }

  // Sends bytes as the caller.
  void Type(const std::string& bytes);
  // Reads what has arrived, waiting up to the timeout for more; everything
  // read so far is kept in Output().
  std::string ReadFor(std::chrono::milliseconds timeout);
  // Reads until the output holds the text or the timeout passes.
  bool WaitFor(const std::string& text, std::chrono::milliseconds timeout);
  const std::string& Output() const { return output_; }

  // The caller hangs up: the caller's side of the line is closed.
  void HangUp();

  // The sysop's side, with a sysop terminal: keys typed there, and the
  // terminal's settings after the door has ended (to see it was restored).
  void SysopType(const std::string& bytes);
  const std::string& SysopOutput() const { return sysop_output_; }
  bool SysopWaitFor(const std::string& text, std::chrono::milliseconds timeout);
  // Reads the sysop's side until `done` holds of all it has been sent, or
  // the timeout passes.
  bool SysopWaitUntil(const std::function<bool(const std::string& sysop_output)>& done,
                      std::chrono::milliseconds timeout);
  // Whether the sysop's terminal is back in its usual cooked mode with echo.
  bool SysopTerminalRestored() const;
  // Waits for the door to end; -1 on timeout (the door is then killed),
  // 128 + n when a signal n ended it.
  int Wait(std::chrono::milliseconds timeout);
  void Signal(int sig);

 private:
  pid_t pid_ = -1;
  std::chrono::steady_clock::time_point forked_at_;
  int master_ = -1;
  int sysop_master_ = -1;
  std::string sysop_slave_path_;
  std::string output_;
  std::string sysop_output_;
  void DrainSysop(int timeout_ms);
  int exit_status_ = -2;
};

// The built door, copied once per test process into a directory of its own
// under the temporary directory that every local user may enter: a test
// that runs the door as another user cannot count on that user reaching the
// build tree (a checkout in a home of mode 0700). Removed at exit; the build
// tree's door when the copy cannot be made.
std::filesystem::path DoorBinaryForAnyUser();

// Writes a quipstak.cfg with the fields given, the rest defaults.
void WriteTestConfig(const std::filesystem::path& dir, bool pipe_codes = false, int line_count = 10,
                     const std::string& title = "Test wall", const std::string& ask = "Add a one-liner?",
                     const std::string& heading = "Enter your one-liner:");
