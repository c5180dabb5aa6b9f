// How long qsmon's list takes: every door is asked at once, so the list
// should take about one round trip however many doors there are, and no
// more than its deadline when one of them is stopped.
//
//   monitor_list_bench [runs=50]
//
// A server process stands in for the doors (one listening socket each,
// answering a console's Hello with the Welcome and an Info, as a door
// does); the list is asked `runs` times for 1, 16, 64 and 200 doors, then
// once more with a stopped door among 16 (its queue full). Reports the
// median and the 99th percentile in milliseconds.
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/figures.h"
#include "platform/sysop/monitor_client.h"
#include "platform/sysop/monitor_list.h"
#include "platform/sysop/monitor_protocol.h"

namespace pc = quipstack::pc;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;


int Listen(const fs::path& path, int backlog) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
  sockaddr_un addr{};
  pc::monitor::SocketAddress(path, addr);
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, backlog) != 0) std::exit(1);
  return fd;
}

// The doors: each connection gets the Welcome and an Info at its Hello.
[[noreturn]] void ServeDoors(std::vector<int> listeners) {
  std::string answer;
  pc::monitor::Append(answer, pc::monitor::Type::kWelcome, "\x01");
  pc::monitor::Append(answer, pc::monitor::Type::kInfo,
                      pc::monitor::EncodeInfo({{"node", "1"}, {"caller", "Ann Lee"}, {"speed", "38400"},
                                               {"left", "59:00 left"}, {"activity", "waiting"}}));
  std::vector<pollfd> fds;
  for (const int l : listeners) fds.push_back({l, POLLIN, 0});
  const size_t listening = fds.size();
  for (;;) {
    if (poll(fds.data(), fds.size(), -1) < 0) continue;
    for (size_t i = 0; i < fds.size(); ++i) {
      if (!fds[i].revents) continue;
      if (i < listening) {
        for (int c; (c = accept4(fds[i].fd, nullptr, nullptr, SOCK_NONBLOCK)) >= 0;) fds.push_back({c, POLLIN, 0});
        continue;
      }
      char buf[64];
      if (recv(fds[i].fd, buf, sizeof buf, 0) > 0) (void)!send(fds[i].fd, answer.data(), answer.size(), MSG_NOSIGNAL);
      close(fds[i].fd);
      fds[i].fd = -1;
    }
    std::erase_if(fds, [](const pollfd& p) { return p.fd < 0; });
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 50;
  char name[] = "/tmp/qsb-XXXXXX";
  if (!mkdtemp(name)) return 1;
  const fs::path dir = fs::path(name) / "m";
  fs::create_directory(dir);
  fs::permissions(dir, fs::perms(0700));
  const pc::monitor::TrustedDir trusted{dir.string(), static_cast<unsigned>(geteuid())};
  std::printf("%-34s %10s %10s\n", "doors", "median ms", "p99 ms");
  int made = 0;
  std::vector<pid_t> servers;
  for (const int doors : {1, 16, 64, 200}) {
    std::vector<int> listeners;
    for (; made < doors; ++made) listeners.push_back(Listen(dir / ("node" + std::to_string(made + 1) + ".sock"), 64));
    const pid_t server = fork();
    if (server == 0) ServeDoors(listeners);
    for (const int l : listeners) close(l);
    servers.push_back(server);
    std::vector<double> ms;
    for (int run = 0; run < runs; ++run) {
      const auto start = Clock::now();
      const auto listed = pc::monitor::AskDoors(trusted, 2000);
      ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
      if (static_cast<int>(std::count_if(listed.begin(), listed.end(), [](const auto& d) { return d.answered; })) !=
          doors) {
        std::fprintf(stderr, "only some doors answered\n");
      }
    }
    std::printf("%-34s %10.2f %10.2f\n", (std::to_string(doors) + " answering").c_str(), Percentile(ms, 0.5),
                Percentile(ms, 0.99));
  }
  // A stopped door among them: a listener nobody serves, its queue full.
  const int stopped = Listen(dir / "node999.sock", 0);
  pc::monitor::Client queued[2];
  for (auto& q : queued) q.Connect(dir / "node999.sock");
  const auto start = Clock::now();
  pc::monitor::AskDoors(trusted, 2000);
  const double took = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  std::printf("%-34s %10.2f %10s\n", "200 answering and 1 stopped", took, "-");
  close(stopped);
  for (const pid_t s : servers) {
    kill(s, SIGKILL);
    waitpid(s, nullptr, 0);
  }
  fs::remove_all(name);
  return 0;
}
