// The door side by side with the least a program can do for the same job,
// measured in one run and given as ratios (the machine may be busy with
// other work; what both sides suffer alike cancels out).
//
//   limits_bench [section ...]   sections: start wall save wake load memory
//                                (default: all of them)
//   QS_LIMITS_DOORS=1,100,1000   the numbers of doors for "load"
//   QS_LIMITS_ROUNDS=n           rounds of start, wall and save (default 100, 15, 15)
//   QS_LIMITS_DOOR=path          another build of the door, to compare versions
//   QS_LIMITS_LINE=kind          the door's line for start and wall: stdio (the
//                                default), pty (a tty named by FOSSIL_COM1) or
//                                socket (an inherited socket, telnet)
//
// start   exec to the first byte on the caller's pty, against a static and a
//         dynamic C program writing one byte
// wall    exec to the whole question with a 10,000-line wall, against a
//         program that sends the same bytes
// save    Enter to exit, saving into that wall, against read, write to a
//         temporary, fsync, rename, fsync the directory
// wake    wake-ups a second of one headless door at its question, against
//         a program in poll() with a one-second timeout
// load    for each number of doors: CPU of all of them waiting at the
//         question, and key to echo in the input field, against as many
//         C echo programs running beside them (a key to a door, then one to
//         an echo program, in turn)
// memory  proportional memory of each of 100 doors at the question, against
//         100 dynamically linked C echo programs
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "bench/figures.h"
#include "bench/proc_stats.h"
#include "tests/support/door_process.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

const fs::path kBaselines = QS_BASELINE_DIR;


double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}


void Row(const char* what, double door, double limit, const char* unit) {
  std::printf("%-46s door %9.3f %-5s limit %9.3f %-5s ratio %5.2f\n", what, door, unit, limit, unit,
              limit > 0 ? door / limit : 0.0);
  std::fflush(stdout);
}

// Reads from the caller's side until want bytes have come (or the program
// has closed its side, when want is 0). Until the program has opened its
// side the pty reports a hang-up, so that is tried again at once: the
// moment of the first byte is seen to a few microseconds.
bool ReadBytesFrom(int caller_fd, std::string& got, size_t want, Clock::time_point deadline, bool to_end = false,
                   bool telnet = false) {
  bool opened = false;
  bool refused_size = false;
  while (Clock::now() < deadline && (to_end || got.size() < want)) {
    pollfd fd{caller_fd, POLLIN, 0};
    if (poll(&fd, 1, 1) <= 0) continue;  // the descriptor blocks
    char buf[65536];
    const ssize_t n = read(caller_fd, buf, sizeof buf);
    if (n > 0) {
      got.append(buf, static_cast<size_t>(n));
      opened = true;
      // A telnet client that will not tell its window size says so at once,
      // so the door does not wait for it.
      if (telnet && !refused_size && got.find("\xFF\xFD\x1F") != std::string::npos) {
        refused_size = write(caller_fd, "\xFF\xFC\x1F", 3) == 3;
      }
    } else if (n < 0 && errno == EIO && opened && to_end) {
      return true;  // every descriptor of the program's side is closed
    } else if (n == 0 && to_end) {
      return true;  // a socket: the program closed its end
    }
  }
  return !to_end && got.size() >= want;
}

bool ReadBytes(DoorProcess& p, std::string& got, size_t want, Clock::time_point deadline, bool to_end = false) {
  return ReadBytesFrom(p.CallerFd(), got, want, deadline, to_end);
}

// The door on the line kind QS_LIMITS_LINE names; fd is the caller's side.
struct DoorOnLine {
  std::unique_ptr<DoorProcess> door;
  int fd = -1;
  int socket_end = -1;
  bool telnet = false;
  explicit DoorOnLine(DoorProcess::Options o) {
    const char* kind = std::getenv("QS_LIMITS_LINE");
    const std::string line = kind ? kind : "stdio";
    if (line == "socket") {
      int ends[2];
      if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) std::abort();
      o.line = "none";
      o.inherit_fds = {ends[1]};
      o.env["FOSSIL_COM1"] = "fd:" + std::to_string(ends[1]);
      door = std::make_unique<DoorProcess>(o);
      close(ends[1]);
      fd = socket_end = ends[0];
      telnet = true;
    } else {
      o.line = line;
      door = std::make_unique<DoorProcess>(o);
      fd = door->CallerFd();
    }
  }
  ~DoorOnLine() {
    if (socket_end >= 0) close(socket_end);
  }
};

DoorProcess::Options DoorIn(const fs::path& dir) {
  DoorProcess::Options o;
  if (const char* other = std::getenv("QS_LIMITS_DOOR")) o.binary = other;
  o.directory = dir;
  o.args = {"/1", "/38400", "Limits", "Caller"};
  return o;
}

DoorProcess::Options BaselineIn(const fs::path& dir, const std::string& name, std::vector<std::string> args = {}) {
  DoorProcess::Options o;
  o.binary = kBaselines / ("baseline_" + name);
  o.directory = dir;
  o.args = std::move(args);
  return o;
}

// ---- start ---------------------------------------------------------------------

// From the fork that starts the program (the caller's pty is ready by then)
// until want bytes have reached the caller.
double SpawnToBytes(const DoorProcess::Options& o, size_t want) {
  DoorProcess p(o);
  std::string got;
  if (!ReadBytes(p, got, want, p.ForkedAt() + 10s)) return -1;
  return Millis(Clock::now() - p.ForkedAt());
}

// The same for the door on the line kind the bench was asked for.
double DoorSpawnToBytes(const DoorProcess::Options& o, size_t want) {
  DoorOnLine d(o);
  std::string got;
  if (!ReadBytesFrom(d.fd, got, want, d.door->ForkedAt() + 10s, false, d.telnet)) return -1;
  return Millis(Clock::now() - d.door->ForkedAt());
}

void Start(const fs::path& root, int rounds) {
  const fs::path dir = root / "start";
  fs::create_directories(dir);
  WriteTestConfig(dir);
  std::vector<double> door, stat, dyn;
  for (int i = 0; i < rounds; ++i) {
    door.push_back(DoorSpawnToBytes(DoorIn(dir), 1));
    stat.push_back(SpawnToBytes(BaselineIn(dir, "first_byte_static"), 1));
    dyn.push_back(SpawnToBytes(BaselineIn(dir, "first_byte"), 1));
  }
  Row("exec to the first byte (ms, median)", Median(door), Median(stat), "ms");
  Row("  against the dynamic C program", Median(door), Median(dyn), "ms");
}

// ---- a big wall ----------------------------------------------------------------------

fs::path BigWall(const fs::path& root) {
  const fs::path dir = root / "wall";
  if (fs::exists(dir / "quipstak.dat")) return dir;
  fs::create_directories(dir);
  WriteTestConfig(dir, false, 10000);
  std::ofstream out(dir / "quipstak.dat", std::ios::binary);
  for (int i = 0; i < 10000; ++i) out << "Line " << i << ": the quick brown fox jumps over the lazy dog\r\n";
  return dir;
}

void Wall(const fs::path& root, int rounds) {
  const fs::path dir = BigWall(root);
  std::string question;
  {
    DoorOnLine d(DoorIn(dir));
    ReadBytesFrom(d.fd, question, ~size_t{0}, Clock::now() + 3s, false, d.telnet);
    if (question.find("Yes") == std::string::npos) {
      std::printf("wall: the door never asked its question\n");
      return;
    }
    d.door->Type("\r");
  }
  std::ofstream(dir / "question.bin", std::ios::binary) << question;
  std::vector<double> door, limit;
  for (int i = 0; i < rounds; ++i) {
    door.push_back(DoorSpawnToBytes(DoorIn(dir), question.size()));
    limit.push_back(SpawnToBytes(BaselineIn(dir, "send_file", {"question.bin"}), question.size()));
  }
  char what[96];
  std::snprintf(what, sizeof what, "exec to the question, 10,000 lines (%zu kB)", question.size() / 1000);
  Row(what, Median(door), Median(limit), "ms");
}

// ---- saving into it --------------------------------------------------------------

void Save(const fs::path& root, int rounds) {
  const fs::path dir = BigWall(root);
  const fs::path base_dir = root / "save";
  fs::create_directories(base_dir);
  fs::copy_file(dir / "quipstak.dat", base_dir / "quipstak.dat", fs::copy_options::overwrite_existing);
  std::vector<double> door, limit;
  for (int i = 0; i < rounds; ++i) {
    {
      DoorProcess p(DoorIn(dir));
      if (!p.WaitFor("Yes", 30s)) continue;
      p.ReadFor(100ms);
      p.Type("y");
      p.WaitFor("\xF9\xF9\xF9", 5s);
      p.Type("Saved by the limits bench");
      p.WaitFor("bench", 5s);
      p.ReadFor(100ms);
      std::string rest;
      const auto start = Clock::now();
      p.Type("\r");
      if (ReadBytes(p, rest, 0, start + 10s, true)) door.push_back(Millis(Clock::now() - start));
      p.Wait(5s);
    }
    {
      DoorProcess p(BaselineIn(base_dir, "save_wall", {"quipstak.dat", "Saved by the limits bench"}));
      std::string rest;
      if (ReadBytes(p, rest, 0, p.ForkedAt() + 10s, true)) limit.push_back(Millis(Clock::now() - p.ForkedAt()));
      p.Wait(5s);
    }
  }
  Row("Enter to exit, saving into 10,000 lines", Median(door), Median(limit), "ms");
}

// ---- many at once --------------------------------------------------------------------

struct Crowd {
  std::vector<std::unique_ptr<DoorProcess>> procs;
  std::vector<std::string> seen;
};

// Starts n programs, each in its own directory, and waits until each has
// said what marks it ready (nothing for the echo programs).
bool StartCrowd(Crowd& c, const fs::path& root, int n, bool doors, const std::string& ready) {
  for (int i = 0; i < n; ++i) {
    const fs::path dir = root / ((doors ? "door-" : "echo-") + std::to_string(i));
    fs::create_directories(dir);
    if (doors) WriteTestConfig(dir);
    c.procs.push_back(std::make_unique<DoorProcess>(doors ? DoorIn(dir) : BaselineIn(dir, "echo")));
    c.seen.emplace_back();
  }
  for (size_t i = 0; i < c.procs.size() && !ready.empty(); ++i) {
    if (!c.procs[i]->WaitFor(ready, 60s)) return false;
    c.procs[i]->ReadFor(5ms);
  }
  if (ready.empty()) usleep(200000);  // they open their side of the line
  return true;
}

// Share of one core that all of them use together over the seconds.
double CrowdCpu(Crowd& c, int seconds) {
  std::vector<long long> before;
  for (auto& p : c.procs) before.push_back(CpuNanos(p->Pid()));
  const auto start = Clock::now();
  sleep(static_cast<unsigned>(seconds));
  const double waited = std::chrono::duration<double>(Clock::now() - start).count();
  long long used = 0;
  for (size_t i = 0; i < c.procs.size(); ++i) used += CpuNanos(c.procs[i]->Pid()) - before[i];
  return 100.0 * static_cast<double>(used) / 1e9 / waited;
}

// The delay from a key to its echo on one program's line.
bool EchoDelay(DoorProcess& p, char key, std::vector<double>& ms) {
  const auto sent = Clock::now();
  p.Type(std::string(1, key));
  std::string echo;
  if (!ReadBytes(p, echo, 1, sent + 2s)) return false;
  ms.push_back(Millis(Clock::now() - sent));
  return true;
}

// One key to each door and to the echo program beside it, in turn, keys
// times: whatever else the machine does at that moment, both sides meet it.
void CrowdEcho(Crowd& doors, Crowd& echoes, int keys, std::vector<double>& door_ms, std::vector<double>& echo_ms) {
  for (int k = 0; k < keys; ++k) {
    const char key = static_cast<char>('a' + k % 26);
    for (size_t i = 0; i < doors.procs.size(); ++i) {
      EchoDelay(*doors.procs[i], key, door_ms);
      if (i < echoes.procs.size()) EchoDelay(*echoes.procs[i], key, echo_ms);
    }
  }
}

void EndCrowd(Crowd& c, bool doors) {
  for (auto& p : c.procs) doors ? p->Type("\r") : p->HangUp();
  for (auto& p : c.procs) p->Wait(10s);
  c.procs.clear();
}

void Load(const fs::path& root, const std::vector<int>& counts) {
  for (const int n : counts) {
    const int seconds = 10;
    const int keys = n >= 1000 ? 3 : n >= 100 ? 10 : 200;
    double door_cpu = 0, echo_cpu = 0;
    std::vector<double> door_echo, echo_echo;
    Crowd doors, echoes;
    if (!StartCrowd(doors, root, n, true, "Yes")) {
      std::printf("load: %d doors did not all reach the question\n", n);
      return;
    }
    door_cpu = CrowdCpu(doors, seconds);
    for (auto& p : doors.procs) p->Type("y");
    for (auto& p : doors.procs) {
      p->WaitFor("\xF9\xF9\xF9", 10s);
      p->ReadFor(5ms);
    }
    // The echo programs start once the doors wait in the field, so each
    // side's waiting CPU is its own.
    StartCrowd(echoes, root, n, false, "");
    echo_cpu = CrowdCpu(echoes, seconds);
    CrowdEcho(doors, echoes, keys, door_echo, echo_echo);
    EndCrowd(doors, true);
    EndCrowd(echoes, false);
    char what[96];
    std::snprintf(what, sizeof what, "%d waiting, CPU of all together (%% of a core)", n);
    Row(what, door_cpu, echo_cpu, "%");
    std::snprintf(what, sizeof what, "%d in the field, key to echo (ms, median)", n);
    Row(what, Median(door_echo), Median(echo_echo), "ms");
    std::snprintf(what, sizeof what, "%d in the field, key to echo (ms, p99)", n);
    Row(what, Percentile(door_echo, 0.99), Percentile(echo_echo, 0.99), "ms");
  }
}

// ---- one waiting door ----------------------------------------------------------------

void Wake(const fs::path& root) {
  const int seconds = 20;
  const fs::path dir = root / "wake";
  fs::create_directories(dir);
  WriteTestConfig(dir);
  DoorProcess door(DoorIn(dir));
  DoorProcess echo(BaselineIn(dir, "echo"));
  if (!door.WaitFor("Yes", 10s)) return;
  door.ReadFor(200ms);
  const long door_before = ContextSwitches(door.Pid());
  const long echo_before = ContextSwitches(echo.Pid());
  const auto start = Clock::now();
  sleep(seconds);
  const double waited = std::chrono::duration<double>(Clock::now() - start).count();
  const double door_rate = static_cast<double>(ContextSwitches(door.Pid()) - door_before) / waited;
  const double echo_rate = static_cast<double>(ContextSwitches(echo.Pid()) - echo_before) / waited;
  Row("wake-ups of a waiting headless door (a second)", door_rate, echo_rate, "/s");
  door.Type("\r");
  door.Wait(5s);
}

void Memory(const fs::path& root) {
  const int n = 100;
  std::vector<double> door_kb, echo_kb;
  {
    Crowd c;
    if (!StartCrowd(c, root, n, true, "Yes")) return;
    usleep(500000);
    for (auto& p : c.procs) door_kb.push_back(static_cast<double>(ProportionalKb(p->Pid())));
    EndCrowd(c, true);
  }
  {
    Crowd c;
    StartCrowd(c, root, n, false, "");
    for (auto& p : c.procs) echo_kb.push_back(static_cast<double>(ProportionalKb(p->Pid())));
    EndCrowd(c, false);
  }
  Row("proportional memory, each of 100 (kB, median)", Median(door_kb), Median(echo_kb), "kB");
}

std::vector<int> Counts() {
  std::vector<int> counts;
  const char* env = std::getenv("QS_LIMITS_DOORS");
  std::stringstream in(env ? env : "1,100,1000");
  for (std::string n; std::getline(in, n, ',');) counts.push_back(std::atoi(n.c_str()));
  return counts;
}

}  // namespace

int main(int argc, char** argv) {
  std::set<std::string> sections(argv + 1, argv + argc);
  const auto wanted = [&](const char* s) { return sections.empty() || sections.count(s) > 0; };
  const char* rounds_env = std::getenv("QS_LIMITS_ROUNDS");
  const int rounds = rounds_env ? std::atoi(rounds_env) : 0;
  // A thousand doors hold a thousand ptys and twice as many descriptors.
  rlimit files{};
  getrlimit(RLIMIT_NOFILE, &files);
  files.rlim_cur = files.rlim_max;
  setrlimit(RLIMIT_NOFILE, &files);

  const fs::path root = fs::temp_directory_path() / ("qs-limits-" + std::to_string(getpid()));
  fs::create_directories(root);
  if (wanted("start")) Start(root, rounds ? rounds : 100);
  if (wanted("wall")) Wall(root, rounds ? rounds : 15);
  if (wanted("save")) Save(root, rounds ? rounds : 15);
  if (wanted("wake")) Wake(root);
  if (wanted("memory")) Memory(root);
  if (wanted("load")) Load(root, Counts());
  std::error_code ec;
  fs::remove_all(root, ec);
  return 0;
}
