// Runs a built program as a child process in a directory, with no terminal:
// standard input from /dev/null, standard output and error captured.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/test_files.h"

struct ProgramResult {
  int exit_code = -1;      // 128 + n when signal n ended it
  bool timed_out = false;  // still running at the deadline, then killed
  std::string out;
  std::string err;
};

struct ProgramOptions {
  std::chrono::milliseconds timeout{10000};
  // Environment variables taken away from the child's environment.
  std::vector<std::string> unset_env{"FOSSIL_COM1", "FOSSIL_COM2", "FOSSIL_COM3", "FOSSIL_COM4"};
  // When set, a program still running at the deadline is ended with SIGTERM
  // and given a moment to run its end-of-program chain before SIGKILL.
  bool terminate_gently = false;
  // Checked while the program runs: once it gives true, the program has shown
  // what the test waited for and is ended as at the deadline (timed_out is
  // then set too).
  std::function<bool()> stop_when;
};

inline ProgramResult RunProgram(const std::string& binary, const std::vector<std::string>& args,
                                const std::filesystem::path& dir, const ProgramOptions& options = {}) {
  namespace fs = std::filesystem;
  static int counter = 0;
  const fs::path capture =
      fs::temp_directory_path() / ("qs-run-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
  const std::string out_path = capture.string() + ".out";
  const std::string err_path = capture.string() + ".err";

  std::vector<std::string> argv_text{binary};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);

  ProgramResult result;
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    for (const std::string& name : options.unset_env) unsetenv(name.c_str());
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    execv(binary.c_str(), argv.data());
    _exit(127);
  }
  if (pid < 0) return result;

  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + options.timeout;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() >= deadline || (options.stop_when && options.stop_when())) {
      result.timed_out = true;
      bool reaped = false;
      if (options.terminate_gently) {
        kill(pid, SIGTERM);
        for (int i = 0; i < 200 && !reaped; ++i) {
          reaped = waitpid(pid, &status, WNOHANG) == pid;
          if (!reaped) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
      }
      if (!reaped) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
      }
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.exit_code = 128 + WTERMSIG(status);
  result.out = ReadWholeFile(out_path);
  result.err = ReadWholeFile(err_path);
  std::error_code ec;
  fs::remove(out_path, ec);
  fs::remove(err_path, ec);
  return result;
}
