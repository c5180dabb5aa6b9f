// Callers on today's terminals, against the built door: a UTF-8 VT-style
// terminal (FOSSIL_TERMINAL=utf8) shows, cell by cell, what a BBS terminal
// shows of the same call; a terminal that answers the auto probe as a code
// page 437 one gets today's bytes; and a real telnet client in a UTF-8 tmux
// pane sees the boxes, the field and the credit where they belong.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/terminal/cp437.h"
#include "tests/support/door_process.h"
#include "tests/support/e2e_script.h"
#include "tests/support/loopback.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/vterm_screen.h"

namespace pc = quipstack::pc;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kCredit = "Quipstack v1.1 written by ";
const std::string kDots = "\xF9\xF9\xF9";

class CallerTerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteTestConfig(dir_, true, 5);
    std::ofstream(dir_ / "quipstak.dat", std::ios::binary)
        << "|12Red words |14and yellow\r\n|09A blue line with \x82 and \xE1\r\nPlain \xC9\xCD\xBB box\r\n";
  }
  void UseHeader(const std::string& fixture) {
    fs::copy_file(fs::path(QS_SOURCE_DIR) / "tests/fixtures/ansi" / fixture, dir_ / "qsheader.ans");
  }

  ScratchDir scratch_{"qs-callterm"};
  const fs::path dir_ = scratch_.Path();
};

#ifdef QS_HAVE_VTERM

// What the caller's terminal shows at one moment.
struct Snapshot {
  std::string when;
  std::vector<VtermScreen::Cell> cells;
  int row, col;
};

// Looks at the caller's terminal after a step of the call.
using Look = std::function<void(const VtermScreen& term, const std::string& when)>;

// One whole call through the sysop's and the caller's keys, with the
// caller's screen read after each step. A light terminal's own colours are
// black on white.
std::vector<Snapshot> RunCall(const fs::path& dir, bool utf8, bool light = false, const Look& look = nullptr) {
  DoorProcess::Options o;
  o.directory = dir;
  o.args = {"/1", "/38400", "Vera", "Terminal"};
  o.sysop_terminal = true;
  if (utf8) o.env["FOSSIL_TERMINAL"] = "utf8";
  DoorProcess door(o);
  VtermScreen term(24, 80, utf8 ? VtermScreen::Kind::kPlainVt : VtermScreen::Kind::kBbs);
  if (light) term.SetOwnColours({0, 0, 0}, {255, 255, 255});
  auto shown = [utf8](const std::string& cp437) { return utf8 ? pc::Utf8FromCp437(cp437) : cp437; };
  std::vector<Snapshot> snapshots;
  size_t seen = 0;
  auto snap = [&](const std::string& when) {
    door.ReadFor(150ms);
    door.SysopWaitFor("\x01never\x01", 20ms);
    term.Feed(door.Output().substr(seen));
    seen = door.Output().size();
    Snapshot s{when, {}, term.CursorRow(), term.CursorCol()};
    for (int r = 0; r < 24; ++r) {
      for (int c = 0; c < 80; ++c) s.cells.push_back(term.At(r, c));
    }
    snapshots.push_back(s);
    if (look) look(term, when);
  };
  const std::vector<std::pair<std::string, std::function<bool()>>> steps = {
      {"at the question", [&] { return door.WaitFor("Yes", 5s); }},
      {"in the field after corrections",
       [&] {
         door.Type("y");
         if (!door.WaitFor(shown(kDots), 5s)) return false;
         door.Type("Helo\x08lo |there\x7f" "e!");
         return door.WaitFor("e!", 5s);
       }},
      {"after a chat",
       [&] {
         door.SysopType("\x1b" "c");  // Alt-C
         if (!door.WaitFor("Chat mode entered:", 5s)) return false;
         door.Type("hi sysop\r");
         if (!door.WaitFor("hi sysop", 5s)) return false;
         door.SysopType("hello caller");
         if (!door.WaitFor("hello caller", 5s)) return false;
         door.SysopType("\x1b");
         return door.WaitFor("Chat mode exited", 5s);
       }},
      {"after Ctrl-R",
       [&] {
         door.Type("\x12");
         door.ReadFor(300ms);
         return true;
       }},
      {"at the credit",
       [&] {
         door.Type("\r");
         if (!door.WaitFor(kCredit, 5s)) return false;
         return door.Wait(3s) == 0;
       }},
  };
  for (const auto& [when, step] : steps) {
    if (!step()) {
      ADD_FAILURE() << (utf8 ? "utf8" : "bbs") << ": the call did not get to " << when;
      break;
    }
    snap(when);
  }
  return snapshots;
}

TEST_F(CallerTerminalTest, AUtf8TerminalShowsWhatABbsTerminalShowsOfTheSameCall) {
  for (const char* header : {"", "cleaner-al02.ans"}) {
    SCOPED_TRACE(*header ? header : "the title bar");
    fs::remove(dir_ / "qsheader.ans");
    if (*header) UseHeader(header);
    const std::string wall = ReadWholeFile(dir_ / "quipstak.dat");
    const std::vector<Snapshot> bbs = RunCall(dir_, false);
    std::ofstream(dir_ / "quipstak.dat", std::ios::binary) << wall;
    const std::vector<Snapshot> utf8 = RunCall(dir_, true);
    ASSERT_EQ(bbs.size(), 5u);
    ASSERT_EQ(utf8.size(), bbs.size());
    for (size_t i = 0; i < bbs.size(); ++i) {
      int differences = 0;
      for (size_t cell = 0; cell < bbs[i].cells.size() && differences < 5; ++cell) {
        if (bbs[i].cells[cell] == utf8[i].cells[cell]) continue;
        ++differences;
        ADD_FAILURE() << bbs[i].when << ", row " << cell / 80 << " col " << cell % 80 << ": bbs '"
                      << bbs[i].cells[cell].ch << "'/" << int(bbs[i].cells[cell].attr) << ", utf8 '"
                      << utf8[i].cells[cell].ch << "'/" << int(utf8[i].cells[cell].attr);
      }
      EXPECT_EQ(utf8[i].row, bbs[i].row) << bbs[i].when;
      EXPECT_EQ(utf8[i].col, bbs[i].col) << bbs[i].when;
    }
    // What was compared is the call: the credit on the top row at the end.
    std::string top;
    for (int c = 0; c < 26; ++c) top += static_cast<char>(utf8.back().cells[c].ch);
    EXPECT_EQ(top, kCredit);
  }
}

// A UTF-8 terminal whose own colours are black on white shows the call in
// the BBS screen's colours: nothing in the terminal's own colours, every
// cell the door means on black is on black, and no text in the colour of
// its background.
TEST_F(CallerTerminalTest, AUtf8TerminalInBlackOnWhiteShowsTheCallOnBlack) {
  int looked = 0;
  RunCall(dir_, true, true, [&](const VtermScreen& term, const std::string& when) {
    ++looked;
    int faults = 0;
    for (int row = 0; row < term.Rows() && faults < 5; ++row) {
      for (int col = 0; col < term.Columns() && faults < 5; ++col) {
        const VtermScreen::Colours c = term.ColoursAt(row, col);
        const VtermScreen::Cell cell = term.At(row, col);
        const bool text = cell.ch != ' ' && cell.ch != 0;
        const bool means_black = (cell.attr & 0x70) == 0;
        if (c.own_bg || (text && c.own_fg) || (means_black && !(c.bg == VtermScreen::Rgb{0, 0, 0})) ||
            (text && c.fg == c.bg)) {
          ++faults;
          ADD_FAILURE() << when << ", row " << row << " col " << col << " '" << cell.ch << "': fg "
                        << int(c.fg.r) << "," << int(c.fg.g) << "," << int(c.fg.b) << (c.own_fg ? " (own)" : "")
                        << ", bg " << int(c.bg.r) << "," << int(c.bg.g) << "," << int(c.bg.b)
                        << (c.own_bg ? " (own)" : "");
        }
      }
    }
  });
  EXPECT_EQ(looked, 5);
}

#endif  // QS_HAVE_VTERM

// The terminal says its cursor moved three columns for the three bytes of
// the probe's character, as a code page 437 terminal does: from then on the
// caller receives exactly what a BBS caller receives today.
TEST_F(CallerTerminalTest, ATerminalThatAnswersAsCodePage437GetsTodaysBytesAfterTheProbe) {
  auto call = [&](bool probe) {
    int pair[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    DoorProcess::Options o;
    o.directory = dir_;
    o.args = {"/1", "/38400", "Old", "Terminal"};
    o.env["FOSSIL_COM1"] = "fd:" + std::to_string(pair[0]);
    if (probe) o.env["FOSSIL_TERMINAL"] = "auto";
    DoorProcess door(o);
    close(pair[0]);
    std::string got;
    auto read_until = [&](const std::string& text, std::chrono::milliseconds timeout = 5s) {
      const auto end = std::chrono::steady_clock::now() + timeout;
      while (got.find(text) == std::string::npos && std::chrono::steady_clock::now() < end) {
        char buf[4096];
        const ssize_t n = recv(pair[1], buf, sizeof buf, MSG_DONTWAIT);
        if (n > 0) {
          got.append(buf, static_cast<size_t>(n));
        } else {
          std::this_thread::sleep_for(5ms);
        }
      }
      return got.find(text) != std::string::npos;
    };
    auto say = [&](const std::string& bytes) { EXPECT_EQ(send(pair[1], bytes.data(), bytes.size(), 0), ssize_t(bytes.size())); };
    // The window size a telnet client would report, so that neither run waits for it.
    say("\xFF\xFC\x1F");
    if (probe) {
      EXPECT_TRUE(read_until("\x1b[6n\xE2\x94\x80\x1b[6n"));
      say("\x1b[1;1R\x1b[1;4R");
    }
    EXPECT_TRUE(read_until("Yes"));
    say("n");
    EXPECT_TRUE(read_until(kCredit));
    EXPECT_EQ(door.Wait(3s), 0);
    read_until("\x01never", 100ms);  // the last bytes
    close(pair[1]);
    return got;
  };
  const std::string today = call(false);
  const std::string probed = call(true);
  const std::string cleanup = "\x1b[1;1H\x1b[K";
  const size_t after_probe = probed.find(cleanup);
  ASSERT_NE(after_probe, std::string::npos);
  // The telnet offers come first in both; the probe sits between them and the door's bytes.
  const size_t offers = today.find("\x1b[");
  ASSERT_NE(offers, std::string::npos);
  EXPECT_EQ(probed.substr(0, offers), today.substr(0, offers));
  EXPECT_TRUE(probed.substr(after_probe + cleanup.size()) == today.substr(offers))
      << "the bytes after the probe differ from today's";
  EXPECT_NE(today.find(kDots.substr(0, 1) + "Test wall"), std::string::npos);
}

// A real telnet client in a UTF-8 tmux pane calls a door on listen: with
// FOSSIL_TERMINAL=auto; the pane is read back with capture-pane.
TEST_F(CallerTerminalTest, ATelnetCallerInAUtf8TmuxPaneSeesTheBoxesTheFieldAndTheCredit) {
  if (system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is missing";
  if (access("/usr/bin/telnet", X_OK) != 0) GTEST_SKIP() << "/usr/bin/telnet is missing";
  std::ofstream(dir_ / "qsheader.ans", std::ios::binary)
      << "\x1b[1;33m\xC9\xCD\xCD\xCD\xCD\xCD\xCD\xBB\r\n\xBA Wall \xBA\r\n\xC8\xCD\xCD\xCD\xCD\xCD\xCD\xBC\x1b[0m\x1a";
  const std::string script = std::string(QS_SOURCE_DIR) + "/tests/e2e/utf8_caller.sh";
  const std::string command = script + " " + QS_DOOR_BINARY + " " + dir_.string() + " " + std::to_string(FreePort());
  const ScriptResult run = RunE2eScript(command);
  if (run.LacksATool()) GTEST_SKIP() << run.LastLine();
  EXPECT_TRUE(run.Passed()) << "status " << run.status;
  EXPECT_TRUE(ReadWholeFile(dir_ / "quipstak.dat").ends_with("\r\nVia telnet\r\n"));
}

}  // namespace
