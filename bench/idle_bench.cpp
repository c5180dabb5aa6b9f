// What waiting costs on the real PC, and how quickly it answers.
//
//   idle_bench [wait_seconds=10] [keys=200]
//
// First a small poller on the real PC that waits for keys as the door's
// GetKey does (INT 16h AH=01h, INT 14h AH=03h, then AH=02h, and an echo with
// AH=03h + 01h), with its caller on a pty; then the built door itself.
// Reports the CPU used while waiting for a key (utime + stime), the delay
// from a caller's key to its echo (median and 99th percentile), and the
// number of write calls that carry 4 KB to the caller.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/figures.h"
#include "platform/line/fossil_driver.h"
#include "platform/pc.h"
#include "platform/machine/real_pc.h"
#include "tests/support/door_process.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;



pc::Registers Call(uint8_t vector, uint8_t ah, uint8_t al = 0) {
  pc::Registers r;
  r.SetAH(ah);
  r.SetAL(al);
  pc::Intr(vector, r);
  return r;
}

// The poller: echoes each byte; 'S' asks for 4 KB, 'C' for the number of
// write calls made since that request (as text, then a newline).
[[noreturn]] void Poller(const std::string& line) {
  const int null = open("/dev/null", O_RDWR);
  dup2(null, 0);
  dup2(null, 1);  // headless: no sysop's terminal
  setenv("FOSSIL_COM1", line.c_str(), 1);
  static pc::RealPC machine;
  pc::SetMachine(&machine);
  if (Call(0x14, 0x04).ax != 0x1954) _exit(2);
  uint64_t calls_before = 0;
  for (;;) {
    if (!Call(0x16, 0x01).zf) Call(0x16, 0x00);
    const pc::Registers status = Call(0x14, 0x03);
    if (!(status.AL() & 0x80)) break;
    if (!(status.AH() & 0x01)) continue;
    const uint8_t b = Call(0x14, 0x02).AL();
    std::string reply(1, static_cast<char>(b));
    if (b == 'S') {
      calls_before = machine.Fossil().WriteCalls();
      reply = std::string(4096, 'x');
    } else if (b == 'C') {
      reply = std::to_string(machine.Fossil().WriteCalls() - calls_before) + "\n";
    }
    for (unsigned char c : reply) {
      Call(0x14, 0x03);
      Call(0x14, 0x01, c);
    }
  }
  pc::Halt(0);
}

struct PtyLine {
  int master = -1;
  std::string slave;
  PtyLine() {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    grantpt(master);
    unlockpt(master);
    slave = ptsname(master);
    const int s = open(slave.c_str(), O_RDWR | O_NOCTTY);
    termios t{};
    tcgetattr(s, &t);
    cfmakeraw(&t);
    tcsetattr(s, TCSANOW, &t);
    close(s);
  }
  ~PtyLine() { close(master); }
  std::string Read(size_t want, int timeout_ms) const {
    std::string got;
    const auto end = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (got.size() < want && Clock::now() < end) {
      pollfd fd{master, POLLIN, 0};
      if (poll(&fd, 1, std::max(1, static_cast<int>(Millis(end - Clock::now())))) <= 0) continue;
      char buf[8192];
      const ssize_t n = read(master, buf, std::min(sizeof buf, want - got.size()));
      if (n > 0) got.append(buf, static_cast<size_t>(n));
      else usleep(500);  // EIO until the poller has opened its side
    }
    return got;
  }
};

// utime + stime of a live process from /proc, in seconds.
double CpuSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(text.substr(close + 2));
  std::string f;
  long ticks = 0;
  for (int i = 3; i <= 15 && fields >> f; ++i) {
    if (i == 14 || i == 15) ticks += std::stol(f);
  }
  return static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

void PollerCpu(int wait_seconds) {
  PtyLine line;
  const pid_t pid = fork();
  if (pid == 0) Poller(line.slave);
  line.Read(1, 300);  // nothing is expected; lets the poller start
  const auto start = Clock::now();
  sleep(static_cast<unsigned>(wait_seconds));
  kill(pid, SIGTERM);  // ends the call as a lost carrier does
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  const double waited = std::chrono::duration<double>(Clock::now() - start).count();
  const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  std::printf("poller, waiting CPU:        %.3f s over %.1f s = %.3f%% of one core (exit %d)\n", cpu, waited,
              100.0 * cpu / waited, WIFEXITED(status) ? WEXITSTATUS(status) : -1);
}

void PollerEchoAndWrites(int keys) {
  PtyLine line;
  const pid_t pid = fork();
  if (pid == 0) Poller(line.slave);
  usleep(100000);
  std::vector<double> echo_ms;
  for (int k = 0; k < keys; ++k) {
    const char c = static_cast<char>('a' + k % 26);
    usleep(20000);  // the poller is asleep in its idle wait by now
    const auto sent = Clock::now();
    if (write(line.master, &c, 1) != 1) break;
    if (line.Read(1, 2000) == std::string(1, c)) echo_ms.push_back(Millis(Clock::now() - sent));
  }
  std::printf("poller, key to echo (ms):   median %.3f  p99 %.3f  max %.3f  (%zu keys)\n", Percentile(echo_ms, 0.5),
              Percentile(echo_ms, 0.99), Percentile(echo_ms, 1.0), echo_ms.size());
  if (write(line.master, "S", 1) == 1) line.Read(4096, 3000);
  std::string calls;
  if (write(line.master, "C", 1) == 1) calls = line.Read(16, 1000);
  calls = calls.substr(0, calls.find('\n'));
  std::printf("poller, write calls for 4 KB: %s\n", calls.c_str());
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
}

// The built door at its question, then in its input field.
void Door(int wait_seconds, int keys) {
  const fs::path dir = fs::temp_directory_path() / ("qs-idle-" + std::to_string(getpid()));
  fs::create_directories(dir);
  WriteTestConfig(dir);
  {
    DoorProcess::Options o;
    o.directory = dir;
    o.args = {"/1", "/38400", "Idle", "Caller"};
    DoorProcess door(o);
    if (!door.WaitFor("Yes", std::chrono::seconds(10))) {
      std::printf("door: never asked its question\n");
      return;
    }
    door.ReadFor(std::chrono::milliseconds(100));
    const double before = CpuSeconds(door.Pid());
    const auto start = Clock::now();
    sleep(static_cast<unsigned>(wait_seconds));
    const double waited = std::chrono::duration<double>(Clock::now() - start).count();
    const double cpu = CpuSeconds(door.Pid()) - before;
    std::printf("door, waiting CPU:          %.2f s over %.1f s = %.2f%% of one core (clock-tick resolution)\n", cpu,
                waited, 100.0 * cpu / waited);
    door.Type("y");
    door.WaitFor("\xF9\xF9\xF9", std::chrono::seconds(5));
    door.ReadFor(std::chrono::milliseconds(50));
    std::vector<double> echo_ms;
    for (int k = 0; k < keys && k < 70; ++k) {
      const char c = static_cast<char>('a' + k % 26);
      usleep(20000);
      const auto sent = Clock::now();
      door.Type(std::string(1, c));
      // Straight from the caller's side: the door's reader lingers after a burst.
      pollfd fd{door.CallerFd(), POLLIN, 0};
      char buf[256];
      if (poll(&fd, 1, 2000) > 0 && read(door.CallerFd(), buf, sizeof buf) > 0) {
        echo_ms.push_back(Millis(Clock::now() - sent));
      }
    }
    std::printf("door, key to echo (ms):     median %.3f  p99 %.3f  max %.3f  (%zu keys)\n", Percentile(echo_ms, 0.5),
                Percentile(echo_ms, 0.99), Percentile(echo_ms, 1.0), echo_ms.size());
    door.Type("\r");
    door.Wait(std::chrono::seconds(5));
  }
  // How the door's opening screens leave: counted with strace where it is.
  if (access("/usr/bin/strace", X_OK) == 0) {
    const fs::path trace = dir / "writes.trace";
    DoorProcess::Options o;
    o.directory = dir;
    o.args = {"/1", "/38400", "Idle", "Caller"};
    o.wrapper = {"/usr/bin/strace", "-f", "-qq", "-e", "trace=write", "-o", trace.string()};
    DoorProcess door(o);
    door.WaitFor("Yes", std::chrono::seconds(10));
    door.ReadFor(std::chrono::milliseconds(200));
    const size_t bytes = door.Output().size();
    door.Type("n");
    door.Wait(std::chrono::seconds(5));
    std::ifstream in(trace);
    std::string l;
    int writes = 0;
    while (std::getline(in, l)) writes += l.find("write(1,") != std::string::npos;
    std::printf("door, opening screens:      %zu bytes to the caller before the answer, whole call in %d write calls (strace)\n",
                bytes, writes);
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
}

}  // namespace

int main(int argc, char** argv) {
  const int wait_seconds = argc > 1 ? std::atoi(argv[1]) : 10;
  const int keys = argc > 2 ? std::atoi(argv[2]) : 200;
  std::fflush(stdout);
  PollerEchoAndWrites(keys);
  std::fflush(stdout);
  PollerCpu(wait_seconds);
  std::fflush(stdout);
  Door(wait_seconds, keys);
  return 0;
}
