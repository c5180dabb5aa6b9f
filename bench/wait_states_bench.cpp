// CPU of one door in each of its waits: the question, the input field and a
// chat, with a caller on a pty and the sysop's terminal on another.
//
//   wait_states_bench [seconds per wait = 5]
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "bench/proc_stats.h"
#include "tests/support/door_process.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Share of one core the door used over the next few seconds, while the
// sysop's terminal is kept drained.
double Measure(DoorProcess& door, int seconds) {
  const long long before = CpuNanos(door.Pid());
  const auto start = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - start < std::chrono::seconds(seconds)) {
    door.SysopWaitFor("\x01", 200ms);
  }
  const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return 100.0 * static_cast<double>(CpuNanos(door.Pid()) - before) / 1e9 / waited;
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 5;
  const fs::path dir = fs::temp_directory_path() / ("qs-waits-" + std::to_string(getpid()));
  fs::create_directories(dir);
  WriteTestConfig(dir);
  DoorProcess::Options o;
  o.directory = dir;
  o.args = {"/1", "/38400", "Bench", "Caller"};
  o.sysop_terminal = true;
  int status = 1;
  {
    DoorProcess door(o);
    if (door.WaitFor("Yes", 5s)) {
      const double question = Measure(door, seconds);
      door.Type("y");
      door.WaitFor("\xF9\xF9\xF9", 5s);
      const double field = Measure(door, seconds);
      door.SysopType("\x1b" "c");  // Alt-C
      door.WaitFor("Chat mode entered:", 5s);
      const double chat = Measure(door, seconds);
      std::printf("waiting at the question:  %.3f%% of one core\n", question);
      std::printf("waiting in the field:     %.3f%% of one core\n", field);
      std::printf("waiting in a chat:        %.3f%% of one core\n", chat);
      door.SysopType("\x1b");
      door.WaitFor("Chat mode exited", 5s);
      door.Type("\r");
      status = door.Wait(5s) == 0 ? 0 : 1;
    }
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
  return status;
}
