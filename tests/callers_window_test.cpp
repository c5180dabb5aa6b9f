// A tall caller's window on a door that runs headless, as BBSes run it: the
// rows come from /L, a telnet client's window size or the drop file, and
// every one-liner of a long wall gets a row of its own on the caller's
// screen. A caller of 24 rows gets what such a caller always got.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/door_process.h"
#include "tests/support/loopback.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/vterm_screen.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kWallLines = 40;
const std::string kQuestion = "Add a one-liner?";
const std::string kCredit = "Quipstack v1.1 written by ";

std::string WallLine(int n) {
  char text[32];
  std::snprintf(text, sizeof text, "One-liner number %02d", n);
  return text;
}

// A telnet client's side of a socket: the door's data with the
// negotiations taken out.
class TelnetCaller {
 public:
  explicit TelnetCaller(int fd) : fd_(fd) {}
  ~TelnetCaller() {
    if (fd_ >= 0) close(fd_);
  }
  void Say(const std::string& bytes) {
    ASSERT_EQ(send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
  }
  // The window size, as a client that does NAWS reports it at once.
  void ReportSize(int columns, int rows) {
    std::string naws("\xFF\xFB\x1F\xFF\xFA\x1F", 6);
    for (int n : {columns, rows}) naws += {static_cast<char>(n >> 8), static_cast<char>(n & 0xFF)};
    Say(naws + "\xFF\xF0");
  }
  bool WaitFor(const std::string& text, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (data_.find(text) == std::string::npos && std::chrono::steady_clock::now() < end) {
      char buf[4096];
      const ssize_t n = recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
      if (n > 0) {
        for (ssize_t i = 0; i < n; ++i) Take(static_cast<uint8_t>(buf[i]));
      } else if (n == 0) {
        break;
      } else {
        std::this_thread::sleep_for(5ms);
      }
    }
    return data_.find(text) != std::string::npos;
  }
  const std::string& Data() const { return data_; }

 private:
  void Take(uint8_t b) {
    switch (state_) {
      case State::kData:
        if (b == 0xFF) {
          state_ = State::kIac;
        } else {
          data_ += static_cast<char>(b);
        }
        break;
      case State::kIac:
        if (b == 0xFF) data_ += '\xFF';  // a doubled 255 is one data byte
        state_ = b == 0xFA ? State::kSb : b >= 0xFB && b != 0xFF ? State::kOption : State::kData;
        break;
      case State::kOption:
        state_ = State::kData;
        break;
      case State::kSb:
        if (b == 0xFF) state_ = State::kSbIac;
        break;
      case State::kSbIac:
        state_ = b == 0xF0 ? State::kData : State::kSb;
        break;
    }
  }
  enum class State { kData, kIac, kOption, kSb, kSbIac } state_ = State::kData;
  int fd_;
  std::string data_;
};

class CallersWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteTestConfig(dir_, false, 10);
    const ProgramResult set = RunProgram(QS_QSCFG_BINARY, {"set", "LineCount=" + std::to_string(kWallLines)}, dir_);
    ASSERT_EQ(set.exit_code, 0) << set.err;
    std::ofstream wall(dir_ / "quipstak.dat", std::ios::binary);
    for (int n = 1; n <= kWallLines; ++n) wall << WallLine(n) << "\r\n";
  }

  // The door's bytes of a whole call up to its question and on to its end,
  // the caller answering No.
  using Call = std::function<std::string()>;
  // One way of reaching the door, and the caller's rows that way.
  struct Way {
    const char* what;
    Call call;
    int rows;
  };

  // The caller answers with `keys`, which must bring the door to its end.
  Call OnStdio(std::vector<std::string> args, std::string keys = "n") {
    return [this, args, keys] {
      DoorProcess::Options o;
      o.directory = dir_;
      o.args = args;
      DoorProcess door(o);
      EXPECT_TRUE(door.WaitFor(kQuestion, 10s));
      door.Type(keys);
      EXPECT_TRUE(door.WaitFor(kCredit, 5s));
      EXPECT_EQ(door.Wait(5s), 0);
      return door.Output();
    };
  }

  Call OnListen(int columns, int rows, std::string keys = "n") {
    return [this, columns, rows, keys] {
      const int port = FreePort();
      DoorProcess::Options o;
      o.directory = dir_;
      o.line = "none";
      o.args = {"/1", "/38400", "Tall", "Caller"};
      o.env["FOSSIL_COM1"] = "listen:" + std::to_string(port);
      DoorProcess door(o);
      TelnetCaller caller(ConnectTo(port));
      caller.ReportSize(columns, rows);
      return Answer(door, caller, keys);
    };
  }

  Call OnDoor32Socket(int columns, int rows) {
    return [this, columns, rows] {
      int pair[2];
      EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
      std::ofstream(dir_ / "door32.sys", std::ios::binary)
          << "2\r\n" << pair[0] << "\r\n38400\r\nTEST BBS\r\n42\r\nTALL CALLER\r\nTALL\r\n100\r\n45\r\n1\r\n1\r\n";
      DoorProcess::Options o;
      o.directory = dir_;
      o.line = "none";
      o.args = {"/D" + (dir_ / "door32.sys").string()};
      o.inherit_fds = {pair[0]};
      DoorProcess door(o);
      close(pair[0]);
      TelnetCaller caller(pair[1]);
      caller.ReportSize(columns, rows);
      return Answer(door, caller);
    };
  }

  static std::string Answer(DoorProcess& door, TelnetCaller& caller, const std::string& keys = "n") {
    EXPECT_TRUE(caller.WaitFor(kQuestion, 10s));
    caller.Say(keys);
    EXPECT_TRUE(caller.WaitFor(kCredit, 5s));
    EXPECT_EQ(door.Wait(5s), 0);
    caller.WaitFor("\x01never", 100ms);  // the last bytes
    return caller.Data();
  }

  ScratchDir scratch_{"qs-window"};
  const fs::path dir_ = scratch_.Path();
};

#ifdef QS_HAVE_VTERM

// The caller's screen at the question: the rows each one-liner stands on.
std::vector<int> RowsOfTheWall(const std::string& bytes, int rows) {
  VtermScreen term(rows);
  term.Feed(bytes.substr(0, bytes.find(kQuestion)));
  std::vector<int> at(kWallLines + 1, -1);
  for (int row = 0; row < rows; ++row) {
    for (int n = 1; n <= kWallLines; ++n) {
      if (term.RowText(row).find(WallLine(n)) != std::string::npos) at[n] = row;
    }
  }
  return at;
}

TEST_F(CallersWindowTest, ATallCallerOfAHeadlessDoorSeesEveryLineOnARowOfItsOwn) {
  const std::vector<Way> ways = {
      {"/L45 on stdio", OnStdio({"/1", "/38400", "/L45", "Tall", "Caller"}), 45},
      {"a telnet client of 100x45 on listen:", OnListen(100, 45), 45},
      {"a DOOR32.SYS socket of 100x45, no /L", OnDoor32Socket(100, 45), 45},
      {"/L40 on stdio", OnStdio({"/1", "/38400", "/L40", "Tall", "Caller"}), 40},
      {"a telnet client of 100x40 on listen:", OnListen(100, 40), 40},
      {"a DOOR32.SYS socket of 100x40, no /L", OnDoor32Socket(100, 40), 40},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.what);
    const std::string bytes = way.call();
    const std::vector<int> at = RowsOfTheWall(bytes, way.rows);
    // Under the title bar and its empty row the lines run down to the
    // caller's last row, where the rest are drawn over one another: the
    // last of them stays. So 45 rows show a 40-line wall whole, 40 rows
    // its first 34 lines and its last (24 rows showed 18 and the last).
    const int own_rows = std::min(kWallLines - 1, way.rows - 6);
    ASSERT_GE(at[1], 0);
    for (int n = 2; n <= own_rows; ++n) EXPECT_EQ(at[n], at[1] + n - 1) << WallLine(n);
    EXPECT_EQ(at[kWallLines], at[1] + own_rows) << WallLine(kWallLines);
  }
}

// A short caller answers Y with the question on its last row: the heading
// and the field go on the two rows above it, and the question stays whole.
TEST_F(CallersWindowTest, AShortCallerSeesQuestionHeadingAndFieldEachOnARowOfItsOwn) {
  const std::vector<Way> ways = {
      {"/L15 on stdio", OnStdio({"/1", "/38400", "/L15", "Short", "Caller"}, "y\x1b"), 15},
      {"/L20 on stdio", OnStdio({"/1", "/38400", "/L20", "Short", "Caller"}, "y\x1b"), 20},
      {"a telnet client of 80x15 on listen:", OnListen(80, 15, "y\x1b"), 15},
  };
  const std::string field(77, '\xF9');
  for (const Way& way : ways) {
    SCOPED_TRACE(way.what);
    const std::string bytes = way.call();
    const size_t field_at = bytes.find(field);
    ASSERT_NE(field_at, std::string::npos);
    VtermScreen term(way.rows);
    term.Feed(bytes.substr(0, field_at + field.size()));
    const int last = way.rows - 1;
    EXPECT_EQ(term.RowText(last), kQuestion + " Yes");
    EXPECT_EQ(term.RowText(last - 2).substr(0, 21), "Enter your one-liner:");
    EXPECT_EQ(term.RowText(last - 1), ">" + field);
  }
}

// A caller shorter than 24 rows and a wall short enough that the question
// sits on the caller's last row or one, two or three rows above it: the
// heading and the field cannot both go below it, and none of the question,
// the heading, the field and the pipe-code notice is written over another.
TEST_F(CallersWindowTest, AQuestionNearTheBottomKeepsItsRowAndTheRowsBelowTheFieldStayClear) {
  struct Case {
    int rows;
    int line_count;
    bool pipe_codes;
  };
  const std::string field(77, '\xF9');
  const std::string notice = "Pipe Color Codes are Enabled";
  // Question rows from the last but three to the last; with pipe codes the
  // wall starts a row higher.
  for (const Case c : {Case{20, 9, false}, Case{20, 10, false}, Case{20, 11, false}, Case{20, 12, false},
                       Case{15, 5, false}, Case{15, 6, false}, Case{20, 10, true}, Case{20, 11, true},
                       Case{20, 12, true}, Case{15, 8, true}}) {
    SCOPED_TRACE(std::to_string(c.rows) + " rows, " + std::to_string(c.line_count) + " lines" +
                 (c.pipe_codes ? ", pipe codes" : ""));
    const ProgramResult set = RunProgram(
        QS_QSCFG_BINARY,
        {"set", "LineCount=" + std::to_string(c.line_count), std::string("PipeCodes=") + (c.pipe_codes ? "yes" : "no")},
        dir_);
    ASSERT_EQ(set.exit_code, 0) << set.err;
    std::ofstream wall(dir_ / "quipstak.dat", std::ios::binary | std::ios::trunc);
    for (int n = 1; n <= c.line_count; ++n) wall << WallLine(n) << "\r\n";
    wall.close();
    const std::string rows = "/L" + std::to_string(c.rows);
    const std::string bytes = OnStdio({"/1", "/38400", rows, "Short", "Caller"}, "y\x1b")();
    const size_t field_at = bytes.find(field);
    ASSERT_NE(field_at, std::string::npos);
    VtermScreen term(c.rows);
    term.Feed(bytes.substr(0, field_at + field.size()));
    int question = -1, heading = -1, field_row = -1, notice_row = -1;
    for (int row = 0; row < c.rows; ++row) {
      const std::string text = term.RowText(row);
      if (text.find(kQuestion) != std::string::npos) question = row;
      if (text.find("Enter your one-liner:") != std::string::npos) heading = row;
      if (text.starts_with(">" + field)) field_row = row;
      if (text.find(notice) != std::string::npos) notice_row = row;
    }
    ASSERT_GE(question, 0) << "the question was written over";
    EXPECT_EQ(term.RowText(question), kQuestion + " Yes");
    ASSERT_GE(heading, 0);
    EXPECT_TRUE(term.RowText(heading).starts_with("Enter your one-liner:")) << term.RowText(heading);
    EXPECT_EQ(field_row, heading + 1);
    EXPECT_NE(heading, question);
    EXPECT_NE(field_row, question);
    if (c.pipe_codes) {
      EXPECT_EQ(term.RowText(notice_row), notice);
      EXPECT_NE(notice_row, field_row);
    }
    // A chat begins on the row after the field; its text goes on the rows
    // below, which hold nothing to show beside it.
    for (int row = field_row + 2; row < c.rows; ++row) EXPECT_EQ(term.RowText(row), "") << "row " << row;
  }
}

#endif  // QS_HAVE_VTERM

// A caller of 24 rows, whichever way the rows are said, gets the bytes of a
// caller whose rows nobody said.
TEST_F(CallersWindowTest, ACallerOf24RowsGetsTheBytesOfToday) {
  const std::string today = OnStdio({"/1", "/38400", "Tall", "Caller"})();
  ASSERT_NE(today.find(kCredit), std::string::npos);
  for (const char* rows : {"/L24", "/L25"}) {
    EXPECT_TRUE(OnStdio({"/1", "/38400", rows, "Tall", "Caller"})() == today) << rows;
  }
  const std::string telnet = OnListen(80, 24)();
  const std::string telnet25 = OnListen(80, 25)();
  EXPECT_TRUE(telnet25 == telnet);
  EXPECT_TRUE(telnet.ends_with(today.substr(today.find("\x1b[2J")))) << "telnet's call differs from stdio's";
}

}  // namespace
