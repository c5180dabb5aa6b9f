// Opening the door: every switch, the caller's name from the command line,
// the chat log's name, the banner on both screens, the usage screen, and
// the built door started as a sysop would start it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "platform/scripted_screen.h"
#include "tests/support/door_fixture.h"
#include "tests/support/door_process.h"

namespace {

namespace fs = std::filesystem;

fs::path Fixture(const std::string& name) { return fs::path(QS_SOURCE_DIR) / "tests/fixtures/dropfiles" / name; }

// The fields the command line sets, as one value to compare.
struct Fields {
  uint8_t ArgCount;
  uint8_t ComPort;
  std::string BaudText;
  bool AnsiEnabled;
  uint8_t UserRows;
  uint8_t LineNumber;
  uint8_t TimeLimitMinutes;
  uint32_t SwitchesSeen;
  std::string UserName;
  std::string UserFirstName;
  std::string BbsName;  // tells which DORINFO file was read
  bool operator==(const Fields&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Fields& f) {
  return os << "{args " << int(f.ArgCount) << ", port " << int(f.ComPort) << ", baud '" << f.BaudText
            << "', ansi " << f.AnsiEnabled << ", rows " << int(f.UserRows) << ", line " << int(f.LineNumber)
            << ", limit " << int(f.TimeLimitMinutes) << ", seen " << f.SwitchesSeen << ", user '" << f.UserName
            << "', first '" << f.UserFirstName << "', bbs '" << f.BbsName << "'}";
}

Fields Snapshot() {
  return {Door.ArgCount,  Door.ComPort,          Door.BaudText.str(), Door.AnsiEnabled,
          Door.UserRows,  Door.LineNumber,       Door.TimeLimitMinutes, Door.SwitchesSeen,
          Door.UserName.str(), Door.UserFirstName.str(), Door.BbsName.str()};
}

class CommandLineTest : public DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    UseTempDir();
  }
  void SetArgs(const std::vector<std::string>& args) {
    args_ = {"C:\\DOORS\\WALL\\QUIPSTAK.EXE"};
    args_.insert(args_.end(), args.begin(), args.end());
    std::vector<const char*> argv;
    for (const auto& a : args_) argv.push_back(a.c_str());
    pc::SetCommandLine(static_cast<int>(argv.size()), argv.data());
  }
  void WriteFile(const std::string& name, const std::string& bytes) {
    std::ofstream(temp_dir_ / name, std::ios::binary) << bytes;
  }
  // Runs OpenDoor; true when it ended the program (the usage screen).
  bool OpenDoorEnded(const char* title = "OneLiners") {
    try {
      OpenDoor(title);
    } catch (const pc::Halted& h) {
      EXPECT_EQ(h.exit_code, 0);
      return true;
    }
    return false;
  }
  std::vector<std::string> ScreenRows() const {
    std::vector<std::string> rows;
    for (int r = 0; r < pc_.video.Rows(); ++r) rows.push_back(pc_.ScreenRowTrimmed(r));
    return rows;
  }

  std::vector<std::string> args_;
};

struct SwitchCase {
  std::vector<std::string> args;
  std::function<void(Fields&)> change;  // from the fields after start-up
  bool ansi_before = true;
};

TEST_F(CommandLineTest, EachSwitchSetsItsField) {
  // One-line DORINFO files that say by their BBS name which one was read.
  for (const char* name : {"DORINFO1.DEF", "DORINFO2.DEF", "DORINFO5.DEF", "DORINFO0.DEF", "DOORINFO.DEF"}) {
    WriteFile(name, std::string(name) + "\r\n");
  }
  fs::copy_file(Fixture("callinfo_full.bbs"), temp_dir_ / "CALLINFO.BBS");
  fs::copy_file(Fixture("chain_full.txt"), temp_dir_ / "CHAIN.TXT");
  fs::copy_file(Fixture("doorsys_full.sys"), temp_dir_ / "DOOR.SYS");
  fs::create_directory(temp_dir_ / "node1");
  fs::copy_file(Fixture("door32_telnet.sys"), temp_dir_ / "node1/door32.sys");
  fs::copy_file(Fixture("doorsys_full.sys"), temp_dir_ / "node1/DOOR.SYS");

  auto bad = [](Fields& f) { f.ArgCount = 0; };
  // A one-line DORINFO file: its missing lines empty the speed and the names.
  auto dorinfo = [](Fields& f, const char* bbs) {
    f.BbsName = bbs;
    f.BaudText = "";
    f.UserName = "";
    f.UserFirstName = "";
  };
  auto doorsys = [](Fields& f) {
    f.ComPort = 1;
    f.BaudText = "14400";
    f.LineNumber = 3;
    f.UserName = "John Q Public";
    f.UserFirstName = "John";
    f.TimeLimitMinutes = 45;
  };
  const std::vector<SwitchCase> cases = {
      {{"/2"}, [](Fields& f) { f.ComPort = 1; }},
      {{"/0"}, [](Fields& f) { f.ComPort = 255; }},  // the speed stays "0": a local door
      {{"/2400"}, [](Fields& f) { f.BaudText = "2400"; }},
      {{"-38400"}, [](Fields& f) { f.BaudText = "38400"; }},
      {{"/D"}, doorsys},
      {{"/Dnode1"}, [](Fields& f) {  // the node's directory, DOOR32.SYS first
         f.BaudText = "115200";
         f.LineNumber = 3;
         f.UserName = "Darkstar";
         f.UserFirstName = "Darkstar";
         f.TimeLimitMinutes = 45;
         f.BbsName = "Mystic Bbs 1.12";
       }},
      {{"/Dnode1/door.sys"}, doorsys},
      {{"/d", "jr"}, [&](Fields& f) {  // name words after a drop file add to its name
         doorsys(f);
         f.ArgCount = 2;
         f.UserName = "John Q Public Jr";
       }},
      {{"/G3"}, [](Fields& f) { f.AnsiEnabled = true; }, false},
      {{"-g1"}, [](Fields& f) { f.AnsiEnabled = true; }, false},
      {{"/G2"}, [](Fields& f) { f.AnsiEnabled = false; }},
      {{"/G"}, [](Fields& f) { f.AnsiEnabled = false; }},
      {{"/L12"}, [](Fields& f) { f.UserRows = 12; }},
      {{"/L99"}, [](Fields& f) { f.UserRows = 24; }},  // no more than the local screen
      {{"/L10"}, bad},
      {{"/Lx"}, bad},
      {{"/L"}, bad},
      {{"/T30"}, [](Fields& f) { f.TimeLimitMinutes = 30; }},
      {{"/T90"}, [](Fields&) {}},
      {{"/Tabc"}, [](Fields&) {}},
      {{"/T-5"}, [](Fields&) {}},
      {{"/T"}, [](Fields&) {}},
      {{"/N7"}, [](Fields& f) { f.LineNumber = 7; }},
      {{"/N255"}, [](Fields& f) { f.LineNumber = 255; }},
      {{"/3", "/N"}, [](Fields& f) {
         f.ArgCount = 2;
         f.ComPort = 2;
         f.LineNumber = 3;
       }},
      {{"/N-1"}, bad},
      {{"/N256"}, bad},
      {{"/Nx"}, bad},
      {{"/R12"}, [&](Fields& f) {
         f.LineNumber = 12;
         dorinfo(f, "Dorinfo2.Def");
       }},
      {{"/R10"}, [&](Fields& f) {
         f.LineNumber = 10;
         dorinfo(f, "Dorinfo0.Def");
       }},
      {{"/R0"}, [&](Fields& f) { dorinfo(f, "Doorinfo.Def"); }},
      {{"/R"}, [&](Fields& f) { dorinfo(f, "Dorinfo1.Def"); }},
      {{"/N5", "/R"}, [&](Fields& f) {
         f.ArgCount = 2;
         f.LineNumber = 5;
         dorinfo(f, "Dorinfo5.Def");
       }},
      {{"/Rx"}, bad},
      {{"/W"}, [](Fields& f) {
         f.ComPort = 1;
         f.BaudText = "9600";
         f.UserName = "John Smith";
         f.UserFirstName = "John";
         f.TimeLimitMinutes = 20;
       }},
      {{"/WCHAIN.TXT"}, [](Fields& f) {
         f.ComPort = 1;
         f.BaudText = "2400";
         f.UserName = "John Smith";
         f.UserFirstName = "John";
         f.TimeLimitMinutes = 30;
         f.BbsName = "Wwiv Test Bbs";
       }},
      {{"/Q"}, [](Fields& f) { f.SwitchesSeen = 1u << ('Q' - 'A'); }},  // the application's own switch
      {{"-q"}, [](Fields& f) { f.SwitchesSeen = 1u << ('Q' - 'A'); }},
      {{"/X"}, bad},
      {{"--verbose"}, bad},  // only --version and --help are words of their own
      {{"/?"}, bad},
      {{"/"}, bad},
      {{"-"}, bad},
      {{"john", "smith"}, [](Fields& f) {
         f.ArgCount = 2;
         f.UserName = "John Smith";
         f.UserFirstName = "John";
       }},
      {{"the", "black", "knight"}, [](Fields& f) {
         f.ArgCount = 3;
         f.UserName = "The Black Knight";
         f.UserFirstName = "Black";
       }},
      // A name quoted into one argument splits at its blanks as DOS splits
      // the command line.
      {{"john smith"}, [](Fields& f) {
         f.UserName = "John Smith";
         f.UserFirstName = "John";
       }},
      {{" the  black\tknight "}, [](Fields& f) {
         f.UserName = "The Black Knight";
         f.UserFirstName = "Black";
       }},
      {{"", "bob"}, [](Fields& f) {  // an empty word names nobody
         f.UserName = "Bob";
         f.UserFirstName = "Bob";
       }},
      // A bad switch ends the reading: nothing after it counts.
      {{"/T20", "/X", "/T10", "bob"}, [](Fields& f) {
         f.ArgCount = 0;
         f.TimeLimitMinutes = 20;
       }},
  };
  for (const SwitchCase& c : cases) {
    std::string shown;
    for (const auto& a : c.args) shown += a + " ";
    SCOPED_TRACE(shown);
    Restart();
    SwitchHelpFor('Q') = "be quiet";
    SetArgs(c.args);
    Door.AnsiEnabled = c.ansi_before;
    Fields expected = Snapshot();
    expected.ArgCount = static_cast<uint8_t>(c.args.size());
    c.change(expected);
    ParseCommandLine();
    EXPECT_EQ(Snapshot(), expected);
    EXPECT_EQ(pc_.CountCallsAX(0x15, 0xDE07), 0u);
  }
}

TEST_F(CommandLineTest, LineNumberWithoutValueComesFromDesqview) {
  pc_.desqview_version = 0x022A;
  pc_.desqview_window = 4;
  Restart();
  SetArgs({"/3", "/N"});
  ParseCommandLine();
  EXPECT_EQ(Door.LineNumber, 4);
  EXPECT_EQ(pc_.CountCallsAX(0x15, 0xDE07), 1u);
}

// Where neither /L nor the drop file said the caller's rows, the serial
// driver's answer (its service 81h) gives them, within the limits of /L.
TEST_F(CommandLineTest, TheCallersRowsComeFromTheirTerminalWhenNothingElseSaidThem) {
  pc_.video.Resize(51, 80);  // a local screen of 50 text rows
  struct Case {
    std::vector<std::string> args;
    uint16_t columns, rows;  // what the driver knows; 0: unknown
    uint8_t user_rows;
    size_t asked;  // service 81h calls
  };
  const std::vector<Case> cases = {
      {{"/1", "/38400"}, 80, 40, 40, 1},
      {{"/1", "/38400"}, 0, 0, 24, 1},      // unknown: the rows stay as they start
      {{"/1", "/38400"}, 132, 60, 50, 1},   // no more than the local screen
      {{"/1", "/38400"}, 80, 8, 12, 1},     // no fewer than 12
      {{"/1", "/38400", "/L30"}, 80, 40, 30, 0},
      {{"/1", "/38400", "/D"}, 80, 40, 25, 0},  // the drop file's 25
      {{"/0"}, 80, 40, 24, 0},              // a local call asks nothing
  };
  fs::copy_file(Fixture("doorsys_full.sys"), temp_dir_ / "DOOR.SYS");
  for (const Case& c : cases) {
    Restart();
    pc_.SetCallersSize(c.columns, c.rows);
    SetArgs(c.args);
    ASSERT_FALSE(OpenDoorEnded());
    EXPECT_EQ(Door.UserRows, c.user_rows) << c.args.back() << " with " << c.rows << " rows";
    EXPECT_EQ(pc_.CountCallsAH(0x14, 0x81), c.asked) << c.args.back();
    FreeScreenModel();
  }
}

// A local screen that may grow (a headless PC's) grows for a caller who
// wants more rows than it has, and only then: 25 rows or fewer give what a
// screen of 25 rows gives, and a screen of fixed size keeps its rows.
TEST_F(CommandLineTest, AScreenThatMayGrowTakesATallCallersRows) {
  std::string doorsys = ReadWholeFile(Fixture("doorsys_full.sys"));
  const size_t rows_line = doorsys.find("GR\r\n25\r\n");
  ASSERT_NE(rows_line, std::string::npos);
  auto with_rows = [&](const std::string& rows) {
    std::string file = doorsys;
    file.replace(rows_line + 4, 2, rows);
    return file;
  };
  struct Case {
    std::vector<std::string> args;
    std::string drop_rows;   // line 21 of DOOR.SYS, for /D
    uint16_t terminal_rows;  // what the driver knows of the caller's terminal
    int screen_rows, grow_limit;
    uint8_t user_rows;
    int rows_after;  // the local screen's
    size_t grow_calls;
  };
  const std::vector<Case> cases = {
      {{"/L40"}, "", 0, 25, 61, 40, 41, 1},
      {{"/L60"}, "", 0, 25, 61, 60, 61, 1},
      {{"/L99"}, "", 0, 25, 61, 60, 61, 1},  // as far as the screen goes
      {{"/L26"}, "", 0, 25, 61, 26, 27, 1},
      {{"/L25"}, "", 0, 25, 61, 24, 25, 0},  // the status row keeps its place
      {{"/L24"}, "", 0, 25, 61, 24, 25, 0},
      {{"/L40"}, "", 0, 25, 0, 24, 25, 1},   // a screen of fixed size
      {{"/L40"}, "", 0, 46, 0, 40, 46, 0},   // a sysop's terminal of 46 rows
      {{"/L99"}, "", 0, 46, 0, 45, 46, 1},
      {{"/1", "/38400", "/D"}, "40", 0, 25, 61, 40, 41, 1},
      {{"/1", "/38400", "/D"}, "25", 0, 25, 61, 24, 25, 0},
      {{"/1", "/38400", "/D"}, "10", 0, 25, 61, 24, 25, 0},
      {{"/1", "/38400"}, "", 40, 25, 61, 40, 41, 1},
      {{"/1", "/38400"}, "", 25, 25, 61, 24, 25, 0},
      {{"/1", "/38400"}, "", 24, 25, 61, 24, 25, 0},
      {{"/1", "/38400"}, "", 40, 25, 0, 24, 25, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back() + " " + c.drop_rows + " on " + std::to_string(c.screen_rows) + " rows, limit " +
                 std::to_string(c.grow_limit) + ", terminal " + std::to_string(c.terminal_rows));
    pc_.video.Resize(c.screen_rows, 80);
    pc_.video.grow_limit = c.grow_limit;
    Restart();
    if (!c.drop_rows.empty()) WriteFile("DOOR.SYS", with_rows(c.drop_rows));
    pc_.SetCallersSize(c.terminal_rows ? 80 : 0, c.terminal_rows);
    SetArgs(c.args);
    ASSERT_FALSE(OpenDoorEnded());
    EXPECT_EQ(Door.UserRows, c.user_rows);
    EXPECT_EQ(pc_.video.Rows(), c.rows_after);
    EXPECT_EQ(Door.LocalRows, c.rows_after - 1);  // the status bar on the last row
    EXPECT_EQ(pc_.CountCallsAH(0x10, 0x80), c.grow_calls);
    FreeScreenModel();
  }
}

TEST_F(CommandLineTest, OpeningNamesTheChatLogAndCountsTheSeconds) {
  struct Case {
    std::vector<std::string> args;
    std::string log_name;
    int32_t seconds;
  };
  const std::vector<Case> cases = {
      {{"/N0", "/T30"}, "CHAT.LOG", 30 * 60},
      {{"/N7"}, "CHAT07.LOG", 60 * 60},
      {{"/N99", "/T0"}, "CHAT99.LOG", 0},
      {{"/N100"}, "CHAT100.LOG", 60 * 60},  // three digits rather than a tens character past '9'
      {{"/N255"}, "CHAT255.LOG", 60 * 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.log_name);
    Restart();
    SetArgs(c.args);
    ASSERT_FALSE(OpenDoorEnded());
    EXPECT_EQ(Door.LogFileName.str(), c.log_name);
    EXPECT_EQ(Door.SecondsLeft, c.seconds);
    EXPECT_EQ(Door.DoorTitle.str(), "OneLiner");
    EXPECT_TRUE(Door.ScreenModelReady);
    FreeScreenModel();
  }
}

// The sysop's log and consoles get the call's facts as a record, the
// caller's name whole whatever it holds.
TEST_F(CommandLineTest, OpeningTellsThePCTheCallsFacts) {
  struct Case {
    std::vector<std::string> args;
    int node;
    int minutes;
    std::string caller, speed;
  };
  const std::vector<Case> cases = {
      {{"/N7", "/T30", "/1", "/2400", "Ann", "Lee"}, 7, 30, "Ann Lee", "2400"},
      {{"/N0", "Ann,", "speed", "9600"}, 0, 60, "Ann, Speed 9600", "local"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caller);
    Restart();
    pc_.call_start.reset();
    SetArgs(c.args);
    ASSERT_FALSE(OpenDoorEnded());
    ASSERT_TRUE(pc_.call_start.has_value());
    EXPECT_EQ(pc_.call_start->node, c.node);
    EXPECT_EQ(pc_.call_start->time_limit_minutes, c.minutes);
    EXPECT_EQ(pc_.call_start->caller, c.caller);
    EXPECT_EQ(pc_.call_start->speed, c.speed);
    EXPECT_EQ(pc_.call_start->drop_file, "none");
    FreeScreenModel();
  }
}

// The banner as the wall shows it, on the caller's line and the local screen.
TEST_F(CommandLineTest, BannerReachesBothScreens) {
  const std::string credit =
      "Quipstack Door Library v1.10 - a door kit for small BBS doors\r\n"
      "Freely used by any door that reaches its callers through it\r\n";
  struct Case {
    const char* written_note;
    uint16_t desqview;
    std::string sent;
  };
  const std::vector<Case> cases = {
      {"", 0,
       "\x1b[0m\r\nONELINER - Quipstack\r\nWritten by A. Author\r\nVer 1.1 \r\n\r\n" + credit},
      {"and drawn", 0,
       "\x1b[0m\r\nONELINER - Quipstack\r\nWritten and drawn by A. Author\r\nVer 1.1 \r\n\r\n" + credit},
      {"", 0x022A,
       "\x1b[0m\r\nONELINER - Quipstack\r\nWritten by A. Author\r\nVer 1.1 \r\n\r\n" + credit +
           "Running under Desqview(tm) v2.42\r\n"},
      {"", 0x0205,
       "\x1b[0m\r\nONELINER - Quipstack\r\nWritten by A. Author\r\nVer 1.1 \r\n\r\n" + credit +
           "Running under Desqview(tm) v2.05\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sent);
    if (Door.ScreenModelReady) FreeScreenModel();
    pc_.desqview_version = c.desqview;
    Restart();
    pc_.line_out.clear();
    pc_.video.SetMode3();
    Door.LocalRow = 0;
    Door.LocalCol = 0;
    Door.ProgramName = "Quipstack";
    Door.AuthorText = "A. Author";
    Door.ProgramVersion = "1.1";
    Door.WrittenNote = c.written_note;
    SetArgs({"/1", "/2400", "/G1", "john"});
    ASSERT_FALSE(OpenDoorEnded());
    EXPECT_EQ(Sent(), c.sent);
    // The local screen shows the same lines from its second row.
    std::string local;
    for (int row = 0; row < 10; ++row) local += pc_.ScreenRowTrimmed(row) + "\r\n";
    std::string expected_local = c.sent.substr(4);  // after the colour reset
    expected_local.replace(expected_local.find("Ver 1.1 "), 8, "Ver 1.1");
    EXPECT_EQ(local.substr(0, expected_local.size()), expected_local);
    EXPECT_EQ(pc_.AttrAt(1, 0), 7);
  }
}

TEST_F(CommandLineTest, BannerLeavesOutWhatTheApplicationDidNotSet) {
  SetArgs({"/0"});  // local: nothing is sent
  ASSERT_FALSE(OpenDoorEnded("wall_of_text"));
  EXPECT_EQ(Sent(), "");
  const auto rows = ScreenRows();
  EXPECT_EQ(rows[0], "");
  EXPECT_EQ(rows[1], "WALL OF");  // the title keeps 8 characters, and its underscore is a blank
  EXPECT_EQ(rows[2], "");
  EXPECT_EQ(rows[3], "");
  EXPECT_EQ(rows[4], "Quipstack Door Library v1.10 - a door kit for small BBS doors");
  EXPECT_EQ(rows[5], "Freely used by any door that reaches its callers through it");
  EXPECT_EQ(rows[6], "");
}

TEST_F(CommandLineTest, UsageScreenFollowsTheBannerOnTheLocalScreenOnly) {
  const std::vector<std::string> usage = {
      "",
      "Usage:   ONELINER {options...} {username} {options...}",
      "",
      "Options: /<baud>  where <baud> = 0 for local",
      "         /<port>  where <port> = 1 to 4",
      "         /G<ANSI> where <ANSI> = 0 to 3",
      "         /L<rows> where <rows> = length of user's screen (12 to 60)",
      "         /N<line> where <line> = BBS line number (1 to 99)",
      "         /T<time> where <time> = max time in OneLiner (minutes)",
      "         /W<name> where <name> = filename of WWIV style chain file",
      "         /D<path> where <path> = DOOR.SYS or DOOR32.SYS, or its directory",
      "",
      "         /D => read GAP style DOOR.SYS file",
      "         /R => read RBBS style DORINFOn.DEF file",
      "         /W => read Wildcat style CALLINFO.BBS file",
  };
  struct Case {
    std::vector<std::string> args;
  };
  // No arguments at all, and a remote caller whose command line holds a bad
  // switch: the caller gets the banner but never the usage lines.
  for (const Case& c : std::vector<Case>{{{}}, {{"/1", "/2400", "/X", "john"}}}) {
    SCOPED_TRACE(c.args.size());
    if (Door.ScreenModelReady) FreeScreenModel();
    Restart();
    pc_.video.SetMode3();
    pc_.line_out.clear();
    Door.LocalRow = 0;
    Door.LocalCol = 0;
    pc::SetConsoleTextAttr(7);
    SetArgs(c.args);
    ASSERT_TRUE(OpenDoorEnded());
    const auto rows = ScreenRows();
    // The banner takes rows 0 to 5 (no application texts here).
    ASSERT_GE(rows.size(), 6 + usage.size());
    EXPECT_EQ(rows[1], "ONELINER");
    EXPECT_EQ(rows[4], "Quipstack Door Library v1.10 - a door kit for small BBS doors");
    for (size_t i = 0; i < usage.size(); ++i) EXPECT_EQ(rows[6 + i], usage[i]) << "usage line " << i + 1;
    EXPECT_EQ(rows[6 + usage.size()], "");
    EXPECT_EQ(Sent().find("Usage"), std::string::npos);
    EXPECT_EQ(pc_.video.CursorRow(), static_cast<int>(6 + usage.size()));
  }
}

TEST_F(CommandLineTest, UsageListsTheApplicationsSwitchesInLetterOrder) {
  SwitchHelpFor('A') = "add a line without asking";
  SwitchHelpFor('Z') = "zap the wall";
  SetArgs({"/?"});
  ASSERT_TRUE(OpenDoorEnded());
  const auto rows = ScreenRows();
  std::vector<std::string> tail;
  for (const auto& r : rows) {
    if (r.rfind("         /", 0) == 0 && r.find(" => ") != std::string::npos) tail.push_back(r);
  }
  EXPECT_EQ(tail, (std::vector<std::string>{"         /A => add a line without asking",
                                             "         /D => read GAP style DOOR.SYS file",
                                             "         /R => read RBBS style DORINFOn.DEF file",
                                             "         /W => read Wildcat style CALLINFO.BBS file",
                                             "         /Z => zap the wall"}));
}

// A DOOR32.SYS's line reaches the driver before the port is initialised; a
// local one, and every other drop file, make no such call.
TEST_F(CommandLineTest, TheLineADoor32SysNamesIsGivenToTheDriverBeforeTheInit) {
  fs::copy_file(Fixture("door32_telnet.sys"), temp_dir_ / "DOOR32.SYS");
  fs::copy_file(Fixture("door32_local.sys"), temp_dir_ / "local.door32.sys");
  fs::create_directory(temp_dir_ / "local");
  fs::copy_file(Fixture("door32_local.sys"), temp_dir_ / "local/DOOR32.SYS");
  fs::copy_file(Fixture("doorsys_full.sys"), temp_dir_ / "DOOR.SYS");

  SetArgs({"/D.", "/3"});  // the port switch after it moves the line to COM3
  ASSERT_FALSE(OpenDoorEnded());
  std::vector<pc::ScriptedPC::Call> fossil;
  for (const auto& c : pc_.calls) {
    if (c.vector == 0x14) fossil.push_back(c);
  }
  ASSERT_GE(fossil.size(), 2u);
  EXPECT_EQ(fossil[0].in.AH(), 0x80);
  EXPECT_EQ(fossil[0].in.AL(), 2);  // telnet
  EXPECT_EQ(fossil[0].in.bx, 0);
  EXPECT_EQ(fossil[0].in.cx, 7);
  EXPECT_EQ(fossil[0].in.dx, 2);
  EXPECT_EQ(fossil[1].in.AH(), 0x04);
  EXPECT_TRUE(Door.FossilActive);

  for (const char* dir : {"local", "local/door32.sys"}) {
    SCOPED_TRACE(dir);
    if (Door.ScreenModelReady) FreeScreenModel();
    Restart();
    SetArgs({std::string("/D") + dir});
    ASSERT_FALSE(OpenDoorEnded());
    EXPECT_EQ(Door.BaudText.str(), "0");
    EXPECT_EQ(pc_.CountCalls(0x14), 0u);
  }

  if (Door.ScreenModelReady) FreeScreenModel();
  Restart();
  SetArgs({"/D"});
  ASSERT_FALSE(OpenDoorEnded());
  EXPECT_EQ(pc_.CountCallsAH(0x14, 0x80), 0u);
  EXPECT_EQ(pc_.CountCallsAH(0x14, 0x04), 1u);
}

// --version and --help, typed by a sysop trying the door: on standard
// output, with nothing of the call opened and nothing sent to a caller.
TEST_F(CommandLineTest, VersionAndHelpGoToStandardOutputAndOpenNothing) {
  struct Case {
    std::vector<std::string> args;
    std::string starts;
    const char* holds;
  };
  const std::vector<Case> cases = {
      {{"--version"}, "Quipstack 1.1\n", nullptr},
      {{"/1", "/38400", "--version", "/X"}, "Quipstack 1.1\n", nullptr},
      {{"--help"}, "Quipstack 1.1\n\nUsage:   ONELINER {options...} {username} {options...}\n",
       "\n         /D<path> where <path> = DOOR.SYS or DOOR32.SYS, or its directory\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front());
    Restart();
    pc_.standard_output.clear();
    Door.ProgramName = "Quipstack";
    Door.ProgramVersion = "1.1";
    SetArgs(c.args);
    ASSERT_TRUE(OpenDoorEnded());
    EXPECT_EQ(pc_.standard_output.substr(0, c.starts.size()), c.starts);
    if (c.holds) {
      EXPECT_NE(pc_.standard_output.find(c.holds), std::string::npos) << pc_.standard_output;
    } else {
      EXPECT_EQ(pc_.standard_output, c.starts);
    }
    EXPECT_EQ(pc_.CountCalls(0x14), 0u);
    EXPECT_EQ(pc_.CountCalls(0x10), 0u) << "nothing on the local screen";
  }
}

TEST_F(CommandLineTest, AMissingDropFileIsNotedAndTheDoorOpens) {
  SetArgs({"/D", "/0"});
  ASSERT_FALSE(OpenDoorEnded());
  int notices = 0;
  for (const auto& r : ScreenRows()) notices += r == "*** Unable to open DOOR.SYS ***";
  EXPECT_EQ(notices, 1);
  EXPECT_EQ(Door.UserName.str(), "UNKNOWN");
  EXPECT_EQ(Door.ComPort, 255);
}

// The built door, started as a new sysop would try it, headless.
int RunDoor(const fs::path& dir, const std::string& args) {
  const std::string command = "cd '" + dir.string() + "' && env -u FOSSIL_COM1 -u FOSSIL_COM2 timeout 20 '" +
                              std::string(QS_DOOR_BINARY) + "' " + args + " </dev/null >out.txt 2>err.txt";
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(CommandLineTest, BuiltDoorEndsCleanlyWithoutArgumentsAndOpensFromDoorSys) {
  EXPECT_EQ(RunDoor(temp_dir_, ""), 0);
  // The usage screen is for the local console, never the process's output,
  // which may be the caller's line or a BBS's log.
  std::ifstream out(temp_dir_ / "out.txt", std::ios::binary);
  const std::string printed((std::istreambuf_iterator<char>(out)), std::istreambuf_iterator<char>());
  EXPECT_EQ(printed.find("Usage"), std::string::npos);
  EXPECT_EQ(RunDoor(temp_dir_, "/X"), 0);
  // A local DOOR.SYS: the door opens, then ends after saying its
  // configuration file is missing.
  fs::copy_file(Fixture("doorsys_local.sys"), temp_dir_ / "door.sys");
  EXPECT_EQ(RunDoor(temp_dir_, "/D"), 0);
  EXPECT_FALSE(fs::exists(temp_dir_ / "quipstak.dat"));
}

TEST_F(CommandLineTest, BuiltDoorPrintsItsVersionAndHelpOnStandardOutput) {
  EXPECT_EQ(RunDoor(temp_dir_, "--version"), 0);
  EXPECT_EQ(ReadWholeFile(temp_dir_ / "out.txt"), "Quipstack 1.1\n");
  EXPECT_EQ(RunDoor(temp_dir_, "--help"), 0);
  EXPECT_NE(ReadWholeFile(temp_dir_ / "out.txt").find("/D<path>"), std::string::npos);
  EXPECT_EQ(ReadWholeFile(temp_dir_ / "err.txt"), "");
}

}  // namespace
