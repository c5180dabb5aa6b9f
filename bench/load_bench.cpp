// Many doors at once on one machine, each with a caller on its own pty.
//
//   load_bench [doors=100] [wait_seconds=10] [keys_per_door=20]
//
// Reports the time from start to the banner's first byte, the CPU that all
// doors use together while they wait at the question, the delay from a
// caller's key to its echo in the input field (median and 99th percentile)
// and the peak resident memory of one door.
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench/figures.h"
#include "bench/proc_stats.h"
#include "tests/support/door_process.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;



// Reads what the door has sent into got, waiting up to the timeout for the
// first bytes. Until the door has opened its side of the pty the caller's
// side reports a hang-up, so keep trying.
bool ReadInto(DoorProcess& door, std::string& got, int timeout_ms) {
  const auto end = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (Clock::now() < end) {
    pollfd fd{door.CallerFd(), POLLIN, 0};
    const int left = static_cast<int>(Millis(end - Clock::now())) + 1;
    if (poll(&fd, 1, left) <= 0) return false;
    char buf[4096];
    const ssize_t n = read(door.CallerFd(), buf, sizeof buf);
    if (n > 0) {
      got.append(buf, static_cast<size_t>(n));
      return true;
    }
    usleep(100);
  }
  return false;
}

bool ReadUntil(DoorProcess& door, std::string& got, const std::string& text, int timeout_ms) {
  const auto end = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (got.find(text) == std::string::npos) {
    if (Clock::now() >= end) return false;
    ReadInto(door, got, 50);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const int doors = argc > 1 ? std::atoi(argv[1]) : 100;
  const int wait_seconds = argc > 2 ? std::atoi(argv[2]) : 10;
  const int keys_per_door = argc > 3 ? std::atoi(argv[3]) : 20;
  const fs::path root = fs::temp_directory_path() / ("qs-load-" + std::to_string(getpid()));

  std::vector<std::unique_ptr<DoorProcess>> procs;
  std::vector<std::string> seen;
  std::vector<double> banner_ms;
  for (int i = 0; i < doors; ++i) {
    const fs::path dir = root / std::to_string(i);
    fs::create_directories(dir);
    WriteTestConfig(dir);
    DoorProcess::Options o;
    o.directory = dir;
    o.args = {"/1", "/38400", "Load", "Caller" + std::to_string(i)};
    const auto start = Clock::now();
    procs.push_back(std::make_unique<DoorProcess>(o));
    seen.emplace_back();
    if (!ReadInto(*procs.back(), seen.back(), 5000)) {
      std::fprintf(stderr, "door %d sent nothing within 5 s\n", i);
      return 1;
    }
    banner_ms.push_back(Millis(Clock::now() - start));
  }
  // Every door reaches its question and waits there.
  for (size_t i = 0; i < procs.size(); ++i) {
    if (!ReadUntil(*procs[i], seen[i], "Yes", 10000)) {
      std::fprintf(stderr, "a door never asked its question\n");
      return 1;
    }
  }
  std::vector<long long> before;
  for (auto& p : procs) before.push_back(CpuNanos(p->Pid()));
  const auto wait_start = Clock::now();
  sleep(static_cast<unsigned>(wait_seconds));
  const double waited = std::chrono::duration<double>(Clock::now() - wait_start).count();
  long long used = 0;
  for (size_t i = 0; i < procs.size(); ++i) used += CpuNanos(procs[i]->Pid()) - before[i];
  const double cpu_percent = 100.0 * static_cast<double>(used) / 1e9 / waited;

  // Into the field, then one key at a time, round robin over the doors.
  for (size_t i = 0; i < procs.size(); ++i) {
    procs[i]->Type("y");
    ReadUntil(*procs[i], seen[i], "\xF9\xF9\xF9", 5000);
    ReadInto(*procs[i], seen[i], 20);
  }
  std::vector<double> echo_ms;
  for (int k = 0; k < keys_per_door; ++k) {
    for (auto& p : procs) {
      const auto sent = Clock::now();
      p->Type(std::string(1, static_cast<char>('a' + k % 26)));
      std::string echo;
      if (ReadInto(*p, echo, 2000)) echo_ms.push_back(Millis(Clock::now() - sent));
    }
  }
  long peak_kb = 0;
  long pss_kb = 0;
  for (auto& p : procs) {
    peak_kb = std::max(peak_kb, PeakResidentKb(p->Pid()));
    pss_kb = std::max(pss_kb, ProportionalKb(p->Pid()));
  }
  int clean = 0;
  for (auto& p : procs) p->Type("\r");
  for (auto& p : procs) clean += p->Wait(std::chrono::seconds(10)) == 0;

  std::printf("doors:                      %d\n", doors);
  std::printf("banner first byte (ms):     median %.2f  p99 %.2f  max %.2f\n", Percentile(banner_ms, 0.5),
              Percentile(banner_ms, 0.99), Percentile(banner_ms, 1.0));
  std::printf("waiting CPU, all doors:     %.2f%% of one core over %.1f s\n", cpu_percent, waited);
  std::printf("key to echo (ms):           median %.2f  p99 %.2f  (%zu keys)\n", Percentile(echo_ms, 0.5),
              Percentile(echo_ms, 0.99), echo_ms.size());
  std::printf("peak resident, one door:    %ld kB (proportional share %ld kB)\n", peak_kb, pss_kb);
  std::printf("doors that ended with 0:    %d\n", clean);
  std::error_code ec;
  fs::remove_all(root, ec);
  return clean == doors ? 0 : 1;
}
