// The status and send calls the door makes for every byte are answered by
// the real PC's fast layer while the line allows it. Its answers must be
// the driver's: every byte reaches the caller as it was sent, a key the
// caller types shows as data waiting in the middle of a run of sends, and
// once the door has read it no status says so any more. The PC runs in a
// child of its own, headless, on a socket, as a door handed one does.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "platform/machine/real_pc.h"
#include "platform/pc.h"

namespace {

using Clock = std::chrono::steady_clock;

pc::Registers Call(uint8_t ah, uint8_t al = 0) {
  pc::Registers r;
  r.SetAH(ah);
  r.SetAL(al);
  r.dx = 0;
  pc::Intr(0x14, r);
  return r;
}

uint8_t NthByte(int i) { return static_cast<uint8_t>(i * 7 + 3); }

// One byte the way the library sends it: the status, then the send while
// there is a carrier. Returns the status.
pc::Registers SendLikeTheDoor(int i) {
  const pc::Registers status = Call(0x03);
  if (status.AL() & 0x80) Call(0x01, NthByte(i));
  return status;
}

// The child's reports: 'H' after the first run of sends; then, once told
// to go on, 'D' when a status showed the caller's key, 'K' when the key
// read was the one typed, 'C' when no status after that showed data
// waiting; any other letter names the first thing that went wrong.
[[noreturn]] void Door(int line, int report, int go, int first, int last) {
  const auto say = [report](char c) { (void)!write(report, &c, 1); };
  setenv("FOSSIL_COM1", ("fd:" + std::to_string(line) + ",raw").c_str(), 1);
  setenv("QS_MONITOR_DIR", "off", 1);
  static pc::RealPC machine;
  pc::SetMachine(&machine);
  if (Call(0x04).ax != 0x1954) _exit(2);
  int sent = 0;
  for (; sent < first; ++sent) {
    if (!(SendLikeTheDoor(sent).AL() & 0x80)) say('x'), _exit(1);
  }
  say('H');
  char c;
  if (read(go, &c, 1) != 1) _exit(1);
  // The key is on the line now: a status in the run of sends shows it.
  bool waiting = false;
  const auto give_up = Clock::now() + std::chrono::seconds(5);
  while (!waiting && Clock::now() < give_up) {
    const pc::Registers status = SendLikeTheDoor(sent++);
    waiting = (status.AH() & 0x01) != 0;
  }
  say(waiting ? 'D' : 'n');
  const pc::Registers key = Call(0x02);
  say(key.AL() == 'k' ? 'K' : 'w');
  bool stale = false;
  for (const int end = sent + last; sent < end; ++sent) {
    if (SendLikeTheDoor(sent).AH() & 0x01) stale = true;
  }
  say(stale ? 's' : 'C');
  Call(0x08);  // out with the rest
  Call(0x05);
  (void)!write(report, &sent, sizeof sent);
  _exit(0);
}

TEST(FastLineTest, TheFastAnswersAreTheDriversOnARunOfSends) {
  constexpr int kFirst = 3000;
  constexpr int kLast = 3000;  // after the key is read
  int pair[2], report[2], go[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  ASSERT_EQ(pipe2(report, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(go, O_CLOEXEC), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    const int line = dup(pair[1]);  // without close-on-exec, as a BBS hands it
    Door(line, report[1], go[0], kFirst, kLast);
  }
  close(pair[1]);
  close(report[1]);
  close(go[0]);

  std::string caller_got, reports;
  int door_sent = -1;
  bool typed = false;
  const auto give_up = Clock::now() + std::chrono::seconds(20);
  while (Clock::now() < give_up) {
    // Once the door has said how many it sent, only its bytes are awaited.
    pollfd fds[2] = {{pair[0], POLLIN, 0}, {door_sent < 0 ? report[0] : -1, POLLIN, 0}};
    if (poll(fds, 2, 100) < 0) break;
    if (fds[0].revents & POLLIN) {
      char buf[4096];
      const ssize_t n = read(pair[0], buf, sizeof buf);
      if (n > 0) caller_got.append(buf, static_cast<size_t>(n));
    }
    if (fds[1].revents & (POLLIN | POLLHUP)) {
      char c;
      if (reports.size() < 4) {
        if (read(report[0], &c, 1) != 1) break;
        reports += c;
      } else if (read(report[0], &door_sent, sizeof door_sent) != sizeof door_sent) {
        break;
      }
    }
    if (!typed && reports == "H") {
      ASSERT_EQ(write(pair[0], "k", 1), 1);
      ASSERT_EQ(write(go[1], "g", 1), 1);
      typed = true;
    }
    if (door_sent >= 0 && caller_got.size() >= static_cast<size_t>(door_sent)) break;
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);

  EXPECT_EQ(reports, "HDKC") << "H sent, D key seen, K key read, C no stale data waiting";
  ASSERT_GE(door_sent, kFirst + kLast);
  ASSERT_EQ(caller_got.size(), static_cast<size_t>(door_sent));
  for (int i = 0; i < door_sent; ++i) {
    ASSERT_EQ(static_cast<uint8_t>(caller_got[static_cast<size_t>(i)]), NthByte(i)) << "byte " << i;
  }
  close(pair[0]);
  close(report[0]);
  close(go[1]);
}

}  // namespace
