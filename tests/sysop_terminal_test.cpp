// The sysop's terminal on a real pty: keys become BIOS pairs, the picture a
// terminal emulator makes of the output matches the video buffer, only what
// changed is sent again, and the terminal comes back as it was, also after
// a fatal signal. tests/e2e/sysop_terminal.sh does the same in tmux.
#include "platform/sysop/sysop_terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "platform/line/fossil_driver.h"
#include "platform/pc.h"
#include "platform/machine/real_pc.h"
#include "platform/sysop/video_buffer.h"
#include "tests/support/e2e_script.h"
#include "tests/support/loopback.h"

#ifdef QS_HAVE_VTERM
#include <vterm.h>
#endif

namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;

// A child process whose standard input and output are a pty of the given
// size; it reports to the test through a pipe.
class PtyChild {
 public:
  PtyChild(int rows, int cols, const std::function<void(int report)>& body, const char* term = "xterm-256color") {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    grantpt(master_);
    unlockpt(master_);
    const std::string slave = ptsname(master_);
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    ioctl(master_, TIOCSWINSZ, &ws);
    int report[2];
    if (pipe(report) != 0) std::abort();
    pid_ = fork();
    if (pid_ == 0) {
      setsid();
      const int fd = open(slave.c_str(), O_RDWR);
      ioctl(fd, TIOCSCTTY, 0);
      dup2(fd, 0);
      dup2(fd, 1);
      close(fd);
      close(master_);
      close(report[0]);
      rlimit no_core{0, 0};
      setrlimit(RLIMIT_CORE, &no_core);
      setenv("TERM", term, 1);
      setenv("LANG", "C.UTF-8", 1);
      unsetenv("LC_ALL");
      std::setlocale(LC_ALL, "");
      body(report[1]);
      _exit(0);
    }
    close(report[1]);
    report_ = report[0];
  }
  ~PtyChild() {
    if (pid_ > 0 && status_ < 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(master_);
    close(report_);
  }

  // Reads the child's reports, draining the pty meanwhile, until n bytes
  // have come or the time is up.
  std::string Reports(size_t n, std::chrono::milliseconds timeout) {
    std::string got;
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (got.size() < n && std::chrono::steady_clock::now() < end) {
      pollfd fds[2] = {{report_, POLLIN, 0}, {master_, POLLIN, 0}};
      if (poll(fds, 2, 10) <= 0) continue;
      char buf[8192];
      if (fds[1].revents & POLLIN) {
        const ssize_t k = read(master_, buf, sizeof buf);
        if (k > 0) output_.append(buf, static_cast<size_t>(k));
      }
      if (fds[0].revents & (POLLIN | POLLHUP)) {
        const ssize_t k = read(report_, buf, std::min(sizeof buf, n - got.size()));
        if (k <= 0) break;
        got.append(buf, static_cast<size_t>(k));
      }
    }
    return got;
  }
  void Drain(std::chrono::milliseconds timeout) { Reports(SIZE_MAX, timeout); }
  void Type(const std::string& bytes) { ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())); }
  // The child's wait status, or -1 when it has not ended within 30 s (the
  // destructor then kills it).
  int Wait() {
    int status = 0;
    pid_t done = 0;
    const auto end = std::chrono::steady_clock::now() + 30s;
    while ((done = waitpid(pid_, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < end) {
      Drain(10ms);
      std::this_thread::sleep_for(2ms);
    }
    if (done != pid_) return -1;
    status_ = status;
    Drain(50ms);  // what the child wrote last is still in the pty
    return status;
  }
  termios Modes() const {
    termios t{};
    tcgetattr(master_, &t);
    return t;
  }
  const std::string& Output() const { return output_; }
  // The terminal goes away, as when its window is closed.
  void HangUp() {
    close(master_);
    master_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int master_ = -1;
  int report_ = -1;
  int status_ = -1;
  std::string output_;
};

void Report(int fd, const std::string& bytes) {
  if (write(fd, bytes.data(), bytes.size()) < 0) _exit(3);
}

TEST(SysopTerminalTest, KeysArriveAsBiosPairs) {
  struct Case {
    std::string typed;
    uint8_t ch, scan;
  };
  const std::vector<Case> cases = {
      {"\x1b" "c", 0, 46},   {"\x1b" "g", 0, 34},  {"\x1b" "j", 0, 36},   {"\x1b" "L", 0, 38},
      {"\x1b[5~", 0, 73},    {"\x1b[6~", 0, 81},   {"\x1bOA", 0, 72},     {"\x1b[B", 0, 80},
      {"\x1bOD", 0, 75},     {"\x1b[C", 0, 77},    {"\x1bOH", 0, 71},     {"\x1b[F", 0, 79},
      {"\x1b[1;5H", 0, 119}, {"\x1bOP", 0, 59},    {"\x1b[21~", 0, 68},   {"a", 'a', 30},
      {"A", 'A', 30},        {"7", '7', 8},        {"\r", 13, 28},        {"\x1b", 27, 1},
      {"\x7f", 8, 14},       {"\t", 9, 15},        {"\x03", 3, 46},       {" ", ' ', 57},
      {"\xC3\xA9", 0x82, 0}, {"\xE2\x96\x91", 0xB0, 0}, {"\xE2\x82\xAC" "z", 'z', 44},  // the euro sign has no CP437 byte
  };
  PtyChild child(30, 80, [](int report) {
    pc::SysopTerminal t(false);
    Report(report, t.Active() ? "R" : "-");
    for (int i = 0; i < 2000; ++i) {
      t.PumpKeys(true);
      while (auto key = t.ReadKey()) Report(report, std::string{static_cast<char>(*key & 0xFF), static_cast<char>(*key >> 8)});
      pollfd in{0, POLLIN, 0};
      poll(&in, 1, 5);
    }
  });
  ASSERT_EQ(child.Reports(1, 30s), "R");
  for (const auto& c : cases) {
    child.Type(c.typed);
    const std::string pair = child.Reports(2, 10s);
    ASSERT_EQ(pair.size(), 2u) << "typed " << testing::PrintToString(c.typed);
    EXPECT_EQ(static_cast<uint8_t>(pair[0]), c.ch) << "typed " << testing::PrintToString(c.typed);
    EXPECT_EQ(static_cast<uint8_t>(pair[1]), c.scan) << "typed " << testing::PrintToString(c.typed);
    std::this_thread::sleep_for(40ms);  // longer than the escape delay
  }
}

TEST(SysopTerminalTest, RowsFollowTheTerminalBetween25And50) {
  for (auto [lines, rows] : {std::pair{20, 25}, {30, 30}, {60, 50}}) {
    PtyChild child(lines, 80, [](int report) {
      pc::SysopTerminal t(false);
      Report(report, std::string(1, static_cast<char>(t.Rows())));
    });
    EXPECT_EQ(child.Reports(1, 30s), std::string(1, static_cast<char>(rows))) << lines << " lines";
  }
}

TEST(SysopTerminalTest, HeadlessWhenStandardOutputIsTheCallersLine) {
  PtyChild child(30, 80, [](int report) {
    pc::SysopTerminal t(true);
    Report(report, t.Active() ? "A" : "H");
  });
  EXPECT_EQ(child.Reports(1, 30s), "H");
}

// The sysop's screen must never be drawn on the caller's line, however the
// driver's setting names it.
TEST(SysopTerminalTest, TheDriverKnowsWhenStandardOutputIsTheCallersLine) {
  struct Case {
    const char* name;
    std::function<std::string()> setting;
    bool callers_line;
  };
  const std::vector<Case> cases = {
      {"stdio", [] { return "stdio"s; }, true},
      {"fd:1", [] { return "fd:1"s; }, true},
      {"another descriptor of the same terminal", [] { return "fd:" + std::to_string(dup(1)); }, true},
      {"the terminal's path", [] { return std::string(ttyname(1)); }, true},
      {"a pipe", [] { int p[2]; return pipe(p) == 0 ? "fd:" + std::to_string(p[0]) : "fd:999"s; }, false},
      {"a telnet caller", [] { return "listen:2323"s; }, false},
      {"unset", [] { return ""s; }, false},
  };
  for (const auto& c : cases) {
    PtyChild child(30, 80, [&c](int report) {
      const std::string setting = c.setting();
      if (!setting.empty()) setenv("FOSSIL_COM1", setting.c_str(), 1);
      else unsetenv("FOSSIL_COM1");
      Report(report, pc::FossilDriver::UsesStdout() ? "L" : "-");
    });
    EXPECT_EQ(child.Reports(1, 30s), c.callers_line ? "L" : "-") << c.name;
  }
}

#ifdef QS_HAVE_VTERM

// What a terminal emulator shows after the bytes sent.
class Emulator {
 public:
  Emulator(int rows, int cols) : vt_(vterm_new(rows, cols)) {
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_reset(screen_, 1);
  }
  ~Emulator() { vterm_free(vt_); }
  void Feed(const std::string& bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }
  VTermScreenCell Cell(int row, int col) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row, col}, &cell);
    return cell;
  }

 private:
  VTerm* vt_;
  VTermScreen* screen_;
};

constexpr int kCursesColourOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

int IndexOf(const VTermColor& c) { return VTERM_COLOR_IS_INDEXED(&c) ? c.indexed.idx : -1; }

// Every byte in the attribute of the same number, two columns apart.
void PaintPattern(pc::VideoBuffer& v) {
  for (int i = 0; i < 256; ++i) v.At(i / 32, (i % 32) * 2) = pc::Cell{static_cast<uint8_t>(i), static_cast<uint8_t>(i)};
}

// Checks the pattern; `sgr_colours` for the re-print, whose colours are the
// 8 ANSI ones with bold for bright.
void ExpectPattern(const Emulator& e, bool sgr_colours) {
  for (int i = 0; i < 256; ++i) {
    const auto cell = e.Cell(i / 32, (i % 32) * 2);
    const uint32_t glyph = pc::Cp437Glyph(static_cast<uint8_t>(i));
    if (glyph == U' ') {
      EXPECT_TRUE(cell.chars[0] == 0 || cell.chars[0] == ' ') << "byte " << i;
    } else {
      EXPECT_EQ(cell.chars[0], glyph) << "byte " << i;
    }
    const int fg = i & 0x0F, bg = (i >> 4) & 7;
    if (sgr_colours) {
      EXPECT_EQ(IndexOf(cell.fg), kCursesColourOfPc[fg & 7]) << "byte " << i;
      EXPECT_EQ(cell.attrs.bold != 0, (fg & 8) != 0) << "byte " << i;
    } else {
      EXPECT_EQ(IndexOf(cell.fg), kCursesColourOfPc[fg & 7] + (fg & 8)) << "byte " << i;
    }
    EXPECT_EQ(IndexOf(cell.bg), kCursesColourOfPc[bg]) << "byte " << i;
    EXPECT_EQ(cell.attrs.blink != 0, (i & 0x80) != 0) << "byte " << i;
  }
}

TEST(SysopTerminalTest, DrawsGlyphsAndColoursRedrawsOnlyChangesAndLeavesTheFinalScreen) {
  PtyChild child(30, 80, [](int report) {
    pc::SysopTerminal t(false);
    pc::VideoBuffer v(t.Rows(), 80);
    PaintPattern(v);
    ++v.generation;
    t.Draw(v, true);
    Report(report, "D");
    usleep(200000);
    v.At(20, 5) = pc::Cell{'X', 0x1E};
    ++v.generation;
    t.Draw(v, true);
    Report(report, "E");
    usleep(200000);
    t.Restore();
    Report(report, "F");
  });
  ASSERT_EQ(child.Reports(1, 30s), "D");
  child.Drain(100ms);
  const size_t first = child.Output().size();
  EXPECT_FALSE(child.Modes().c_lflag & ICANON);
  Emulator e(30, 80);
  e.Feed(child.Output());
  ExpectPattern(e, false);

  ASSERT_EQ(child.Reports(1, 30s), "E");
  child.Drain(100ms);
  const std::string change = child.Output().substr(first);
  EXPECT_LT(change.size(), 80u) << testing::PrintToString(change);
  e.Feed(change);
  EXPECT_EQ(e.Cell(20, 5).chars[0], static_cast<uint32_t>('X'));

  ASSERT_EQ(child.Reports(1, 30s), "F");
  child.Wait();
  const termios modes = child.Modes();
  EXPECT_TRUE(modes.c_lflag & ICANON);
  EXPECT_TRUE(modes.c_lflag & ECHO);
  // Leaving the alternate screen hid the picture, so it is printed again.
  const size_t left = child.Output().rfind("\x1b[?1049l");
  ASSERT_NE(left, std::string::npos);
  Emulator after(30, 80);
  after.Feed(child.Output().substr(left + 8));
  ExpectPattern(after, true);
  EXPECT_EQ(after.Cell(20, 5).chars[0], static_cast<uint32_t>('X'));
}

#endif  // QS_HAVE_VTERM

TEST(SysopTerminalTest, AFatalSignalRestoresTheTerminalThenEndsTheProgram) {
  for (int sig : {SIGINT, SIGQUIT, SIGSEGV, SIGABRT}) {
    PtyChild child(30, 80, [sig](int report) {
      static pc::RealPC machine;
      pc::SetMachine(&machine);
      pc::ConsoleWrite("before the crash");
      Report(report, machine.HasSysopTerminal() ? "R" : "-");
      usleep(100000);
      raise(sig);
      Report(report, "survived");
    });
    ASSERT_EQ(child.Reports(1, 30s), "R") << "signal " << sig;
    const int status = child.Wait();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << "signal " << sig << " status " << status;
    EXPECT_TRUE(child.Modes().c_lflag & ICANON) << "signal " << sig;
    // Back on the normal screen: the handler wrote the terminal's own bytes
    // for leaving the full-screen mode, after everything curses drew.
    const size_t left = child.Output().rfind("\x1b[?1049l");
    ASSERT_NE(left, std::string::npos) << "signal " << sig;
    EXPECT_GT(left, child.Output().rfind("\x1b[?1049h")) << "signal " << sig;
  }
}

// The dead line's message would vanish into the picture: it waits until the
// terminal is back. A run-time error ends the program the same orderly way.
TEST(SysopTerminalTest, ADriverMessageWaitsUntilTheTerminalIsRestoredAfterARunTimeError) {
  PtyChild child(30, 80, [](int report) {
    dup2(1, 2);
    setenv("FOSSIL_COM1", "/nonexistent", 1);
    static pc::RealPC machine;
    pc::SetMachine(&machine);
    pc::Registers init;
    init.SetAH(0x04);
    pc::Intr(0x14, init);
    pc::ConsoleWrite("on the screen");
    Report(report, machine.HasSysopTerminal() ? "R" : "-");
    usleep(100000);
    pc::RunError(101);
  });
  ASSERT_EQ(child.Reports(1, 30s), "R");
  const int status = child.Wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 101) << status;
  EXPECT_TRUE(child.Modes().c_lflag & ICANON);
  const std::string& out = child.Output();
  const size_t left = out.rfind("\x1b[?1049l");
  ASSERT_NE(left, std::string::npos);
  EXPECT_EQ(out.find("/nonexistent"), out.find("/nonexistent", left)) << testing::PrintToString(out);
  EXPECT_NE(out.find("/nonexistent"), std::string::npos);
  EXPECT_NE(out.find("Runtime error 101", left), std::string::npos);  // the final screen, printed again
}

// Raw mode makes Ctrl-C a key, so a door waiting for a telnet caller would
// hold the sysop's terminal for good: Esc ends the wait and the line is dead.
TEST(SysopTerminalTest, EscGivesUpWaitingForATelnetCaller) {
  const int port = FreePort();  // a port nobody will find
  PtyChild child(30, 80, [port](int report) {
    dup2(1, 2);
    setenv("FOSSIL_COM1", ("listen:127.0.0.1:" + std::to_string(port)).c_str(), 1);
    static pc::RealPC machine;
    pc::SetMachine(&machine);
    pc::Registers init;
    init.SetAH(0x04);
    pc::Intr(0x14, init);
    Report(report, init.ax == 0x1954 ? "C" : "E");
    pc::Halt(0);
  });
  const auto end = std::chrono::steady_clock::now() + 30s;
  while (child.Output().find("Esc gives up") == std::string::npos && std::chrono::steady_clock::now() < end) {
    child.Drain(20ms);
  }
  ASSERT_NE(child.Output().find("Waiting for a telnet caller"), std::string::npos) << testing::PrintToString(child.Output());
  child.Type("x\x1b");
  EXPECT_EQ(child.Reports(1, 30s), "E");
  const int status = child.Wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_TRUE(child.Modes().c_lflag & ICANON);
  // Said once the terminal is back, not over the picture.
  const size_t said = child.Output().find("gave up");
  ASSERT_NE(said, std::string::npos);
  EXPECT_GT(said, child.Output().rfind("\x1b[?1049l"));
}

// A terminal can vanish without the hang-up signal reaching the door (it
// runs in another process group): the poll on it then returns at once for
// ever, and a door waiting for its caller would spin. The PC goes headless.
TEST(SysopTerminalTest, ATerminalThatIsGoneWithoutASignalLeavesThePCHeadless) {
  PtyChild child(30, 80, [](int report) {
    sigset_t hup;
    sigemptyset(&hup);
    sigaddset(&hup, SIGHUP);
    sigprocmask(SIG_BLOCK, &hup, nullptr);
    static pc::RealPC machine;
    pc::SetMachine(&machine);
    pc::ConsoleWrite("waiting");
    Report(report, machine.HasSysopTerminal() ? "R" : "-");
    const auto end = std::chrono::steady_clock::now() + 30s;
    while (machine.HasSysopTerminal() && std::chrono::steady_clock::now() < end) {
      pc::Registers peek;
      peek.SetAH(0x01);
      pc::Intr(0x16, peek);
    }
    Report(report, machine.HasSysopTerminal() ? "S" : "H");
    _exit(0);
  });
  ASSERT_EQ(child.Reports(1, 30s), "R");
  child.Drain(50ms);
  child.HangUp();
  EXPECT_EQ(child.Reports(1, 30s), "H");
}

// qskeys waits for the sysop's keys only; with its terminal gone (and the
// hang-up signal held back) it must end, not wait for ever.
TEST(SysopTerminalTest, QskeysEndsWhenItsTerminalIsGone) {
  const std::string qskeys = std::filesystem::path(QS_DOOR_BINARY).parent_path() / "qskeys";
  if (access(qskeys.c_str(), X_OK) != 0) GTEST_SKIP() << qskeys << " is not built";
  PtyChild child(30, 80, [&qskeys](int) {
    sigset_t hup;
    sigemptyset(&hup);
    sigaddset(&hup, SIGHUP);
    sigprocmask(SIG_BLOCK, &hup, nullptr);  // held across exec
    execl(qskeys.c_str(), "qskeys", static_cast<char*>(nullptr));
    _exit(127);
  });
  const auto end = std::chrono::steady_clock::now() + 30s;
  while (child.Output().find("Esc twice ends") == std::string::npos && std::chrono::steady_clock::now() < end) {
    child.Drain(20ms);
  }
  ASSERT_NE(child.Output().find("Esc twice ends"), std::string::npos);
  child.HangUp();
  const int status = child.Wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

// The tmux script, when tmux is there and qskeys has been built beside the
// door.
TEST(SysopTerminalTest, InTmuxTheScreenAndTheKeysAreWhatTheDoorHas) {
  const std::string qskeys = std::filesystem::path(QS_DOOR_BINARY).parent_path() / "qskeys";
  if (system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is missing";
  if (access(qskeys.c_str(), X_OK) != 0) GTEST_SKIP() << qskeys << " is not built";
  const std::string script = std::string(QS_SOURCE_DIR) + "/tests/e2e/sysop_terminal.sh";
  const ScriptResult run = RunE2eScript(script + " " + qskeys);
  if (run.LacksATool()) GTEST_SKIP() << run.LastLine();
  EXPECT_TRUE(run.Passed()) << "status " << run.status;
}

}  // namespace
