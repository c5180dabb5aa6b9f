// A caller who hangs up ends the call at once on every kind of line: the
// PC waiting for a key wakes for the end of the line as it wakes for a key,
// and the polls the door makes on its way out do not sleep until the next
// whole second. The PC runs in a child of its own, headless, as a door on
// the line does.
#include <fcntl.h>
#include <poll.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>

#include "platform/line/carrier_watch.h"
#include "platform/machine/real_pc.h"
#include "platform/pc.h"

namespace {

using namespace std::chrono_literals;

// The child's one-letter reports, read by the test.
char ReadReport(int fd, int timeout_ms) {
  pollfd p{fd, POLLIN, 0};
  char c = '?';
  if (poll(&p, 1, timeout_ms) <= 0 || read(fd, &c, 1) != 1) return '?';
  return c;
}

void Report(int fd, char c) { (void)!write(fd, &c, 1); }

pc::Registers Call(uint8_t vector, uint8_t ah) {
  pc::Registers r;
  r.SetAH(ah);
  r.dx = 0;
  pc::Intr(vector, r);
  return r;
}

// Waits for a key as the door does (a keyboard poll, then the line's
// status) until the carrier is gone, then polls the keyboard twice more as
// the door does on its way out. Reports 'R' once waiting, then 'S' when
// those polls came back within the tick the loss was seen in, 'L' when they
// slept past it.
[[noreturn]] void WaitForKeyThenLeave(const std::string& setting, int report) {
  setenv("FOSSIL_COM1", setting.c_str(), 1);
  setenv("QS_MONITOR_DIR", "off", 1);
  static pc::RealPC machine;
  pc::SetMachine(&machine);
  if (Call(0x14, 0x04).ax != 0x1954) _exit(2);
  Report(report, 'R');
  while (Call(0x14, 0x03).AL() & 0x80) Call(0x16, 0x01);
  const uint16_t seen = pc::PeekBiosWord(pc::kBiosTicksLow);
  Call(0x16, 0x01);
  Call(0x16, 0x01);
  Report(report, pc::PeekBiosWord(pc::kBiosTicksLow) == seen ? 'S' : 'L');
  _exit(0);
}

struct Line {
  std::string setting;            // FOSSIL_COM1 in the child
  std::function<void()> in_child;  // puts the line in place after the fork
  std::function<void(pid_t)> hang_up;
};

// One call: 'S' when the door left without a sleep after the hang-up.
char OneCall(const std::function<Line()>& make) {
  Line line = make();
  int report[2];
  if (pipe(report) != 0) return '?';
  const pid_t pid = fork();
  if (pid == 0) {
    close(report[0]);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    if (line.in_child) line.in_child();
    WaitForKeyThenLeave(line.setting, report[1]);
  }
  close(report[1]);
  char got = ReadReport(report[0], 5000);
  if (got == 'R') {
    usleep(300000);  // the door is asleep, waiting for the next second
    line.hang_up(pid);
    got = ReadReport(report[0], 5000);
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  close(report[0]);
  return got;
}

TEST(HangUpTest, ALostLineEndsTheWaitWithoutSleepingToTheNextSecond) {
  struct Case {
    const char* what;
    std::function<Line()> make;
  };
  const Case cases[] = {
      {"a tty whose other side closes",
       [] {
         const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
         grantpt(master);
         unlockpt(master);
         return Line{ptsname(master), [master] { close(master); }, [master](pid_t) { close(master); }};
       }},
      {"stdio on a socket whose caller goes",
       [] {
         int pair[2];
         socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair);
         return Line{"stdio",
                     [pair] {
                       dup2(pair[1], 0);
                       dup2(pair[1], 1);
                       close(pair[0]);
                     },
                     [pair](pid_t) {
                       close(pair[0]);
                       close(pair[1]);
                     }};
       }},
      {"an inherited socket whose caller goes",
       [] {
         int pair[2];
         socketpair(AF_UNIX, SOCK_STREAM, 0, pair);
         return Line{"fd:" + std::to_string(pair[1]) + ",raw", [pair] { close(pair[0]); },
                     [pair](pid_t) {
                       close(pair[0]);
                       close(pair[1]);
                     }};
       }},
      {"SIGHUP from the BBS",
       [] {
         int pair[2];
         socketpair(AF_UNIX, SOCK_STREAM, 0, pair);
         return Line{"fd:" + std::to_string(pair[1]) + ",raw", [pair] { close(pair[0]); },
                     [pair](pid_t pid) {
                       kill(pid, SIGHUP);
                       close(pair[0]);
                       close(pair[1]);
                     }};
       }},
  };
  for (const Case& c : cases) {
    // A busy machine may put the child off the CPU across a tick now and
    // then; a sleep to the next second crosses one every time.
    char got = '?';
    for (int attempt = 0; attempt < 3 && got != 'S'; ++attempt) got = OneCall(c.make);
    EXPECT_EQ(got, 'S') << c.what << " (L: the door slept after the hang-up; ?: no report)";
  }
}

// A pty has no modem lines to wait on: the watch of its DCD ends at once,
// says so once, and then leaves the door's waits alone instead of waking
// every one of them.
TEST(HangUpTest, ACarrierWatchOnADeviceWithoutModemLinesWakesOnceThenNoMore) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0);
  grantpt(master);
  unlockpt(master);
  const int slave = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(slave, 0);
  {
    pc::CarrierWatch watch;
    ASSERT_TRUE(watch.Start(slave));
    ASSERT_GE(watch.WakeFd(), 0);
    pollfd p{watch.WakeFd(), POLLIN, 0};
    for (int i = 0; i < 10 && watch.WakeFd() >= 0; ++i) {
      p.fd = watch.WakeFd();
      ASSERT_EQ(poll(&p, 1, 5000), 1);
      watch.Drain();
    }
    EXPECT_EQ(watch.WakeFd(), -1);
  }
  close(slave);
  close(master);
}

}  // namespace
