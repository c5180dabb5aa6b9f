// The configuration record: its bytes, LoadConfig on the scripted PC, the
// exit credit, and the built door's exit codes for good and bad files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include "app/credit.h"
#include "app/program.h"
#include "app/wall_config.h"
#include "platform/scripted_screen.h"
#include "tests/support/door_fixture.h"
#include "tests/support/run_program.h"

namespace {

namespace fs = std::filesystem;

std::string Str(std::string_view v) { return std::string(v); }

// The pointer reaches into s and carries no length, so s must outlive the call it is passed to and
// hold a whole record.
const uint8_t* Raw(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// Values picked so that a misplaced byte shows. Title and InputHeading fill their room to the last
// character, while AskText leaves 14 of its 30 unused. Neighbouring booleans differ, and both
// numbers have unequal low and high bytes.
WallConfig Sample() {
  WallConfig c;
  c.Title = std::string(50, 'T');
  c.AskText = "Add a one-liner?";
  c.InputHeading = std::string(30, 'h');
  c.PromptChar = 0xAF;
  c.RandomColours = true;
  c.CentreHeader = false;
  c.PipeCodes = true;
  c.CentreLines = false;
  c.LineCount = -2;
  c.LineColour = 0x011F;
  return c;
}

// EXPECT rather than ASSERT, so one differing field does not hide the ones after it. A field
// missing from this list could be lost in a round trip without any test here noticing.
void ExpectSameConfig(const WallConfig& a, const WallConfig& b) {
  EXPECT_EQ(Str(a.Title.view()), Str(b.Title.view()));
  EXPECT_EQ(Str(a.AskText.view()), Str(b.AskText.view()));
  EXPECT_EQ(Str(a.InputHeading.view()), Str(b.InputHeading.view()));
  EXPECT_EQ(a.PromptChar, b.PromptChar);
  EXPECT_EQ(a.RandomColours, b.RandomColours);
  EXPECT_EQ(a.CentreHeader, b.CentreHeader);
  EXPECT_EQ(a.PipeCodes, b.PipeCodes);
  EXPECT_EQ(a.CentreLines, b.CentreLines);
  EXPECT_EQ(a.LineCount, b.LineCount);
  EXPECT_EQ(a.LineColour, b.LineColour);
}

TEST(WallConfigRecord, EncodesAtTheFixedOffsets) {
  const std::string bytes = EncodeWallConfig(Sample());
  // ASSERT, because substr below throws when its start lies beyond the end of a shorter string.
  ASSERT_EQ(bytes.size(), kWallConfigSize);
  // Each text is a length byte followed by its full room, whatever the length: 0 + 1 + 50 puts the
  // next length at 51, 51 + 1 + 30 the one after at 82, and 82 + 1 + 30 the prompt character at
  // 113.
  EXPECT_EQ(uint8_t(bytes[0]), 50);
  EXPECT_EQ(bytes.substr(1, 50), std::string(50, 'T'));
  EXPECT_EQ(uint8_t(bytes[51]), 16);
  EXPECT_EQ(bytes.substr(52, 16), "Add a one-liner?");
  EXPECT_EQ(bytes.substr(68, 14), std::string(14, '\0'));  // unused room
  EXPECT_EQ(uint8_t(bytes[82]), 30);
  EXPECT_EQ(uint8_t(bytes[113]), 0xAF);
  EXPECT_EQ(bytes.substr(114, 4), Bytes({1, 0, 1, 0}));
  EXPECT_EQ(bytes.substr(118, 2), Bytes({0xFE, 0xFF}));  // -2, little-endian
  EXPECT_EQ(bytes.substr(120, 2), Bytes({0x1F, 0x01}));

  ExpectSameConfig(DecodeWallConfig(Raw(bytes)), Sample());
}

// Patches one length byte at a time in a good record. The other two texts must keep their sizes,
// which shows that the field positions do not depend on the stored lengths.
TEST(WallConfigRecord, TextLengthBeyondTheRoomIsCutToIt) {
  std::string bytes = EncodeWallConfig(Sample());
  struct Case {
    size_t offset;
    uint8_t length;
    size_t title, ask, heading;
  };
  // A length of 51 is one more than Title's room and is cut to 50. A length of 0 gives an empty
  // text even though the old characters still follow it.
  const std::vector<Case> cases = {
      {0, 51, 50, 16, 30},
      {0, 255, 50, 16, 30},
      {51, 31, 50, 30, 30},
      {51, 0, 50, 0, 30},
      {82, 200, 50, 16, 30},
  };
  for (const Case& c : cases) {
    std::string b = bytes;
    b[c.offset] = static_cast<char>(c.length);
    const WallConfig d = DecodeWallConfig(Raw(b));
    EXPECT_EQ(d.Title.size(), c.title) << c.offset << "/" << int(c.length);
    EXPECT_EQ(d.AskText.size(), c.ask) << c.offset << "/" << int(c.length);
    EXPECT_EQ(d.InputHeading.size(), c.heading) << c.offset << "/" << int(c.length);
  }
  // A cut text keeps the characters of its own field, not the next one's.
  bytes[51] = static_cast<char>(255);
  // The 30 characters are the 16 of the question and the 14 zero bytes after it, ending just
  // before the heading's length byte at 82. Zero bytes do not end the text, as the view carries
  // its own length.
  EXPECT_EQ(Str(DecodeWallConfig(Raw(bytes)).AskText.view()), Str(bytes.substr(52, 30)));
}

TEST(WallConfigRecord, AnyNonZeroBooleanIsTrue) {
  // 0x80 and 0xFF are negative where char is signed, so a test for "greater than zero" would fail
  // here, as a comparison with 1 would for 2.
  for (int value : {0, 1, 2, 0x80, 0xFF}) {
    std::string b(kWallConfigSize, '\0');
    for (size_t offset = 114; offset <= 117; ++offset) b[offset] = static_cast<char>(value);
    const WallConfig d = DecodeWallConfig(Raw(b));
    EXPECT_EQ(d.RandomColours, value != 0) << value;
    EXPECT_EQ(d.CentreHeader, value != 0) << value;
    EXPECT_EQ(d.PipeCodes, value != 0) << value;
    EXPECT_EQ(d.CentreLines, value != 0) << value;
  }
}

TEST(WallConfigRecord, NumbersAreSignedLittleEndian) {
  struct Case {
    uint8_t lo, hi;
    int16_t value;
    uint8_t low_byte;
  };
  const std::vector<Case> cases = {
      {0x1F, 0x00, 0x1F, 0x1F},
      {0x1F, 0x01, 0x011F, 0x1F},
      {0xFF, 0xFF, -1, 0xFF},
      {0x00, 0x80, -32768, 0x00},
      {0xFF, 0x7F, 32767, 0xFF},
  };
  // The same two bytes go into both number fields. For example 0x1F, 0x01 is 0x1F + 256 * 1 =
  // 0x011F, and 0x00, 0x80 has only the sign bit set, hence -32768.
  for (const Case& c : cases) {
    std::string b(kWallConfigSize, '\0');
    b[118] = static_cast<char>(c.lo);
    b[119] = static_cast<char>(c.hi);
    b[120] = static_cast<char>(c.lo);
    b[121] = static_cast<char>(c.hi);
    const WallConfig d = DecodeWallConfig(Raw(b));
    EXPECT_EQ(d.LineCount, c.value);
    EXPECT_EQ(d.LineColour, c.value);
    EXPECT_EQ(static_cast<uint8_t>(d.LineColour & 0xFF), c.low_byte);
    // Encoding again must give back the same bytes from 118 on, so negative numbers survive the
    // trip in both directions.
    EXPECT_EQ(EncodeWallConfig(d).substr(118), b.substr(118));
  }
}

// ---- LoadConfig on the scripted PC ------------------------------------------

class LoadConfigTest : public DoorTest {
 protected:
  // Runs also after a test in which LoadConfig was left by an exception, so the file is closed
  // here before the base fixture tears down.
  void TearDown() override {
    CloseConfigFile();
    DoorTest::TearDown();
  }
  // The name is relative, so UseTempDir must come first. Opening truncates what an earlier round
  // wrote, and the unnamed stream closes at the end of the statement, before LoadConfig reads the
  // file.
  void WriteFile(const std::string& name, const std::string& bytes) {
    std::ofstream(name, std::ios::binary) << bytes;
  }
  // LoadConfig's exit code, or -1 when it returned.
  int Load() {
    try {
      LoadConfig();
    } catch (const pc::Halted& h) {
      return h.exit_code;
    }
    // Must differ from 0, since a missing configuration halts with exit code 0 and that is not the
    // same as returning.
    return -1;
  }
  // Row of the local screen holding the text, or -1.
  int RowWith(const std::string& text) {
    for (int row = 0; row < pc_.video.Rows(); ++row) {
      if (pc_.ScreenRow(row).find(text) != std::string::npos) return row;
    }
    return -1;
  }
};

constexpr const char* kMissing = "Config file does not exist in current directory";

TEST_F(LoadConfigTest, ReadsTheFirstRecordOfTheFile) {
  UseTempDir();
  const std::string record = EncodeWallConfig(Sample());
  // Nothing after the record, then 78 stray bytes, then a second whole record with default values:
  // none of them may change what is loaded.
  for (const std::string& extra : {std::string(), std::string(78, 'x'), EncodeWallConfig(WallConfig{})}) {
    WriteFile("quipstak.cfg", record + extra);
    // Without this reset the values loaded in the previous round would satisfy the comparison even
    // if nothing was read.
    Config = WallConfig{};
    EXPECT_EQ(Load(), -1) << extra.size();
    ExpectSameConfig(Config, Sample());
  }
}

TEST_F(LoadConfigTest, FindsTheFileWhateverItsCase) {
  UseTempDir();
  WriteFile("QUIPSTAK.CFG", EncodeWallConfig(Sample()));
  EXPECT_EQ(Load(), -1);
  ExpectSameConfig(Config, Sample());
}

TEST_F(LoadConfigTest, AMissingFileGivesTheMessageInYellowAndExitCodeZero) {
  UseTempDir();
  OpenForCaller();
  pc::SetConsoleTextAttr(0x17);  // grey on blue: the blue must stay
  WriteText("earlier text");
  EXPECT_EQ(Load(), 0);
  const int row = RowWith(kMissing);
  ASSERT_EQ(row, 0) << "the message follows the clear, top left";
  // The low four bits are the text colour and the bits above them the background: 0x17 becomes
  // 0x1E, grey 7 replaced by yellow 14, blue 1 kept.
  EXPECT_EQ(pc_.AttrAt(0, 0), 0x1E);
  EXPECT_EQ(RowWith("earlier text"), -1);
  // The caller sees only the cleared screen.
  EXPECT_EQ(Sent().find("Config file"), std::string::npos);
  // ESC [2J is the ANSI sequence that erases the whole display.
  EXPECT_NE(Sent().find("\x1b[2J"), std::string::npos);
}

TEST_F(LoadConfigTest, ADirectoryOfThatNameCountsAsMissing) {
  UseTempDir();
  fs::create_directory("quipstak.cfg");
  EXPECT_EQ(Load(), 0);
  EXPECT_GE(RowWith(kMissing), 0);
}

TEST_F(LoadConfigTest, AReadOnlyFileCountsAsMissing) {
  UseTempDir();
  WriteFile("quipstak.cfg", EncodeWallConfig(Sample()));
  // Replaces the whole mode, so no write bit is left for anyone. The record itself is complete,
  // and only the permissions can make the load fail.
  fs::permissions("quipstak.cfg", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  pc_.video.SetMode3();
  EXPECT_EQ(Load(), 0);
  EXPECT_GE(RowWith(kMissing), 0);
}

TEST_F(LoadConfigTest, AShortFileIsRunTimeError100) {
  UseTempDir();
  // The empty file, a single byte, and one byte less than a record, which is the nearest miss.
  for (size_t size : {size_t{0}, size_t{1}, kWallConfigSize - 1}) {
    WriteFile("quipstak.cfg", EncodeWallConfig(Sample()).substr(0, size));
    // Starts each size on a fresh screen, so that the message from the size before cannot pass for
    // this one.
    pc_.video.SetMode3();
    EXPECT_EQ(Load(), 100) << size;
    EXPECT_GE(RowWith("Runtime error 100"), 0) << size;
  }
}

TEST_F(LoadConfigTest, EndWithCreditLeavesOnlyTheCreditOnBothScreens) {
  UseTempDir();
  OpenForCaller();
  WriteText("something before");
  // Drops what the caller was sent so far, leaving only the output of EndWithCredit to be checked
  // below.
  TakeSent();
  // Stays -1 if EndWithCredit returns instead of halting, and the check for 0 then fails.
  int code = -1;
  try {
    EndWithCredit();
  } catch (const pc::Halted& h) {
    code = h.exit_code;
  }
  EXPECT_EQ(code, 0);
  const std::string credit = std::string("Quipstack v1.1 written by ") + kAuthorCredit;
  EXPECT_LE(std::string(kAuthorCredit).size(), 60u);
  EXPECT_EQ(RowWith("something before"), -1);
  EXPECT_EQ(pc_.ScreenRowTrimmed(0), credit);
  EXPECT_EQ(pc_.AttrAt(0, 0), 15);
  const std::string sent = Sent();
  // The last clear counts: a credit sent before it would be wiped from the caller's screen.
  const size_t clear = sent.rfind("\x1b[2J");
  ASSERT_NE(clear, std::string::npos);
  EXPECT_NE(sent.find(credit, clear), std::string::npos);
}

// ---- the built door ---------------------------------------------------------

class DoorBinaryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs running side by side apart, and the counter separates the
    // tests within one process.
    static int counter = 0;
    dir_ = fs::temp_directory_path() /
           ("qs-cfg-door-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    // With an error code remove_all reports a failure instead of throwing, so a failed clean-up
    // does not fail the test.
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  void WriteConfig(const std::string& bytes) { std::ofstream(dir_ / "quipstak.cfg", std::ios::binary) << bytes; }
  // A local call: a caller's name and no port or speed. Headless, no keys:
  // a door that gets as far as the wall waits there until it is killed.
  ProgramResult RunDoor(std::chrono::milliseconds patience, std::function<bool()> stop_when = {}) {
    ProgramOptions options;
    options.timeout = patience;
    options.stop_when = std::move(stop_when);
    return RunProgram(QS_DOOR_BINARY, {"Test", "Caller"}, dir_, options);
  }
  fs::path dir_;
};

TEST_F(DoorBinaryTest, NoConfigurationEndsWithExitCodeZero) {
  const ProgramResult r = RunDoor(std::chrono::seconds(10));
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_FALSE(fs::exists(dir_ / "quipstak.dat"));  // it stopped before the wall
}

// The same short file as in LoadConfigTest, but here the halt has to come out as the exit code of
// a real process.
TEST_F(DoorBinaryTest, AShortConfigurationEndsWithExitCode100) {
  WriteConfig(EncodeWallConfig(Sample()).substr(0, kWallConfigSize - 1));
  const ProgramResult r = RunDoor(std::chrono::seconds(10));
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 100);
  EXPECT_FALSE(fs::exists(dir_ / "quipstak.dat"));
}

TEST_F(DoorBinaryTest, AWholeConfigurationGoesOnToTheWall) {
  WallConfig c = Sample();
  // With 5 a new wall gets four blank lines and the seed line; Sample's -2 would leave the seed
  // line alone.
  c.LineCount = 5;
  const std::string record = EncodeWallConfig(c);
  for (const std::string& bytes : {record, record + std::string(40, '\x01')}) {
    // The run is stopped as soon as this file exists, so one left from the first round would stop
    // the second before the door had done anything.
    fs::remove(dir_ / "quipstak.dat");
    WriteConfig(bytes);
    // The data file appears once the door has gone past the configuration.
    const fs::path data = dir_ / "quipstak.dat";
    const ProgramResult r = RunDoor(std::chrono::seconds(20), [&] { return fs::exists(data); });
    // Either it waits for the caller's answer or it has ended normally.
    if (!r.timed_out) {
      EXPECT_EQ(r.exit_code, 0) << bytes.size();
    }
    EXPECT_NE(r.exit_code, 100) << bytes.size();
    EXPECT_TRUE(fs::exists(dir_ / "quipstak.dat")) << bytes.size();
  }
}

}  // namespace
