// The drop-file readers against small files, one per case, in
// tests/fixtures/dropfiles: which fields each line sets, the line rules
// (CR, LF, Ctrl-Z, long lines), files that are missing or cannot be read,
// and a drop file found by its path.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "door/setup/door_internals.h"
#include "platform/files/paths.h"
#include "platform/scripted_screen.h"
#include "tests/support/door_fixture.h"

namespace {

namespace fs = std::filesystem;

// The fields the readers write, as one value to compare.
struct Fields {
  uint8_t ComPort;
  std::string BaudText;
  uint8_t LineNumber;
  std::string UserName;
  std::string UserFirstName;
  uint8_t TimeLimitMinutes;
  bool AnsiEnabled;
  uint8_t UserRows;
  std::string SysopName;
  std::string BbsName;
  uint8_t HandedLineType = 0;
  int32_t HandedLineHandle = -1;
  bool operator==(const Fields&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Fields& f) {
  return os << "{port " << int(f.ComPort) << ", baud '" << f.BaudText << "', line " << int(f.LineNumber)
            << ", user '" << f.UserName << "', first '" << f.UserFirstName << "', limit "
            << int(f.TimeLimitMinutes) << ", ansi " << f.AnsiEnabled << ", rows " << int(f.UserRows)
            << ", sysop '" << f.SysopName << "', bbs '" << f.BbsName << "', handed " << int(f.HandedLineType)
            << ":" << f.HandedLineHandle << "}";
}

Fields Snapshot() {
  return {Door.ComPort,          Door.BaudText.str(), Door.LineNumber, Door.UserName.str(),
          Door.UserFirstName.str(), Door.TimeLimitMinutes, Door.AnsiEnabled, Door.UserRows,
          Door.SysopName.str(),  Door.BbsName.str(), Internals.HandedLineType, Internals.HandedLineHandle};
}

fs::path Fixture(const std::string& name) { return fs::path(QS_SOURCE_DIR) / "tests/fixtures/dropfiles" / name; }

class DropFilesTest : public DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    UseTempDir();
  }
  // Puts a fixture in the working directory under the name a reader expects.
  void Place(const std::string& fixture, const std::string& as) {
    // libstdc++ for Windows does not overwrite in copy_file, so the old copy goes first.
    fs::remove(temp_dir_ / as);
    fs::copy_file(Fixture(fixture), temp_dir_ / as);
  }
  // Local screen rows that show a notice.
  int NoticeRows() const {
    int n = 0;
    for (int row = 0; row < pc_.video.Rows(); ++row) {
      if (pc_.ScreenRow(row).find("***") != std::string::npos) ++n;
    }
    return n;
  }
};

void DoorSys() { ReadDoorSys(); }
void Dorinfo1() { ReadDorinfo("DORINFO1.DEF"); }
void Callinfo() { ReadCallinfo(); }
void Chain() { ReadChainFile("CHAIN.TXT"); }
void Door32() { ReadDoor32Sys("DOOR32.SYS"); }

// The full DOOR.SYS example and what it gives.
Fields FullDoorSys() {
  return {1, "14400", 3, "John Q Public", "John", 45, true, 24, "Jane Sysop", ""};
}
Fields FullDorinfo() {
  return {0, "2400", 0, "Mary Smith", "Mary", 30, true, 24, "John Doe", "The Test Bbs"};
}
Fields FullChain() {
  return {1, "2400", 0, "John Smith", "John", 30, true, 24, "Jane Sysop", "Wwiv Test Bbs"};
}
// A telnet caller on socket 7 at node 3, shown by the handle; the file names
// no sysop.
Fields FullDoor32() {
  return {0, "115200", 3, "Darkstar", "Darkstar", 45, true, 24, "Sysop", "Mystic Bbs 1.12", 2, 7};
}

struct ReadCase {
  const char* fixture;
  const char* file_name;  // as the reader looks for it
  void (*reader)();
  std::function<Fields()> expected;
  bool ansi_before = true;  // to see a flag being set, start with it clear
};

TEST_F(DropFilesTest, EachFileSetsItsFields) {
  auto with = [](Fields (*base)(), std::function<void(Fields&)> change) {
    return [base, change] {
      Fields f = base();
      change(f);
      return f;
    };
  };
  const std::vector<ReadCase> cases = {
      {"doorsys_full.sys", "DOOR.SYS", DoorSys, FullDoorSys},
      {"doorsys_full.sys", "door.sys", DoorSys, FullDoorSys},  // the BBS wrote it in lower case
      {"doorsys_limit90.sys", "DOOR.SYS", DoorSys, with(FullDoorSys, [](Fields& f) { f.TimeLimitMinutes = 60; })},
      {"doorsys_rows10.sys", "DOOR.SYS", DoorSys, FullDoorSys},  // 10 rows keeps 24
      {"doorsys_ng.sys", "DOOR.SYS", DoorSys, with(FullDoorSys, [](Fields& f) { f.AnsiEnabled = false; })},
      {"doorsys_limit_space.sys", "DOOR.SYS", DoorSys,
       with(FullDoorSys, [](Fields& f) { f.TimeLimitMinutes = 60; })},
      {"doorsys_the_wizard.sys", "DOOR.SYS", DoorSys, with(FullDoorSys, [](Fields& f) {
         f.UserName = "The Wizard";
         f.UserFirstName = "Wizard";
       })},
      {"doorsys_prince.sys", "DOOR.SYS", DoorSys, with(FullDoorSys, [](Fields& f) {
         f.UserName = "Prince";
         f.UserFirstName = "Prince";
       })},
      // COM with no digit keeps the port; node 300, -5 minutes and an empty
      // graphics line change nothing; $1E rows is 30, capped at 24; one of
      // the sysop's two trailing spaces goes.
      {"doorsys_odd_values.sys", "DOOR.SYS", DoorSys,
       with(FullDoorSys,
            [](Fields& f) {
              f.ComPort = 0;
              f.LineNumber = 0;
              f.TimeLimitMinutes = 60;
              f.AnsiEnabled = false;
              f.SysopName = "Jane ";
            }),
       false},
      // Three lines: the rest read as empty, so the names are emptied and
      // the numbers fail and keep their values.
      {"doorsys_short.sys", "DOOR.SYS", DoorSys,
       [] { return Fields{1, "2400", 0, "", "", 60, true, 24, "", ""}; }},
      // CR alone ends line 2, the LF inside line 3 is part of it, line 10 is
      // cut to 255 characters and its rest skipped, and the Ctrl-Z in line
      // 20 ends the file before the 15 rows of line 21.
      {"doorsys_endings.sys", "DOOR.SYS", DoorSys,
       [] {
         return Fields{1, "9600", 7, ("John " + std::string(250, 'x')).replace(5, 1, "X"), "John", 30, true, 24,
                       "", ""};
       }},
      // Files a BBS on Unix wrote, with a LF alone at each line end.
      {"doorsys_unix.sys", "door.sys", DoorSys, FullDoorSys},
      {"dorinfo_unix.def", "dorinfo1.def", Dorinfo1, FullDorinfo},
      {"chain_unix.txt", "CHAIN.TXT", Chain, FullChain},
      {"dorinfo_full.def", "DORINFO1.DEF", Dorinfo1, FullDorinfo},
      {"dorinfo_full.def", "dorinfo1.def", Dorinfo1, FullDorinfo},
      {"dorinfo_no_sysop_last.def", "DORINFO1.DEF", Dorinfo1,
       with(FullDorinfo, [](Fields& f) { f.SysopName = "John"; })},
      {"dorinfo_last_name_only.def", "DORINFO1.DEF", Dorinfo1, with(FullDorinfo, [](Fields& f) {
         f.UserName = "Smith";
         f.UserFirstName = "";
       })},
      {"dorinfo_the_wizard.def", "DORINFO1.DEF", Dorinfo1, with(FullDorinfo, [](Fields& f) {
         f.UserName = "The Wizard";
         f.UserFirstName = "Wizard";
       })},
      {"dorinfo_speed_no_space.def", "DORINFO1.DEF", Dorinfo1, with(FullDorinfo, [](Fields& f) { f.BaudText = ""; })},
      {"dorinfo_ansi0.def", "DORINFO1.DEF", Dorinfo1, with(FullDorinfo, [](Fields& f) { f.AnsiEnabled = false; })},
      {"dorinfo_ansi2.def", "DORINFO1.DEF", Dorinfo1, with(FullDorinfo, [](Fields& f) { f.AnsiEnabled = false; })},
      {"dorinfo_full.def", "DORINFO1.DEF", Dorinfo1, FullDorinfo, false},  // 1 sets the flag
      {"dorinfo_ansi3.def", "DORINFO1.DEF", Dorinfo1, FullDorinfo, false},
      // Leaves the graphics flag, the line, the sysop and the BBS alone.
      {"callinfo_full.bbs", "CALLINFO.BBS", Callinfo,
       [] { return Fields{1, "9600", 0, "John Smith", "John", 20, false, 24, "Sysop", ""}; }, false},
      {"callinfo_full.bbs", "callinfo.bbs", Callinfo,
       [] { return Fields{1, "9600", 0, "John Smith", "John", 20, true, 24, "Sysop", ""}; }},
      {"chain_full.txt", "CHAIN.TXT", Chain, FullChain},
      {"chain_full.txt", "CHAIN.TXT", Chain, FullChain, false},
      // Seconds left: 60 minutes is not below 60; spaces before the number
      // are skipped; no full stop, half a minute and blanks change nothing;
      // 66136 seconds is 1102 minutes, not its low 16 bits' 10.
      {"chain_seconds_equal.txt", "CHAIN.TXT", Chain, with(FullChain, [](Fields& f) { f.TimeLimitMinutes = 60; })},
      {"chain_seconds_spaces.txt", "CHAIN.TXT", Chain, FullChain},
      {"chain_seconds_no_stop.txt", "CHAIN.TXT", Chain, with(FullChain, [](Fields& f) { f.TimeLimitMinutes = 60; })},
      {"chain_seconds_half_minute.txt", "CHAIN.TXT", Chain,
       with(FullChain, [](Fields& f) { f.TimeLimitMinutes = 60; })},
      {"chain_seconds_blank.txt", "CHAIN.TXT", Chain, with(FullChain, [](Fields& f) { f.TimeLimitMinutes = 60; })},
      {"chain_seconds_many_hours.txt", "CHAIN.TXT", Chain,
       with(FullChain, [](Fields& f) { f.TimeLimitMinutes = 60; })},
      // The remote flag decides the speed: local, or remote on a "KB" line,
      // is "0"; without a flag the speed stays as it was.
      {"chain_local.txt", "CHAIN.TXT", Chain, with(FullChain, [](Fields& f) { f.BaudText = "0"; })},
      {"chain_remote_kb.txt", "CHAIN.TXT", Chain, with(FullChain, [](Fields& f) { f.BaudText = "0"; })},
      {"chain_no_remote_flag.txt", "CHAIN.TXT", Chain, with(FullChain, [](Fields& f) { f.BaudText = "57600"; })},
      {"door32_telnet.sys", "DOOR32.SYS", Door32, FullDoor32},
      {"door32_telnet.sys", "door32.sys", Door32, FullDoor32},
      {"door32_unix.sys", "DOOR32.SYS", Door32, FullDoor32},
      // Comm type 0: a local call, whatever the handle and speed lines say.
      {"door32_local.sys", "DOOR32.SYS", Door32, with(FullDoor32, [](Fields& f) {
         f.BaudText = "0";
         f.HandedLineType = 0;
         f.HandedLineHandle = -1;
       })},
      {"door32_serial.sys", "DOOR32.SYS", Door32, with(FullDoor32, [](Fields& f) {
         f.BaudText = "38400";
         f.HandedLineType = 1;
         f.HandedLineHandle = 4;
       })},
      {"door32_ascii.sys", "DOOR32.SYS", Door32, with(FullDoor32, [](Fields& f) { f.AnsiEnabled = false; })},
      {"door32_rip4.sys", "DOOR32.SYS", Door32, FullDoor32, false},
      {"door32_minutes90.sys", "DOOR32.SYS", Door32, with(FullDoor32, [](Fields& f) { f.TimeLimitMinutes = 60; })},
      // No handle: the real name stands in, through the name rules.
      {"door32_no_handle.sys", "DOOR32.SYS", Door32, with(FullDoor32, [](Fields& f) {
         f.UserName = "The Black Knight";
         f.UserFirstName = "Black Knight";
       })},
      // A handle that is no number still names a telnet line, one the driver
      // will refuse; a speed of 0 does not make the telnet call local.
      {"door32_bad_handle.sys", "DOOR32.SYS", Door32, with(FullDoor32, [](Fields& f) {
         f.BaudText = "38400";
         f.HandedLineHandle = -1;
       })},
      // Three lines: the names are emptied, the numbers keep their values.
      {"door32_short.sys", "DOOR32.SYS", Door32,
       [] { return Fields{0, "38400", 0, "", "", 60, true, 24, "Sysop", "", 2, 7}; }},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(std::string(c.fixture) + " as " + c.file_name);
    Restart();
    for (const auto& entry : fs::directory_iterator(temp_dir_)) fs::remove(entry.path());
    Place(c.fixture, c.file_name);
    Door.AnsiEnabled = c.ansi_before;
    Door.BaudText = "57600";  // a speed from an earlier switch
    c.reader();
    EXPECT_EQ(Snapshot(), c.expected());
    EXPECT_EQ(NoticeRows(), 0);
  }
}

TEST_F(DropFilesTest, TheLaterReaderWinsAndTheLimitIsTheSmaller) {
  Place("doorsys_full.sys", "DOOR.SYS");
  Place("chain_seconds_equal.txt", "CHAIN.TXT");
  ReadChainFile("CHAIN.TXT");  // gives no lower limit
  ReadDoorSys();               // 45 minutes
  Fields expected = FullDoorSys();
  expected.BbsName = "Wwiv Test Bbs";  // DOOR.SYS has no BBS name
  EXPECT_EQ(Snapshot(), expected);

  Restart();
  Place("chain_full.txt", "CHAIN.TXT");
  ReadDoorSys();               // 45
  ReadChainFile("CHAIN.TXT");  // 30, and its names, port and speed
  expected = FullChain();
  expected.LineNumber = 3;  // the chain file has no line number
  EXPECT_EQ(Snapshot(), expected);

  Restart();
  Place("doorsys_limit90.sys", "DOOR.SYS");
  ReadChainFile("CHAIN.TXT");
  ReadDoorSys();  // 90 does not raise the chain file's 30
  EXPECT_EQ(Door.TimeLimitMinutes, 30);
}

TEST_F(DropFilesTest, AFileThatCannotBeOpenedGivesOneNoticeAndChangesNothing) {
  struct Case {
    std::function<void()> read;
    std::string notice;
  };
  const std::vector<Case> cases = {
      {[] { ReadDoorSys(); }, "*** Unable to open DOOR.SYS ***"},
      {[] { ReadCallinfo(); }, "*** Unable to open CALLINFO.BBS ***"},
      {[] { ReadDorinfo("DORINFO3.DEF"); }, "*** Unable to open DORINFO3.DEF ***"},
      {[] { ReadChainFile("wwiv/chain.txt"); }, "*** Unable to open wwiv/chain.txt ***"},
      {[] { ReadChainFile("SUBDIR"); }, "*** Unable to open SUBDIR ***"},  // a directory is no file
      {[] { ReadDoor32Sys("DOOR32.SYS"); }, "*** Unable to open DOOR32.SYS ***"},
      {[] { ReadDropFileAt("SUBDIR"); }, "*** Unable to open " + pc::JoinPath("SUBDIR", "DOOR.SYS") + " ***"},  // holds neither file
      {[] { ReadDropFileAt("node9/door32.sys"); }, "*** Unable to open node9/door32.sys ***"},
  };
  fs::create_directory(temp_dir_ / "SUBDIR");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.notice);
    Restart();
    pc_.video.SetMode3();
    const Fields before = Snapshot();
    c.read();
    EXPECT_EQ(Snapshot(), before);
    EXPECT_EQ(NoticeRows(), 1);
    bool shown = false;
    for (int row = 0; row < pc_.video.Rows(); ++row) shown |= pc_.ScreenRowTrimmed(row) == c.notice;
    EXPECT_TRUE(shown);
    EXPECT_EQ(Sent(), "");
  }
}

// A path names the drop file itself (by its name, in any case) or the
// node's directory holding it; DOOR32.SYS comes first there.
TEST_F(DropFilesTest, APathNamesTheFileOrItsDirectory) {
  struct Case {
    std::vector<std::pair<const char*, const char*>> files;  // fixture, placed as
    const char* path;
    std::function<Fields()> expected;
  };
  const std::vector<Case> cases = {
      {{{"door32_telnet.sys", "node1/door32.sys"}, {"doorsys_full.sys", "node1/DOOR.SYS"}}, "node1", FullDoor32},
      {{{"door32_telnet.sys", "node1/DOOR32.SYS"}}, "node1/", FullDoor32},
      {{{"doorsys_full.sys", "node1/door.sys"}}, "node1", FullDoorSys},
      {{{"door32_telnet.sys", "node1/Door32.Sys"}, {"doorsys_full.sys", "node1/DOOR.SYS"}}, "node1/DOOR32.SYS",
       FullDoor32},
      {{{"door32_telnet.sys", "node1/door32.sys"}, {"doorsys_full.sys", "node1/door.sys"}}, "node1/DOOR.SYS",
       FullDoorSys},
      // Any other name is a DOOR.SYS, the format /D has always read.
      {{{"doorsys_full.sys", "node1/drop.txt"}}, "node1/drop.txt", FullDoorSys},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    Restart();
    fs::remove_all(temp_dir_ / "node1");
    fs::create_directory(temp_dir_ / "node1");
    for (const auto& [fixture, as] : c.files) Place(fixture, as);
    Door.BaudText = "57600";
    ReadDropFileAt(c.path);
    EXPECT_EQ(Snapshot(), c.expected());
    EXPECT_EQ(NoticeRows(), 0);
  }
}

TEST_F(DropFilesTest, AFileThatFailsToReadKeepsEveryField) {
  // Reading this file gives an input/output error from the first byte on.
#ifdef _WIN32
  GTEST_SKIP() << "Windows has no file whose every read fails";
#endif
  if (!fs::exists("/proc/self/mem")) GTEST_SKIP() << "no /proc/self/mem to fail a read";
  fs::create_symlink("/proc/self/mem", temp_dir_ / "DOOR.SYS");
  Door.BaudText = "2400";
  const Fields before = Snapshot();
  ReadDoorSys();
  ReadChainFile("/proc/self/mem");
  EXPECT_EQ(Snapshot(), before);  // the speed too: no half-read line becomes the speed
  EXPECT_EQ(NoticeRows(), 0);
}

TEST(NumberText, ReadsAsDropFilesAndSwitchesWriteNumbers) {
  struct Case {
    const char* text;
    std::optional<int32_t> value;
  };
  const std::vector<Case> cases = {
      {"45", 45},           {"  45", 45},       {"+7", 7},          {"-5", -5},
      {"$1E", 30},          {"$ff", 255},       {"-$10", -16},      {"0", 0},
      {"2147483647", 2147483647},                {"-2147483648", INT32_MIN},
      {"2147483648", std::nullopt},              {"$80000000", std::nullopt},
      {"99999999999999999999", std::nullopt},    {"45 ", std::nullopt},
      {"", std::nullopt},   {"   ", std::nullopt}, {"+", std::nullopt}, {"$", std::nullopt},
      {"-$", std::nullopt}, {"4x", std::nullopt}, {"$1G", std::nullopt}, {"1E", std::nullopt},
      {"\t5", std::nullopt}, {"--5", std::nullopt}, {"3.5", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ReadLongNumber(c.text), c.value);
  }
  // The fields take the low 16 bits.
  EXPECT_EQ(ReadNumber("65566"), int16_t{30});
  EXPECT_EQ(ReadNumber("40000"), int16_t{-25536});
  EXPECT_EQ(ReadNumber("x"), std::nullopt);
}

}  // namespace
