// The virtual FOSSIL driver against real lines: a pty, pipes on standard
// input and output, a socket pair, a real telnet client, a dead port, and the
// signals that end a call.
#include "platform/line/fossil_driver.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "platform/line/line_signals.h"
#include "platform/line/posix/poll_unless_hung_up.h"
#include "platform/line/serial_line.h"
#include "tests/support/loopback.h"

namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using pc::FossilDriver;
using pc::Registers;

Registers Call(FossilDriver& d, uint8_t ah, uint8_t al = 0, uint16_t port = 0) {
  Registers r;
  r.SetAH(ah);
  r.SetAL(al);
  r.dx = port;
  d.Service(r);
  return r;
}

bool Carrier(FossilDriver& d) { return Call(d, 0x03).AL() & 0x80; }
bool DataReady(FossilDriver& d) { return Call(d, 0x03).AH() & 0x01; }

void Send(FossilDriver& d, const std::string& bytes) {
  for (unsigned char b : bytes) {
    Call(d, 0x03);  // as the library does before every byte
    Call(d, 0x01, b);
  }
}

// Receives what the caller sent, as GetKey does: status, then receive.
std::string ReceiveFor(FossilDriver& d, std::chrono::milliseconds timeout, size_t want = SIZE_MAX) {
  std::string got;
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (got.size() < want && std::chrono::steady_clock::now() < end) {
    if (DataReady(d)) {
      got += static_cast<char>(Call(d, 0x02).AL());
    } else {
      std::this_thread::sleep_for(1ms);
    }
  }
  return got;
}

// Reads what arrives on fd until it holds `want` or the time is up.
std::string ReadUntil(int fd, const std::string& want, std::chrono::milliseconds timeout) {
  std::string got;
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (got.find(want) == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    char buf[4096];
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
  }
  return got;
}

bool WaitForCarrierLoss(FossilDriver& d, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (Carrier(d)) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

struct Pty {
  int master = -1;
  std::string slave;
  Pty() {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    grantpt(master);
    unlockpt(master);
    slave = ptsname(master);
  }
  ~Pty() {
    if (master >= 0) close(master);
  }
};

// What the driver offers a telnet caller first: echo, suppress go-ahead and
// binary from us; suppress go-ahead, binary and the window size (NAWS) from
// the caller.
const std::string kTelnetOffer = "\xFF\xFB\x01\xFF\xFB\x03\xFF\xFB\x00\xFF\xFD\x03\xFF\xFD\x00\xFF\xFD\x1F"s;

class FossilDriverTest : public ::testing::Test {
 protected:
  void TearDown() override {
    unsetenv("FOSSIL_COM1");
    unsetenv("FOSSIL_TERMINAL");
  }
};

TEST_F(FossilDriverTest, PtyCarriesBytesBothWaysInRawModeAndLosesCarrierWhenTheMasterCloses) {
  Pty pty;
  setenv("FOSSIL_COM1", pty.slave.c_str(), 1);
  FossilDriver d;
  ASSERT_EQ(Call(d, 0x04).ax, 0x1954);
  EXPECT_TRUE(Carrier(d));

  // Raw 8-bit: no echo, no CR/LF translation, 0xFF and control bytes intact.
  const std::string out = "Hi\r\n\xFF\x03\x7F\x80";
  Send(d, out);
  Call(d, 0x08);
  EXPECT_EQ(ReadUntil(pty.master, out, 2s), out);

  const std::string in = "ab\r\n\x03\xFF";
  ASSERT_EQ(write(pty.master, in.data(), in.size()), static_cast<ssize_t>(in.size()));
  EXPECT_EQ(ReceiveFor(d, 2s, in.size()), in);

  // Purge throws away what was typed and not read.
  ASSERT_EQ(write(pty.master, "zzz", 3), 3);
  std::this_thread::sleep_for(20ms);
  Call(d, 0x0A);
  EXPECT_FALSE(DataReady(d));

  // 4 KB leave in one or two writes, not one per byte.
  const uint64_t before = d.WriteCalls();
  Send(d, std::string(4096, 'x'));
  Call(d, 0x08);
  EXPECT_LE(d.WriteCalls() - before, 2u);
  EXPECT_EQ(ReadUntil(pty.master, std::string(4096, 'x'), 2s).size(), 4096u);

  // A second init (after a shell) keeps the open line.
  EXPECT_EQ(Call(d, 0x04).ax, 0x1954);
  Send(d, "again");
  Call(d, 0x08);
  EXPECT_EQ(ReadUntil(pty.master, "again", 2s), "again");

  close(pty.master);
  pty.master = -1;
  EXPECT_TRUE(WaitForCarrierLoss(d, 2s));
  // Sending after the loss neither blocks nor brings the carrier back.
  Send(d, "gone");
  Call(d, 0x08);
  EXPECT_FALSE(Carrier(d));
}

TEST_F(FossilDriverTest, PtyIsPutBackAsItWasAtShutdown) {
  Pty pty;
  const int keep = open(pty.slave.c_str(), O_RDWR | O_NOCTTY);
  termios before{};
  ASSERT_EQ(tcgetattr(keep, &before), 0);
  setenv("FOSSIL_COM1", pty.slave.c_str(), 1);
  {
    FossilDriver d;
    ASSERT_EQ(Call(d, 0x04).ax, 0x1954);
    termios raw{};
    tcgetattr(keep, &raw);
    EXPECT_FALSE(raw.c_lflag & ICANON);
    d.Shutdown();
  }
  termios after{};
  tcgetattr(keep, &after);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  close(keep);
}

// A child whose standard input and output are pipes echoes what it gets until
// the other side closes, then exits with the number of bytes it echoed.
TEST_F(FossilDriverTest, StdioOverPipesEchoesAndEndsOnEndOfFile) {
  int to_child[2], from_child[2];
  ASSERT_EQ(pipe(to_child), 0);
  ASSERT_EQ(pipe(from_child), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    dup2(to_child[0], 0);
    dup2(from_child[1], 1);
    close(to_child[1]);
    close(from_child[0]);
    setenv("FOSSIL_COM1", "stdio", 1);
    FossilDriver d;
    if (Call(d, 0x04).ax != 0x1954) _exit(200);
    int echoed = 0;
    const auto end = std::chrono::steady_clock::now() + 5s;
    while (Carrier(d) && std::chrono::steady_clock::now() < end) {
      if (DataReady(d)) {
        Send(d, std::string(1, static_cast<char>(Call(d, 0x02).AL())));
        ++echoed;
      } else {
        d.Flush();
        std::this_thread::sleep_for(1ms);
      }
    }
    d.Shutdown();
    _exit(Carrier(d) ? 201 : echoed);
  }
  close(to_child[0]);
  close(from_child[1]);
  const std::string text = "pipes\xFF\r";
  ASSERT_EQ(write(to_child[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
  EXPECT_EQ(ReadUntil(from_child[0], text, 3s), text);  // no telnet doubling on pipes
  close(to_child[1]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), static_cast<int>(text.size()));
  close(from_child[0]);
}

class TelnetOverSocketTest : public FossilDriverTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds_), 0);
    setenv("FOSSIL_COM1", ("fd:" + std::to_string(fds_[0])).c_str(), 1);
  }
  void TearDown() override {
    close(fds_[0]);
    if (fds_[1] >= 0) close(fds_[1]);
    FossilDriverTest::TearDown();
  }
  std::string Drain() { return ReadUntil(fds_[1], "\x01\x02never", 50ms); }
  int fds_[2] = {-1, -1};
};

TEST_F(TelnetOverSocketTest, OffersItsOptionsAndDoublesIacOnOutput) {
  FossilDriver d;
  ASSERT_EQ(Call(d, 0x04).ax, 0x1954);
  Call(d, 0x08);
  EXPECT_EQ(Drain(), kTelnetOffer);
  Send(d, "a\xFF" "b");
  Call(d, 0x08);
  EXPECT_EQ(Drain(), "a\xFF\xFF" "b");
}

// Screens far larger than the driver's buffer: full buffers are written while
// the door goes on, so their bytes must still arrive whole and in order with
// the short flushes between them, IAC doubled on telnet.
TEST_F(TelnetOverSocketTest, ABurstOfManyBuffersArrivesWholeAndInOrder) {
  FossilDriver d;
  ASSERT_EQ(Call(d, 0x04).ax, 0x1954);
  Call(d, 0x08);
  ASSERT_EQ(Drain(), kTelnetOffer);
  std::string sent, expected;
  for (int i = 0; i < 1000000; ++i) {
    const char b = static_cast<char>((i * 7) % 256);
    sent += b;
    expected += b;
    if (b == '\xFF') expected += b;
  }
  std::string got;
  // The caller starts reading late, so full buffers wait for the line.
  std::thread caller([&] {
    std::this_thread::sleep_for(100ms);
    got = ReadUntil(fds_[1], expected + "end", 20s);
  });
  for (size_t at = 0; at < sent.size(); at += 70001) {
    Send(d, sent.substr(at, 70001));
    Call(d, 0x05);  // a short flush between full buffers
  }
  Send(d, "end");
  Call(d, 0x08);
  caller.join();
  EXPECT_TRUE(got == expected + "end") << "got " << got.size() << " bytes of " << expected.size() + 3;
  EXPECT_TRUE(Carrier(d));
}

TEST_F(FossilDriverTest, ACallerWhoHangsUpInTheMiddleOfABurstIsLostWithoutAHang) {
  Pty pty;
  setenv("FOSSIL_COM1", pty.slave.c_str(), 1);
  FossilDriver d;
  ASSERT_EQ(Call(d, 0x04).ax, 0x1954);
  std::thread caller([&] {
    ReadUntil(pty.master, std::string(40000, 'z'), 5s);
    close(pty.master);
    pty.master = -1;
  });
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 50 && Carrier(d); ++i) Send(d, std::string(20000, 'z'));
  Call(d, 0x08);
  caller.join();
  EXPECT_TRUE(WaitForCarrierLoss(d, 2s));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
}

TEST_F(TelnetOverSocketTest, StripsAndAnswersNegotiationsAndFoldsTheCallersEnter) {
  struct Case {
    const char* name;
    std::string from_caller;
    std::string door_gets;
    std::string reply;
  };
  const std::vector<Case> cases = {
      {"plain bytes", "abc", "abc", ""},
      {"agreements to our offers need no answer", "\xFF\xFD\x01\xFF\xFD\x03\xFF\xFB\x03\xFF\xFB\x00x"s, "x", ""},
      {"unknown options are refused", "\xFF\xFB\x18\xFF\xFD\x1F" "y", "y", "\xFF\xFE\x18\xFF\xFC\x1F"},
      {"the caller may not echo", "\xFF\xFB\x01", "", "\xFF\xFE\x01"},
      {"subnegotiation is skipped whole", "p\xFF\xFA\x18\x01\xFF\xFF\x02\xFF\xF0q", "pq", ""},
      {"IAC IAC is one 0xFF", "\xFF\xFFz", "\xFFz", ""},
      {"other commands vanish", "\xFF\xF1\xFF\xF9k", "k", ""},
      {"CR NUL and CR LF become CR", "a\r\0b\r\nc\rd"s, "a\rb\rc\rd", ""},
      {"a lone LF stays", "\n", "\n", ""},
      {"a refused option asked off is confirmed", "\xFF\xFE\x01", "", "\xFF\xFC\x01"},
      {"off again: no answer to an option already off", "\xFF\xFE\x01\xFF\xFC\x18", "", ""},
  };
  FossilDriver d;
  ASSERT_EQ(Call(d, 0x04).ax, 0x1954);
  Call(d, 0x08);
  Drain();
  for (const auto& c : cases) {
    // Byte by byte as well as whole: the parser keeps its state across reads.
    for (bool split : {false, true}) {
      if (split) {
        for (char b : c.from_caller) {
          ASSERT_EQ(write(fds_[1], &b, 1), 1);
          std::this_thread::sleep_for(2ms);
          Call(d, 0x03);
        }
      } else {
        ASSERT_EQ(write(fds_[1], c.from_caller.data(), c.from_caller.size()),
                  static_cast<ssize_t>(c.from_caller.size()));
      }
      EXPECT_EQ(ReceiveFor(d, 100ms), c.door_gets) << c.name << (split ? " (split)" : "");
      Call(d, 0x08);
      const std::string reply = Drain();
      // Every answer is given once: asked again, an option already refused
      // or already off is not answered again.
      EXPECT_EQ(reply, split ? "" : c.reply) << c.name << (split ? " (split)" : "");
    }
  }
  close(fds_[1]);
  fds_[1] = -1;
  EXPECT_TRUE(WaitForCarrierLoss(d, 2s));
}

TEST_F(TelnetOverSocketTest, AUtf8TerminalGetsGlyphsAndItsUtf8ArrivesAsCodePage437) {
  setenv("FOSSIL_TERMINAL", "utf8", 1);
  FossilDriver d;
  ASSERT_EQ(Call(d, 0x04).ax, 0x1954);
  Call(d, 0x08);
  Drain();
  Send(d, "\xC9\xCD\xBB\xFF\x1b[2J");
  Call(d, 0x08);
  // Light grey on black before the first byte, whatever the terminal's own colours.
  EXPECT_EQ(Drain(), "\x1b[0;37;40m╔═╗\u00A0\x1b[2J\x1b[H");
  // é, an arrow key, and a 255 (IAC IAC), which is no UTF-8.
  const std::string typed = "\xC3\xA9\x1b[A\xFF\xFFx";
  ASSERT_EQ(write(fds_[1], typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
  EXPECT_EQ(ReceiveFor(d, 300ms), "\x82\x1b[Ax");
}

// Service 81h: the size a telnet client reports for its window; a client
// that refuses to tell leaves it unknown.
TEST_F(TelnetOverSocketTest, TheCallersTerminalSizeIsTheWindowTheClientReports) {
  struct Case {
    const char* name;
    std::string client_says;
    uint16_t columns, rows;
    bool narrow_logged;
  };
  const std::vector<Case> cases = {
      {"80 by 40", "\xFF\xFB\x1F\xFF\xFA\x1F\x00\x50\x00\x28\xFF\xF0"s, 80, 40, false},
      {"refused", "\xFF\xFC\x1F"s, 0, 0, false},
      {"narrow", "\xFF\xFB\x1F\xFF\xFA\x1F\x00\x3C\x00\x18\xFF\xF0"s, 60, 24, true},
  };
  for (const Case& c : cases) {
    close(fds_[0]);
    close(fds_[1]);
    SetUp();
    FossilDriver d;
    ASSERT_EQ(Call(d, 0x04).ax, 0x1954);
    ASSERT_EQ(write(fds_[1], c.client_says.data(), c.client_says.size()),
              static_cast<ssize_t>(c.client_says.size()));
    testing::internal::CaptureStderr();
    Registers r;
    r.SetAH(0x81);
    d.Service(r);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(r.cx, c.columns) << c.name;
    EXPECT_EQ(r.dx, c.rows) << c.name;
    EXPECT_EQ(said.find("60 columns wide") != std::string::npos, c.narrow_logged) << c.name << ": " << said;
  }
}

// FOSSIL_TERMINAL=auto asks the terminal at the port's opening. The caller
// here answers as a UTF-8 terminal, as a code page 437 one, or not at all,
// and types a key in the middle of its answer.
TEST_F(TelnetOverSocketTest, AutoAsksTheTerminalAndKeepsWhatTheCallerTyped) {
  struct Case {
    const char* name;
    std::string moved_to;  // the second report; empty: no answer
    std::string door_sends, caller_sees;
    uint16_t columns, rows;
  };
  const std::vector<Case> cases = {
      {"UTF-8", "\x1b[3;8R", "\xB0", "\x1b[0;37;40m░", 100, 40},
      {"code page 437", "\x1b[3;10R", "\xB0", "\xB0", 0, 0},
      {"silent", "", "\xB0", "\xB0", 0, 0},
  };
  setenv("FOSSIL_TERMINAL", "auto", 1);
  for (const Case& c : cases) {
    close(fds_[0]);
    close(fds_[1]);
    SetUp();
    const int caller = fds_[1];
    std::string asked;
    std::thread terminal([&] {
      asked = ReadUntil(caller, "\x1b[6n\xE2\x94\x80\x1b[6n", 2s);
      if (c.moved_to.empty()) return;
      const std::string first = "k\x1b[3;7R" + c.moved_to;
      write(caller, first.data(), first.size());
      if (c.columns == 0) return;  // a BBS terminal is not asked its size
      asked += ReadUntil(caller, "\x1b[999;999H\x1b[6n", 2s);
      write(caller, "\x1b[40;100R", 9);
    });
    FossilDriver d;
    testing::internal::CaptureStderr();
    ASSERT_EQ(Call(d, 0x04).ax, 0x1954) << c.name;
    const std::string said = testing::internal::GetCapturedStderr();
    terminal.join();
    EXPECT_NE(asked.find("\x1b[6n\xE2\x94\x80\x1b[6n"), std::string::npos) << c.name;
    EXPECT_NE(said.find(c.columns ? "UTF-8" : "BBS terminal"), std::string::npos) << c.name << ": " << said;
    Send(d, c.door_sends);
    Call(d, 0x08);
    const std::string after = Drain();
    // The glyph is erased where it was drawn, then the door's bytes follow.
    const std::string cleanup = c.moved_to.empty() ? "\r\x1b[K" : "\x1b[3;7H\x1b[K";
    EXPECT_NE(after.find(cleanup + c.caller_sees), std::string::npos) << c.name;
    EXPECT_EQ(ReceiveFor(d, 100ms), c.moved_to.empty() ? "" : "k") << c.name;
    Registers r;
    r.SetAH(0x81);
    write(caller, "\xFF\xFC\x1F", 3);  // no window size from telnet: the probe's counts
    d.Service(r);
    EXPECT_EQ(r.cx, c.columns) << c.name;
    EXPECT_EQ(r.dx, c.rows) << c.name;
  }
}

// Names port COM1's line as a DOOR32.SYS hands it over (service 80h).
void NameHandedLine(FossilDriver& d, uint8_t comm_type, int fd) {
  Registers r;
  r.SetAH(0x80);
  r.SetAL(comm_type);
  r.bx = static_cast<uint16_t>(static_cast<uint32_t>(fd) >> 16);
  r.cx = static_cast<uint16_t>(fd & 0xFFFF);
  d.Service(r);
}

// The socket a drop file names is the caller's telnet line; a setting the
// sysop gave the port wins over it.
TEST_F(FossilDriverTest, AHandedSocketIsTheTelnetLineUnlessThePortHasASetting) {
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  {
    unsetenv("FOSSIL_COM1");
    FossilDriver d;
    NameHandedLine(d, 2, fds[0]);
    ASSERT_EQ(Call(d, 0x04).ax, 0x1954);
    Send(d, "a\xFF" "b");
    Call(d, 0x08);
    EXPECT_EQ(ReadUntil(fds[1], "a\xFF\xFF" "b", 2s), kTelnetOffer + "a\xFF\xFF" "b");
    ASSERT_EQ(write(fds[1], "x\r\n", 3), 3);
    EXPECT_EQ(ReceiveFor(d, 2s, 2), "x\r");
    d.Shutdown();
  }
  {
    Pty pty;
    setenv("FOSSIL_COM1", pty.slave.c_str(), 1);
    FossilDriver d;
    NameHandedLine(d, 2, fds[0]);
    ASSERT_EQ(Call(d, 0x04).ax, 0x1954);
    Send(d, "via pty");
    Call(d, 0x08);
    EXPECT_EQ(ReadUntil(pty.master, "via pty", 2s), "via pty");
    EXPECT_EQ(ReadUntil(fds[1], "never", 100ms), "");
  }
  close(fds[0]);
  close(fds[1]);
}

// Comm type 1: the inherited descriptor is the caller's serial tty, put in
// raw mode; anything else under that type is a dead line.
TEST_F(FossilDriverTest, AHandedSerialHandleMustBeATty) {
  unsetenv("FOSSIL_COM1");
  Pty pty;
  const int tty = open(pty.slave.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(tty, 0);
  {
    FossilDriver d;
    NameHandedLine(d, 1, tty);
    ASSERT_EQ(Call(d, 0x04).ax, 0x1954);
    termios t{};
    ASSERT_EQ(tcgetattr(tty, &t), 0);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO), 0u);
    Send(d, "\xFF\n");
    Call(d, 0x08);
    EXPECT_EQ(ReadUntil(pty.master, "\xFF\n", 2s), "\xFF\n");  // no telnet, no CR added
  }
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  FossilDriver d;
  NameHandedLine(d, 1, fds[0]);
  EXPECT_NE(Call(d, 0x04).ax, 0x1954);
  EXPECT_FALSE(Carrier(d));
  close(fds[0]);
  close(fds[1]);
  close(tty);
}

// The door connects to the port the BBS opened and passes bytes as they
// are; ",telnet" and ",raw" choose the framing on connect: and fd:.
TEST_F(FossilDriverTest, ConnectAndTheFramingSuffixesChooseRawBytesOrTelnet) {
  struct Case {
    const char* setting;  // %d: the port, or the inherited descriptor
    bool telnet;
  };
  const std::vector<Case> cases = {
      {"connect:%d", false},
      {"connect:127.0.0.1:%d", false},
      {"connect:%d,telnet", true},
      {"fd:%d,raw", false},
      {"fd:%d,telnet", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    const bool connects = std::string(c.setting).rfind("connect:", 0) == 0;
    const int port = FreePort();
    const int listener = ListenOnLoopback(port);
    ASSERT_GE(listener, 0);
    int door_side = -1;
    if (!connects) {
      door_side = ConnectTo(port);
      ASSERT_GE(door_side, 0);
    }
    char setting[64];
    std::snprintf(setting, sizeof setting, c.setting, connects ? port : door_side);
    setenv("FOSSIL_COM1", setting, 1);
    FossilDriver d;
    ASSERT_EQ(Call(d, 0x04).ax, 0x1954);
    const int bbs = accept(listener, nullptr, nullptr);
    ASSERT_GE(bbs, 0);
    Send(d, "a\xFF" "b");
    Call(d, 0x08);
    const std::string sent = c.telnet ? kTelnetOffer + "a\xFF\xFF" "b" : "a\xFF" "b";
    EXPECT_EQ(ReadUntil(bbs, sent, 2s), sent);
    ASSERT_EQ(write(bbs, "x\r\n", 3), 3);
    EXPECT_EQ(ReceiveFor(d, 2s, c.telnet ? 2 : 3), c.telnet ? "x\r" : "x\r\n");
    d.Shutdown();
    close(bbs);
    close(listener);
    if (door_side >= 0) close(door_side);
  }
}

// The named-address form, with a plain socket as the caller: one caller
// only, and a second init does not wait for another.
TEST_F(FossilDriverTest, ListenOnANamedAddressAcceptsOneCallerOnly) {
  const int port = FreePort();
  setenv("FOSSIL_COM1", ("listen:127.0.0.1:" + std::to_string(port)).c_str(), 1);
  FossilDriver d;
  int caller = -1;
  std::thread dial([&] { caller = ConnectTo(port); });
  ASSERT_EQ(Call(d, 0x04).ax, 0x1954);
  dial.join();
  ASSERT_GE(caller, 0);
  EXPECT_EQ(Call(d, 0x04).ax, 0x1954);
  const int second = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  EXPECT_NE(connect(second, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);  // nobody listens any more
  close(second);
  Send(d, "ok");
  Call(d, 0x08);
  EXPECT_NE(ReadUntil(caller, "ok", 2s).find("ok"), std::string::npos);
  ASSERT_EQ(write(caller, "k\r\n", 3), 3);
  EXPECT_EQ(ReceiveFor(d, 2s, 2), "k\r");
  close(caller);
  EXPECT_TRUE(WaitForCarrierLoss(d, 2s));
}

// A caller who typed ahead at the end of the call still gets the last screen:
// closing a socket with unread input would reset the connection and throw
// away what was still on its way.
TEST_F(FossilDriverTest, TheLastOutputReachesACallerWhoTypedAhead) {
  const int port = FreePort();
  setenv("FOSSIL_COM1", ("listen:" + std::to_string(port)).c_str(), 1);
  int caller = -1;
  // A small window keeps most of the last screen in the door's send queue.
  std::thread dial([&] { caller = ConnectTo(port, 4096); });
  std::string last;
  for (int i = 0; last.size() < 32 * 1024; ++i) last += "line " + std::to_string(i) + "\r\n";
  {
    FossilDriver d;
    ASSERT_EQ(Call(d, 0x04).ax, 0x1954);
    dial.join();
    ASSERT_GE(caller, 0);
    ASSERT_EQ(write(caller, "typed ahead", 11), 11);
    std::this_thread::sleep_for(20ms);
    for (unsigned char b : last) Call(d, 0x01, b);  // the door never reads what was typed
    // The caller's side starts reading a little late, as a slow line does.
    std::thread reader([&] {
      std::this_thread::sleep_for(100ms);
      EXPECT_NE(ReadUntil(caller, "\x01never", 3s).find(last), std::string::npos);
    });
    d.Shutdown();
    reader.join();
  }
  close(caller);
}

// The same on a caller's socket that the door got as its standard input and
// output (as from inetd): the process's end closes it with the caller's
// late keys unread, so the driver waits until the caller has the last screen.
TEST_F(FossilDriverTest, TheLastOutputOnAnInheritedSocketReachesTheCallerBeforeTheDoorEnds) {
  const int port = FreePort();
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(listen(listener, 1), 0);
  const int caller = ConnectTo(port, 4096);
  ASSERT_GE(caller, 0);
  const int door_side = accept(listener, nullptr, nullptr);
  ASSERT_GE(door_side, 0);
  close(listener);
  std::string last;
  for (int i = 0; last.size() < 32 * 1024; ++i) last += "line " + std::to_string(i) + "\r\n";
  ASSERT_EQ(write(caller, "typed ahead", 11), 11);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    dup2(door_side, 0);
    dup2(door_side, 1);
    close(door_side);
    setenv("FOSSIL_COM1", "stdio", 1);
    FossilDriver d;
    if (Call(d, 0x04).ax != 0x1954) _exit(2);
    for (unsigned char b : last) Call(d, 0x01, b);
    d.Shutdown();
    _exit(0);
  }
  close(door_side);
  std::this_thread::sleep_for(100ms);  // the caller's side reads late
  const std::string got = ReadUntil(caller, "\x01never", 3s);
  EXPECT_NE(got.find(last), std::string::npos) << got.size() << " bytes";
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  close(caller);
}

// Tells when the driver says that it waits for a caller, which it does once
// it listens, through the hook the sysop's screen uses.
class CallerWaitNotice {
 public:
  CallerWaitNotice() {
    said_ = false;
    FossilDriver::SetNoticeHook(&Note);
  }
  ~CallerWaitNotice() { FossilDriver::SetNoticeHook(nullptr); }
  bool Said(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    return said_changed_.wait_for(lock, timeout, [] { return said_; });
  }

 private:
  static bool Note(const char* text) {
    if (std::string_view(text).find("Waiting for a telnet caller") == std::string_view::npos) return false;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      said_ = true;
    }
    said_changed_.notify_all();
    return false;
  }
  static inline std::mutex mutex_;
  static inline std::condition_variable said_changed_;
  static inline bool said_ = false;
};

// The real telnet client as the caller, on its own pty.
TEST_F(FossilDriverTest, ListenTakesOneRealTelnetCaller) {
  if (access("/usr/bin/telnet", X_OK) != 0) GTEST_SKIP() << "/usr/bin/telnet is missing";
  const int port = FreePort();
  setenv("FOSSIL_COM1", ("listen:" + std::to_string(port)).c_str(), 1);

  FossilDriver d;
  uint16_t init_answer = 0;
  CallerWaitNotice notice;
  std::thread door([&] { init_answer = Call(d, 0x04).ax; });
  // The driver listens by the time it says it waits for a caller.
  ASSERT_TRUE(notice.Said(5s)) << "the driver never said it waits for a caller";

  Pty pty;
  const pid_t telnet = fork();
  ASSERT_GE(telnet, 0);
  if (telnet == 0) {
    setsid();
    const int slave = open(pty.slave.c_str(), O_RDWR);
    dup2(slave, 0);
    dup2(slave, 1);
    dup2(slave, 2);
    execl("/usr/bin/telnet", "telnet", "127.0.0.1", std::to_string(port).c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  door.join();
  ASSERT_EQ(init_answer, 0x1954);
  EXPECT_EQ(Call(d, 0x04).ax, 0x1954);  // init again: no second accept

  // Character mode reaches telnet once it has read our offers.
  ASSERT_NE(ReadUntil(pty.master, "Escape character", 3s).find("Escape character"), std::string::npos);
  std::this_thread::sleep_for(200ms);
  Send(d, "<\xFF>");
  Call(d, 0x08);
  const std::string seen = ReadUntil(pty.master, "<\xFF>", 3s);
  EXPECT_NE(seen.find("<\xFF>"), std::string::npos);
  EXPECT_EQ(seen.find("\xFF\xFF"), std::string::npos);

  ASSERT_EQ(write(pty.master, "hi\r", 3), 3);
  EXPECT_EQ(ReceiveFor(d, 2s, 3), "hi\r");
  EXPECT_EQ(ReceiveFor(d, 200ms), "");  // no negotiation bytes, no LF or NUL after the CR

  kill(telnet, SIGKILL);
  waitpid(telnet, nullptr, 0);
  EXPECT_TRUE(WaitForCarrierLoss(d, 2s));
}

TEST_F(FossilDriverTest, AnUnopenablePortIsADeadLineSaidOnceOnStandardError) {
  const auto log = std::filesystem::temp_directory_path() / ("fossil_dead_" + std::to_string(getpid()));
  const int saved = dup(2);
  const int file = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  dup2(file, 2);
  close(file);
  setenv("FOSSIL_COM1", "/nonexistent", 1);
  {
    FossilDriver d;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_NE(Call(d, 0x04).ax, 0x1954);
    EXPECT_NE(Call(d, 0x04).ax, 0x1954);
    EXPECT_FALSE(Carrier(d));
    EXPECT_FALSE(DataReady(d));
    Send(d, "nobody");
    Call(d, 0x02);  // receive does not wait on a dead line
    Call(d, 0x08);
    Call(d, 0x0A);
    Call(d, 0x05);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    // A port never initialised is as dead.
    EXPECT_FALSE(Call(d, 0x03, 0, 5).AL() & 0x80);
  }
  fflush(stderr);
  dup2(saved, 2);
  close(saved);
  std::ifstream in(log);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove(log);
  EXPECT_NE(text.find("/nonexistent"), std::string::npos) << text;
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
}

// The flag a signal sets lasts for the process: each case runs in a child.
TEST_F(FossilDriverTest, HangupAndTerminateSignalsDropTheCarrier) {
  for (int sig : {SIGTERM, SIGHUP}) {
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      setenv("FOSSIL_COM1", ("fd:" + std::to_string(fds[0])).c_str(), 1);
      FossilDriver d;
      if (Call(d, 0x04).ax != 0x1954 || !Carrier(d)) _exit(10);
      Send(d, "ready");
      Call(d, 0x08);
      // Waits in receive as a door may; the signal must end the wait.
      Call(d, 0x02);
      _exit(Carrier(d) ? 11 : 0);
    }
    close(fds[0]);
    ReadUntil(fds[1], "ready", 2s);
    kill(pid, sig);
    int status = 0;
    const auto end = std::chrono::steady_clock::now() + 3s;
    pid_t done = 0;
    while ((done = waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(5ms);
    }
    if (done == 0) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "signal " << sig << " status " << status;
    close(fds[1]);
  }
}

// A signal that comes after the flag was looked at and before the wait began
// still ends the wait at once, not at its timeout.
TEST(LineSignalsTest, ASignalBetweenTheLookAndTheWaitStillEndsIt) {
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    pc::InstallLineSignalHandlers();
    raise(SIGHUP);
    pc::g_line_hangup = 0;  // as if the flag had been looked at just before
    pollfd nothing{-1, 0, 0};
    const auto start = std::chrono::steady_clock::now();
    const int ready = pc::PollUnlessHungUp(&nothing, 1, 5000);
    _exit(ready == 0 && std::chrono::steady_clock::now() - start < 1s ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

// A signal that came before the wait began still ends it: nobody waits for a
// telnet caller after being told to stop.
TEST_F(FossilDriverTest, ASignalBeforeTheWaitForATelnetCallerEndsItAtOnce) {
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    setenv("FOSSIL_COM1", ("listen:" + std::to_string(FreePort())).c_str(), 1);
    FossilDriver d;
    raise(SIGTERM);
    _exit(Call(d, 0x04).ax == 0x1954 ? 1 : 0);
  }
  int status = 0;
  pid_t done = 0;
  const auto end = std::chrono::steady_clock::now() + 3s;
  while ((done = waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(5ms);
  }
  if (done == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

TEST(InheritedDescriptorTest, TakesOnlyADescriptorNumberInRange) {
  struct Case {
    const char* setting;
    std::optional<int> fd;
  };
  const std::vector<Case> cases = {
      {"fd:0", 0},         {"fd:7", 7},         {"fd:1048576", 1 << 20}, {"fd:1048577", std::nullopt},
      {"fd:", std::nullopt}, {"fd:-1", std::nullopt}, {"fd:3x", std::nullopt}, {"fd:99999999999999999999", std::nullopt},
      {"stdio", std::nullopt}, {"/dev/fd:3", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(pc::InheritedDescriptor(c.setting), c.fd) << c.setting;
}

TEST(ListenSettingTest, TakesOnlyAPortFrom1To65535) {
  // getaddrinfo alone would listen on 34463 for 99999, on a random port for
  // nothing at all, and on 80 for a service name; and connect to them.
  for (const char* setting : {"listen:99999", "listen:", "listen:0", "listen:http", "listen:127.0.0.1:", "listen:-1",
                              "listen:127.0.0.1:65536", "connect:99999", "connect:127.0.0.1:", "connect:telnet"}) {
    setenv("FOSSIL_COM1", setting, 1);
    testing::internal::CaptureStderr();
    const auto start = std::chrono::steady_clock::now();
    {
      FossilDriver d;
      EXPECT_NE(Call(d, 0x04).ax, 0x1954) << setting;
    }
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s) << setting;
    EXPECT_NE(said.find("is no port number (1 to 65535)"), std::string::npos) << setting << ": " << said;
  }
  unsetenv("FOSSIL_COM1");
}

}  // namespace

namespace {

// A port the driver does not have, as a drop file names it: what the sysop
// is told (once per run, so each port in a child of its own).
TEST_F(FossilDriverTest, APortBeyondTheDriversSaysWhatTheSysopShouldDo) {
  struct Case {
    uint16_t port;  // counted from 0: 255 is a drop file's COM0
    std::vector<std::string> said;
  };
  const std::vector<Case> cases = {
      {255, {"is COM0", "local login", "speed 0", "/D /1", "FOSSIL_COM1", "the line is dead"}},
      {100, {"COM101 is beyond", "COM1 to COM64", "/D /1", "the line is dead"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.port);
    int err[2];
    ASSERT_EQ(pipe(err), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      dup2(err[1], 2);
      FossilDriver d;
      const bool dead = Call(d, 0x04, 0, c.port).ax != 0x1954 && !(Call(d, 0x03, 0, c.port).AL() & 0x80);
      Call(d, 0x04, 0, c.port);  // said once only
      _exit(dead ? 0 : 1);
    }
    close(err[1]);
    const std::string text = ReadUntil(err[0], "\x01never", 2s);
    close(err[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (const std::string& words : c.said) EXPECT_NE(text.find(words), std::string::npos) << words << ": " << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
  }
}

}  // namespace
