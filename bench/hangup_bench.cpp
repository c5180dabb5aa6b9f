// From the caller's hang-up to the door's exit, on each kind of line.
//
//   hangup_bench [calls=60] [together=100] [kinds=tty,stdio,socket]
//   QS_HANGUP_DOOR=path   another build of the door, to compare versions
//
// For each kind: `calls` calls one after another, each hung up at the
// question at a random moment of the door's second (a door that slept to
// its next whole second after the hang-up would show it as up to a
// second); then `together` doors at once, all at the question, hung up at
// random moments within one second. Prints the median, 99th percentile and
// the longest, in milliseconds.
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bench/figures.h"
#include "tests/support/door_process.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;



// A door with its caller on one kind of line: "tty" (a pty the door opens
// by name), "stdio" (a pty as its standard input and output) or "socket"
// (an inherited socket).
struct Call {
  std::unique_ptr<DoorProcess> door;
  int caller = -1;       // the caller's side
  int socket_end = -1;   // for a socket, the caller's side the test owns
  int pidfd = -1;
  std::string seen;
  Clock::time_point hung_up{};
  double exit_ms = -1;

  Call(const std::string& kind, const fs::path& dir) {
    DoorProcess::Options o;
    if (const char* other = std::getenv("QS_HANGUP_DOOR")) o.binary = other;
    o.directory = dir;
    o.args = {"/1", "/38400", "Hangup", "Caller"};
    if (kind == "socket") {
      int ends[2];
      if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) std::abort();
      o.line = "none";
      o.inherit_fds = {ends[1]};
      o.env["FOSSIL_COM1"] = "fd:" + std::to_string(ends[1]) + ",raw";
      door = std::make_unique<DoorProcess>(o);
      close(ends[1]);
      caller = socket_end = ends[0];
    } else {
      o.line = kind == "tty" ? "pty" : "stdio";
      door = std::make_unique<DoorProcess>(o);
      caller = door->CallerFd();
    }
    pidfd = static_cast<int>(syscall(SYS_pidfd_open, door->Pid(), 0));
  }
  ~Call() {
    if (pidfd >= 0) close(pidfd);
    if (socket_end >= 0) close(socket_end);
  }

  // Reads what has come; true once the question is there.
  bool AtQuestion() {
    char buf[8192];
    for (;;) {
      pollfd p{caller, POLLIN, 0};
      if (poll(&p, 1, 0) <= 0) break;
      const ssize_t n = read(caller, buf, sizeof buf);
      if (n <= 0) break;
      seen.append(buf, static_cast<size_t>(n));
    }
    return seen.find("Yes") != std::string::npos;
  }

  void HangUp() {
    hung_up = Clock::now();
    if (socket_end >= 0) {
      close(socket_end);
      socket_end = -1;
    } else {
      door->HangUp();
    }
  }

  // Whether the door has ended; notes when.
  bool Ended(int timeout_ms) {
    if (exit_ms >= 0) return true;
    pollfd p{pidfd, POLLIN, 0};
    if (poll(&p, 1, timeout_ms) <= 0) return false;
    exit_ms = Millis(Clock::now() - hung_up);
    door->Wait(std::chrono::milliseconds(1000));
    return true;
  }
};

bool WaitAtQuestion(std::vector<std::unique_ptr<Call>>& calls) {
  const auto end = Clock::now() + std::chrono::seconds(30);
  for (auto& c : calls) {
    while (!c->AtQuestion()) {
      if (Clock::now() >= end) return false;
      usleep(1000);
    }
  }
  return true;
}

void Print(const std::string& what, const std::vector<double>& ms) {
  std::printf("%-34s median %7.2f ms  p99 %7.2f ms  max %7.2f ms  (%zu calls)\n", what.c_str(),
              Percentile(ms, 0.5), Percentile(ms, 0.99), ms.empty() ? 0.0 : *std::max_element(ms.begin(), ms.end()),
              ms.size());
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  const int calls = argc > 1 ? std::atoi(argv[1]) : 60;
  const int together = argc > 2 ? std::atoi(argv[2]) : 100;
  std::vector<std::string> kinds = {"tty", "stdio", "socket"};
  if (argc > 3) {
    kinds.clear();
    std::stringstream list(argv[3]);
    for (std::string k; std::getline(list, k, ',');) kinds.push_back(k);
  }
  rlimit files{};
  getrlimit(RLIMIT_NOFILE, &files);
  files.rlim_cur = files.rlim_max;
  setrlimit(RLIMIT_NOFILE, &files);

  const fs::path dir = fs::temp_directory_path() / ("qs-hangup-" + std::to_string(getpid()));
  fs::create_directories(dir);
  WriteTestConfig(dir, false, 10);
  std::mt19937 random(12345);
  std::uniform_int_distribution<int> moment_us(0, 999999);

  for (const std::string& kind : kinds) {
    std::vector<double> one_by_one;
    for (int i = 0; i < calls; ++i) {
      std::vector<std::unique_ptr<Call>> one;
      one.push_back(std::make_unique<Call>(kind, dir));
      if (!WaitAtQuestion(one)) {
        std::fprintf(stderr, "%s: a door never asked\n", kind.c_str());
        return 1;
      }
      usleep(static_cast<useconds_t>(moment_us(random)));
      one[0]->HangUp();
      if (one[0]->Ended(5000)) one_by_one.push_back(one[0]->exit_ms);
    }
    Print(kind + ", one call at a time", one_by_one);

    std::vector<std::unique_ptr<Call>> all;
    for (int i = 0; i < together; ++i) all.push_back(std::make_unique<Call>(kind, dir));
    if (!WaitAtQuestion(all)) {
      std::fprintf(stderr, "%s: not every door asked\n", kind.c_str());
      return 1;
    }
    std::vector<std::pair<int, size_t>> plan;  // microseconds from now, which door
    for (size_t i = 0; i < all.size(); ++i) plan.push_back({moment_us(random), i});
    std::sort(plan.begin(), plan.end());
    const auto start = Clock::now();
    size_t next = 0;
    size_t ended = 0;
    while (ended < all.size() && Millis(Clock::now() - start) < 10000) {
      while (next < plan.size() && Clock::now() - start >= std::chrono::microseconds(plan[next].first)) {
        all[plan[next++].second]->HangUp();
      }
      std::vector<pollfd> fds;
      std::vector<Call*> waiting;
      for (size_t i = 0; i < next; ++i) {
        Call& c = *all[plan[i].second];
        if (c.exit_ms >= 0) continue;
        fds.push_back(pollfd{c.pidfd, POLLIN, 0});
        waiting.push_back(&c);
      }
      int timeout_ms = 10;
      if (next < plan.size()) {
        const double until = plan[next].first / 1000.0 - Millis(Clock::now() - start);
        timeout_ms = std::max(0, std::min(10, static_cast<int>(until)));
      }
      poll(fds.data(), fds.size(), timeout_ms);
      for (size_t i = 0; i < fds.size(); ++i) {
        if (fds[i].revents && waiting[i]->Ended(0)) ++ended;
      }
    }
    std::vector<double> at_once;
    for (auto& c : all) {
      if (c->exit_ms >= 0) at_once.push_back(c->exit_ms);
    }
    Print(kind + ", " + std::to_string(together) + " callers at once", at_once);
  }
  fs::remove_all(dir);
  return 0;
}
