// The sysop's configuration tool: what it writes is what the door reads, and
// a value it refuses leaves the file as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/wall_config.h"
#include "tests/support/door_fixture.h"
#include "tests/support/run_program.h"

namespace {

namespace fs = std::filesystem;

// Runs the qscfg binary as a child process in a temporary directory, then judges it by its exit
// code, its messages, the bytes on disk and what the door's own LoadConfig makes of them. A
// typical test creates a record with new, changes it with set, and reads it back through Loaded()
// or FileBytes(). The child gets dir_ as its directory while LoadConfig looks in the current one,
// so both must be the same place. Loaded() works through the global Config and an open
// configuration file, which is why it resets the first and closes the second, and TearDown closes
// the file again.
class QscfgTest : public DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    dir_ = UseTempDir();
  }
  // The configuration file is closed before the base class cleans up, so a test that stopped early
  // leaves no handle open behind it.
  void TearDown() override {
    CloseConfigFile();
    DoorTest::TearDown();
  }
  ProgramResult Qscfg(const std::vector<std::string>& args) { return RunProgram(QS_QSCFG_BINARY, args, dir_); }
  // What the door reads from the current directory.
  WallConfig Loaded() {
    // Without this reset, a value from an earlier load could pass for one read from the file.
    Config = WallConfig{};
    try {
      LoadConfig();
    } catch (const pc::Halted& h) {
      // A fatal assertion can't be used in a function that returns a value, so the failure is
      // recorded and the test goes on with whatever Config holds by then.
      ADD_FAILURE() << "LoadConfig ended the program with " << h.exit_code;
    }
    CloseConfigFile();
    return Config;
  }
  std::string FileBytes(const std::string& name = "quipstak.cfg") { return ReadWholeFile(dir_ / name); }
  // Names in the directory, to see that no temporary file stays behind.
  std::vector<std::string> Listing() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
    // Directory iteration has no set order, and the tests compare this list with an exact vector.
    std::sort(names.begin(), names.end());
    return names;
  }
  fs::path dir_;
};

// With no assignments, new writes its defaults. The file must be exactly one record long, and the
// defaults must be usable by the door as they stand.
TEST_F(QscfgTest, NewWritesARecordTheDoorReads) {
  const ProgramResult r = Qscfg({"new"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(FileBytes().size(), kWallConfigSize);
  EXPECT_EQ(Listing(), std::vector<std::string>{"quipstak.cfg"});
  const WallConfig c = Loaded();
  EXPECT_FALSE(c.Title.empty());
  EXPECT_LE(c.Title.size(), 50u);
  EXPECT_FALSE(c.AskText.empty());
  EXPECT_FALSE(c.InputHeading.empty());
  // 20h is the space, so 21h is the first code that shows as a mark on the screen.
  EXPECT_GE(c.PromptChar, 0x21);
  EXPECT_GT(c.LineCount, 0);
  EXPECT_LE(c.LineCount, 49);  // the wall's table holds that many and the new one
  // The low four bits are the foreground and bits 4 to 6 the background; bit 7 is left out of the
  // comparison. 1Fh gives 15 on 1 and passes, while 11h would give 1 on 1, text in the colour of
  // its background.
  EXPECT_NE(c.LineColour & 0x0F, (c.LineColour >> 4) & 0x07) << "plain lines must be visible";
}

// The first set names all ten fields in one call, mixing the spellings of booleans and using a
// hexadecimal colour. The second names three, so the rest show whether set starts from the stored
// record or from defaults.
TEST_F(QscfgTest, SetChangesEveryFieldByName) {
  ASSERT_EQ(Qscfg({"new"}).exit_code, 0);
  // Fifty characters fill the title completely; one more is refused.
  const std::string title(50, 'W');
  const ProgramResult r = Qscfg({"set", "Title=" + title, "AskText=Leave your mark?", "InputHeading=Say it:",
                                 "PromptChar=:", "RandomColours=yes", "CentreHeader=no", "PipeCodes=true",
                                 "CentreLines=1", "LineCount=1", "LineColour=0x1F"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const WallConfig c = Loaded();
  EXPECT_EQ(std::string(c.Title.view()), title);
  EXPECT_EQ(std::string(c.AskText.view()), "Leave your mark?");
  EXPECT_EQ(std::string(c.InputHeading.view()), "Say it:");
  EXPECT_EQ(c.PromptChar, ':');
  EXPECT_TRUE(c.RandomColours);
  EXPECT_FALSE(c.CentreHeader);
  EXPECT_TRUE(c.PipeCodes);
  EXPECT_TRUE(c.CentreLines);
  EXPECT_EQ(c.LineCount, 1);
  EXPECT_EQ(c.LineColour, 0x1F);

  // Fields not named keep their values; an empty text is allowed.
  ASSERT_EQ(Qscfg({"set", "LineCount=32767", "AskText=", "centrelines=FALSE"}).exit_code, 0);
  // 32767 is the largest signed 16-bit value. The field name was given in lower case and its value
  // in capitals, so neither may be matched by case.
  const WallConfig d = Loaded();
  EXPECT_EQ(d.LineCount, 32767);
  EXPECT_TRUE(d.AskText.empty());
  EXPECT_FALSE(d.CentreLines);
  EXPECT_EQ(std::string(d.Title.view()), title);
  EXPECT_EQ(d.LineColour, 0x1F);
  EXPECT_EQ(Listing(), std::vector<std::string>{"quipstak.cfg"});
}

// Accepted texts are checked by the code page 437 bytes the door reads back, refused ones by the
// file staying as it was.
TEST_F(QscfgTest, TextsTypedInUtf8AreStoredInCodePage437) {
  ASSERT_EQ(Qscfg({"new"}).exit_code, 0);
  // This is 100 bytes as typed but 50 once converted, so it fits the title only if the length is
  // measured after conversion.
  std::string fifty_e;
  for (int i = 0; i < 50; ++i) fifty_e += "\xC3\xA9";  // é, two bytes each in UTF-8
  struct Case {
    std::string assignment;
    std::string title;  // what the door reads, or empty for the prompt cases
    // This is compared in the title cases too, where '>' is the default that new writes when
    // PromptChar is not named.
    uint8_t prompt;
  };
  const std::vector<Case> cases = {
      {"Title=Caf\xC3\xA9 \xE2\x96\x91", "Caf\x82 \xB0", '>'},  // é and a shade block
      {"Title=" + fifty_e, std::string(50, '\x82'), '>'},        // counted in characters
      {"Title=raw \x82", "raw \x82", '>'},                       // not UTF-8: bytes as given
      {"PromptChar=\xC2\xBB", "", 0xAF},                         // »
  };
  for (const Case& c : cases) {
    // Forcing a new record starts each case from the defaults, so a title or prompt from the case
    // before can't carry over.
    ASSERT_EQ(Qscfg({"new", "--force", c.assignment}).exit_code, 0) << c.assignment;
    const WallConfig w = Loaded();
    if (!c.title.empty()) {
      EXPECT_EQ(std::string(w.Title.view()), c.title) << c.assignment;
    }
    EXPECT_EQ(w.PromptChar, c.prompt) << c.assignment;
  }
  // Taken after the loop, so it holds the record of the last accepted case, which the refused
  // values below must not alter.
  const std::string before = FileBytes();
  // The first text has 51 characters, and the euro sign has no place in code page 437. The smiling
  // face and the house do have glyphs there, but at 01h and 7Fh, which are control codes, so they
  // are refused just like the plain tab and the 7Fh byte.
  for (const std::string& refused : {"Title=" + fifty_e + "\xC3\xA9", std::string("Title=\xE2\x82\xAC"),
                                     std::string("AskText=a\tb"), std::string("PromptChar=\xE2\x98\xBA"),
                                     std::string("InputHeading=a\x7F"), std::string("PromptChar=\xE2\x8C\x82")}) {
    const ProgramResult r = Qscfg({"set", refused});
    EXPECT_NE(r.exit_code, 0) << refused;
    EXPECT_EQ(FileBytes(), before) << refused;
  }
}

TEST_F(QscfgTest, BooleansTakeTheUsualSpellings) {
  ASSERT_EQ(Qscfg({"new"}).exit_code, 0);
  struct Case {
    const char* value;
    bool expected;
  };
  // The expected values alternate, so from the second case on, a set that reported success but
  // wrote nothing would leave the opposite value and fail.
  for (const Case& c : {Case{"yes", true}, Case{"no", false}, Case{"true", true}, Case{"false", false},
                        Case{"1", true}, Case{"0", false}, Case{"YES", true}, Case{"False", false}}) {
    const ProgramResult r = Qscfg({"set", std::string("PipeCodes=") + c.value});
    ASSERT_EQ(r.exit_code, 0) << c.value << ": " << r.err;
    EXPECT_EQ(Loaded().PipeCodes, c.expected) << c.value;
  }
}

// Each case must fail, say why on standard error and leave the file byte for byte the same.
// Comparing bytes rather than loaded fields also catches a rewrite that changes nothing the door
// would notice.
TEST_F(QscfgTest, RefusedValuesNameTheFieldAndLeaveTheFileAlone) {
  ASSERT_EQ(Qscfg({"new", "Title=Before"}).exit_code, 0);
  const std::string before = FileBytes();
  struct Case {
    std::vector<std::string> args;
    const char* named;  // the message names this
  };
  // The texts are one character over their limits of 50 and 30. 32768 and -32769 lie just outside
  // a signed 16-bit number and are refused by field name, while 0, -1 and -32768 fit the number
  // and fall to a separate rule, recognised by its words "at least 1". 0x10000 is the first value
  // that needs more than 16 bits.
  const std::vector<Case> cases = {
      {{"Title=" + std::string(51, 'x')}, "Title"},
      {{"AskText=" + std::string(31, 'x')}, "AskText"},
      {{"InputHeading=" + std::string(31, 'x')}, "InputHeading"},
      {{"PromptChar="}, "PromptChar"},
      {{"PromptChar=>>"}, "PromptChar"},
      {{"LineCount=32768"}, "LineCount"},
      {{"LineCount=-32769"}, "LineCount"},
      {{"LineCount=99999999999999999999"}, "LineCount"},
      {{"LineCount="}, "LineCount"},
      {{"LineCount=12abc"}, "LineCount"},
      // A wall that keeps no line, though every caller is told it was added.
      {{"LineCount=0"}, "at least 1"},
      {{"LineCount=-1"}, "at least 1"},
      {{"LineCount=-32768"}, "at least 1"},
      {{"LineColour=0x10000"}, "LineColour"},
      {{"LineColour=blue"}, "LineColour"},
      {{"RandomColours=maybe"}, "RandomColours"},
      {{"CentreHeader="}, "CentreHeader"},
      {{"Colour=7"}, "Colour"},
      {{"Title"}, "Title"},
      // One bad value stops the good ones around it too.
      {{"Title=After", "LineCount=70000", "PipeCodes=yes"}, "LineCount"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"set"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ProgramResult r = Qscfg(args);
    EXPECT_NE(r.exit_code, 0) << c.args[0];
    // Finding the name in the message shows that the value was refused for its own sake and not
    // because of some other failure.
    EXPECT_NE(r.err.find(c.named), std::string::npos) << c.args[0] << ": " << r.err;
    EXPECT_EQ(FileBytes(), before) << c.args[0];
  }
  EXPECT_EQ(Listing(), std::vector<std::string>{"quipstak.cfg"});

  // new refuses the same values and writes nothing.
  fs::remove(dir_ / "quipstak.cfg");
  EXPECT_NE(Qscfg({"new", "PromptChar=ab"}).exit_code, 0);
  EXPECT_TRUE(Listing().empty());
}

// What new does depends on three things: whether a file is there, whether values were given, and
// --force. A bare new over an existing file succeeds and keeps it, values without --force fail,
// and --force replaces the record.
TEST_F(QscfgTest, NewKeepsAnExistingFileUnlessForced) {
  ASSERT_EQ(Qscfg({"new", "Title=Mine"}).exit_code, 0);
  const std::string mine = FileBytes();

  // Kept, and said so, without failing a setup script that runs it again;
  // values that would not be written are refused.
  const ProgramResult kept = Qscfg({"new"});
  EXPECT_EQ(kept.exit_code, 0);
  // The notice goes to standard error even though the exit code is 0, so a script that ignores it
  // still sees success.
  EXPECT_NE(kept.err.find("kept"), std::string::npos) << kept.err;
  EXPECT_NE(kept.err.find("--force"), std::string::npos) << kept.err;
  EXPECT_EQ(FileBytes(), mine);
  const ProgramResult refused = Qscfg({"new", "Title=Lost"});
  EXPECT_NE(refused.exit_code, 0);
  EXPECT_NE(refused.err.find("qscfg set"), std::string::npos) << refused.err;
  EXPECT_EQ(FileBytes(), mine);

  ASSERT_EQ(Qscfg({"new", "--force", "Title=Fresh"}).exit_code, 0);
  EXPECT_EQ(std::string(Loaded().Title.view()), "Fresh");

  // The door finds QUIPSTAK.CFG as well, so that counts as existing too.
  fs::remove(dir_ / "quipstak.cfg");
  // The same valid record is put back under the capital name, so the refusal below comes from the
  // file being there and not from its content.
  std::ofstream(dir_ / "QUIPSTAK.CFG", std::ios::binary) << mine;
  EXPECT_NE(Qscfg({"new", "LineCount=5"}).exit_code, 0);
  EXPECT_EQ(Listing(), std::vector<std::string>{"QUIPSTAK.CFG"});
  ASSERT_EQ(Qscfg({"set", "Title=Upper"}).exit_code, 0);
  // Had set written to the lower-case name, a second file would be listed here on a file system
  // that tells case apart.
  EXPECT_EQ(Listing(), std::vector<std::string>{"QUIPSTAK.CFG"});
  EXPECT_EQ(std::string(Loaded().Title.view()), "Upper");
}

// A set may change the record's fields but nothing else about the file: not the bytes that follow
// the record, the mode or the owner.
TEST_F(QscfgTest, SetKeepsBytesAfterTheRecordAndThePermissions) {
  ASSERT_EQ(Qscfg({"new"}).exit_code, 0);
  const std::string tail = "sysop's notes\n";
  std::ofstream(dir_ / "quipstak.cfg", std::ios::binary | std::ios::app) << tail;
  // This is mode 0640. A replacement file created under the common umask 022 would come out as
  // 0644 and be noticed.
  const auto mode = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
  fs::permissions(dir_ / "quipstak.cfg", mode);
  // A sysop who changes the BBS user's file as root leaves it the user's.
  const bool root = geteuid() == 0;
  // Giving a file away needs root, so an ordinary run leaves out the ownership part. The user and
  // group numbers differ, which would reveal the two being swapped.
  if (root) {
    ASSERT_EQ(chown((dir_ / "quipstak.cfg").c_str(), 4321, 4322), 0);
  }
  ASSERT_EQ(Qscfg({"set", "LineCount=20"}).exit_code, 0);
  EXPECT_EQ(fs::status(dir_ / "quipstak.cfg").permissions(), mode);
  if (root) {
    struct stat st {};
    ASSERT_EQ(stat((dir_ / "quipstak.cfg").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 4321u);
    EXPECT_EQ(st.st_gid, 4322u);
  }
  const std::string bytes = FileBytes();
  // The size is asserted first because substr throws when its start lies past the end of the
  // string.
  ASSERT_EQ(bytes.size(), kWallConfigSize + tail.size());
  EXPECT_EQ(bytes.substr(kWallConfigSize), tail);
  EXPECT_EQ(Loaded().LineCount, 20);
}

TEST_F(QscfgTest, ShowPrintsEveryFieldInWords) {
  ASSERT_EQ(Qscfg({"new", "Title=Shown", "PipeCodes=yes", "CentreLines=no", "LineColour=0x1F"}).exit_code, 0);
  const ProgramResult r = Qscfg({"show"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // Some entries include the padding: names are filled to 15 columns, so PipeCodes is followed by
  // six spaces. The colour 0x1F is printed in decimal as 31, which is 1 * 16 + 15, white on blue.
  for (const char* expected : {"Title", "\"Shown\"", "AskText", "InputHeading", "PromptChar", "RandomColours",
                               "CentreHeader", "PipeCodes      yes", "CentreLines    no", "LineCount",
                               "LineColour     31 (white on blue)"}) {
    EXPECT_NE(r.out.find(expected), std::string::npos) << expected << "\n" << r.out;
  }
}

// Neither show nor set may make up a record. A missing file stays missing, and one too short to
// hold a record keeps its length.
TEST_F(QscfgTest, MissingAndShortFilesAreReported) {
  const ProgramResult none = Qscfg({"show"});
  EXPECT_NE(none.exit_code, 0);
  EXPECT_NE(none.err.find("quipstak.cfg"), std::string::npos) << none.err;
  EXPECT_NE(Qscfg({"set", "LineCount=3"}).exit_code, 0);
  EXPECT_TRUE(Listing().empty());

  // One hundred bytes is less than a record, and the message must give the length that was found.
  std::ofstream(dir_ / "quipstak.cfg", std::ios::binary) << std::string(100, '\0');
  const ProgramResult shorter = Qscfg({"show"});
  EXPECT_NE(shorter.exit_code, 0);
  EXPECT_NE(shorter.err.find("100 bytes"), std::string::npos) << shorter.err;
  EXPECT_NE(Qscfg({"set", "LineCount=3"}).exit_code, 0);
  EXPECT_EQ(FileBytes().size(), 100u);
}

TEST_F(QscfgTest, ShowWarnsOfAReadOnlyFileThatTheDoorWouldCallMissing) {
  ASSERT_EQ(Qscfg({"new"}).exit_code, 0);
  // A writable file must not bring up the warning, otherwise the check further down would prove
  // nothing.
  EXPECT_EQ(Qscfg({"show"}).err.find("read-only"), std::string::npos);
  fs::permissions(dir_ / "quipstak.cfg", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const ProgramResult r = Qscfg({"show"});
  // The file can still be shown, so this is a warning and not a failure.
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_NE(r.err.find("read-only"), std::string::npos) << r.err;
}

// The option is given once as two arguments and once joined with an equals sign. Both must reach
// the same file, and nothing may appear under the default name.
TEST_F(QscfgTest, FileOptionNamesAnotherPlace) {
  fs::create_directory(dir_ / "walls");
  const std::string path = (dir_ / "walls" / "main.cfg").string();
  ASSERT_EQ(Qscfg({"--file", path, "new", "LineCount=7"}).exit_code, 0);
  ASSERT_EQ(Qscfg({"--file=" + path, "set", "Title=Elsewhere"}).exit_code, 0);
  EXPECT_FALSE(fs::exists(dir_ / "quipstak.cfg"));
  // LoadConfig takes no path, so the file is moved to where the door looks. Finding both 7 and the
  // title shows that set built on what new had written there.
  fs::rename(path, dir_ / "quipstak.cfg");
  const WallConfig c = Loaded();
  EXPECT_EQ(c.LineCount, 7);
  EXPECT_EQ(std::string(c.Title.view()), "Elsewhere");
}

TEST_F(QscfgTest, SetFollowsASymbolicLink) {
  fs::create_directory(dir_ / "walls");
  ASSERT_EQ(Qscfg({"--file", (dir_ / "walls" / "real.cfg").string(), "new"}).exit_code, 0);
  fs::create_symlink("walls/real.cfg", dir_ / "quipstak.cfg");
  ASSERT_EQ(Qscfg({"set", "LineCount=33"}).exit_code, 0);
  // Renaming a finished file over this name would have replaced the link with an ordinary file and
  // left the target unchanged.
  EXPECT_TRUE(fs::is_symlink(dir_ / "quipstak.cfg"));
  EXPECT_EQ(Loaded().LineCount, 33);
  EXPECT_EQ(fs::directory_iterator(dir_ / "walls")->path().filename(), "real.cfg");
}

// The link first points at nothing, so new has to create its target and not a file in place of the
// link. A second name is then added to that target, and set must change the content that both
// names share.
TEST_F(QscfgTest, ALinkToAFileNotMadeYetAndAHardLinkStayLinks) {
  fs::create_directory(dir_ / "walls");
  fs::create_symlink("walls/real.cfg", dir_ / "quipstak.cfg");
  ASSERT_EQ(Qscfg({"new", "--force", "LineCount=4"}).exit_code, 0);
  EXPECT_TRUE(fs::is_symlink(dir_ / "quipstak.cfg"));
  EXPECT_EQ(Loaded().LineCount, 4);

  fs::create_directory(dir_ / "node2");
  fs::create_hard_link(dir_ / "walls" / "real.cfg", dir_ / "node2" / "quipstak.cfg");
  ASSERT_EQ(Qscfg({"set", "LineCount=9"}).exit_code, 0);
  // Replacing real.cfg by a rename would leave node2 with the old record and drop the link count
  // to 1.
  EXPECT_EQ(FileBytes("node2/quipstak.cfg"), FileBytes());
  EXPECT_EQ(Loaded().LineCount, 9);
  EXPECT_EQ(fs::hard_link_count(dir_ / "walls" / "real.cfg"), 2u);
  EXPECT_EQ(fs::directory_iterator(dir_ / "walls")->path().filename(), "real.cfg");
}

TEST_F(QscfgTest, UsageOnNoArgumentsHelpOrAnUnknownCommand) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, {"--help"}, {"-h"}, {"frobnicate"}, {"--file"}}) {
    const ProgramResult r = Qscfg(args);
    // Asking for help, or giving no arguments at all, is a success; an unknown command or an
    // option without its value is an error.
    const bool asked = args.empty() || args[0] == "--help" || args[0] == "-h";
    EXPECT_EQ(r.exit_code == 0, asked) << (args.empty() ? "(none)" : args[0]);
    // A missing option value has to fail, but the usage text is not demanded of it.
    if (args.size() == 1 && args[0] == "--file") continue;
    EXPECT_NE((r.out + r.err).find("Usage: qscfg"), std::string::npos) << (args.empty() ? "(none)" : args[0]);
  }
  EXPECT_TRUE(Listing().empty());
}

TEST_F(QscfgTest, ALineCountBelowTheLinesOnTheWallIsWarnedOf) {
  ASSERT_EQ(Qscfg({"new", "LineCount=10"}).exit_code, 0);
  std::string wall;
  for (int k = 1; k <= 6; ++k) wall += "Line " + std::to_string(k) + "\r\n";
  std::ofstream(dir_ / "quipstak.dat", std::ios::binary) << wall;

  // Six lines with a limit of 6 is the boundary: everything still fits, so there is nothing to
  // warn of.
  const ProgramResult same = Qscfg({"set", "LineCount=6"});
  ASSERT_EQ(same.exit_code, 0) << same.err;
  EXPECT_EQ(same.err.find("warning"), std::string::npos) << same.err;

  const ProgramResult lower = Qscfg({"set", "LineCount=4"});
  ASSERT_EQ(lower.exit_code, 0) << lower.err;
  EXPECT_NE(lower.err.find("holds 6 lines"), std::string::npos) << lower.err;
  // Six lines less a limit of 4 leaves 2 to go when the wall is next trimmed.
  EXPECT_NE(lower.err.find("the oldest 2 go"), std::string::npos) << lower.err;
  EXPECT_EQ(Loaded().LineCount, 4);
  EXPECT_EQ(ReadWholeFile(dir_ / "quipstak.dat"), wall);  // warned, not cut

  // Other fields leave LineCount alone and say nothing of it.
  EXPECT_EQ(Qscfg({"set", "Title=Other"}).err.find("warning"), std::string::npos);
}

// A record is built with known faults at known offsets, and check and show must both report them,
// exit with 1 and leave the file alone. The door is then shown to load that same record.
TEST_F(QscfgTest, CheckNamesEveryFieldNoSetWouldHaveWritten) {
  ASSERT_EQ(Qscfg({"new"}).exit_code, 0);
  const ProgramResult fine = Qscfg({"check"});
  EXPECT_EQ(fine.exit_code, 0) << fine.out << fine.err;
  EXPECT_EQ(Qscfg({"show"}).exit_code, 0);

  // 122 random bytes, fixed so the test always sees the same record.
  std::string bytes(kWallConfigSize, '\0');
  uint32_t x = 0x2545F491;
  for (char& b : bytes) {
    // This is a xorshift generator, which gives the same sequence on each run from a fixed start
    // that is not zero. The top eight bits of each step become a byte of the record.
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    b = static_cast<char>(x >> 24);
  }
  // A text is a length byte followed by its full width, so Title takes bytes 0 to 50, AskText 51
  // to 81 and InputHeading 82 to 112. The single-byte fields follow from 113. 200 is more than the
  // 50 characters Title has room for.
  bytes[0] = static_cast<char>(200);  // Title's length byte
  bytes[1] = 0x1B;                    // an ESC in it
  bytes[51] = 3, bytes[52] = 'a', bytes[53] = 0x07, bytes[54] = 'b';  // a bell in AskText
  bytes[82] = 2, bytes[83] = 'o', bytes[84] = 'k';                     // InputHeading is fine
  bytes[113] = 0x0D;                                                   // PromptChar a CR
  // 0 and 1 are the two values a boolean is written as, so the first two fields are in order,
  // while 02h and FFh have to be reported.
  bytes[114] = 0, bytes[115] = 1, bytes[116] = 2, bytes[117] = static_cast<char>(0xFF);
  // The number is stored low byte first: 0Dh and B6h make B60Dh, or 46605, and as a signed 16-bit
  // value that is 46605 - 65536 = -18931.
  bytes[118] = static_cast<char>(0x0D), bytes[119] = static_cast<char>(0xB6);  // LineCount -18931
  std::ofstream(dir_ / "quipstak.cfg", std::ios::binary) << bytes;

  for (const char* command : {"check", "show"}) {
    const ProgramResult r = Qscfg({command});
    EXPECT_EQ(r.exit_code, 1) << command;
    for (const char* named : {"Title: its length byte says 200", "Title: character 1 is the control code 1Bh",
                              "AskText: character 2 is the control code 07h", "PromptChar is the control code 0Dh",
                              "PipeCodes is the byte 02h", "CentreLines is the byte FFh", "LineCount is -18931"}) {
      EXPECT_NE(r.out.find(named), std::string::npos) << command << ": " << named << "\n" << r.out;
    }
    for (const char* fine_field : {"InputHeading", "RandomColours is", "CentreHeader is"}) {
      // The file name is part of the search because show also prints the names of sound fields in
      // its listing; the prefix picks out the complaints.
      EXPECT_EQ(r.out.find(std::string("quipstak.cfg: ") + fine_field), std::string::npos) << r.out;
    }
  }
  EXPECT_EQ(FileBytes(), bytes);  // looked at, never changed

  // The door still reads the record as it always did.
  const WallConfig c = Loaded();
  // The length byte of 200 is cut to the 50 characters the field can hold, and the 02h in
  // PipeCodes loads as true.
  EXPECT_EQ(c.Title.size(), 50u);
  EXPECT_EQ(c.LineCount, -18931);
  EXPECT_TRUE(c.PipeCodes);
}

}  // namespace

namespace {

// The expected mode is 0666 without the umask's bits and without bits the directory lacks. With
// umask 000 and a directory of 0750, 0666 loses the group's write bit and everything for others,
// which leaves 0640.
TEST_F(QscfgTest, ANewFileGetsTheUmasksPermissionsWithinTheDirectorys) {
  struct Case {
    mode_t umask_bits;
    mode_t dir_mode;
    mode_t file_mode;
  };
  const Case cases[] = {{022, 0775, 0644}, {002, 0775, 0664}, {077, 0775, 0600}, {000, 0750, 0640}};
  for (const Case& c : cases) {
    // A bare new keeps a file that exists, so without this the later cases would look at the first
    // one's mode.
    fs::remove(dir_ / "quipstak.cfg");
    fs::permissions(dir_, static_cast<fs::perms>(c.dir_mode));
    const mode_t before = umask(c.umask_bits);  // the child inherits it
    const ProgramResult r = Qscfg({"new"});
    // The umask belongs to the whole process, so it is put back before an assertion can leave the
    // test.
    umask(before);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const auto mode = static_cast<mode_t>(fs::status(dir_ / "quipstak.cfg").permissions());
    EXPECT_EQ(mode, c.file_mode) << "umask " << std::oct << c.umask_bits;
  }
  fs::permissions(dir_, fs::perms::owner_all);
}

TEST_F(QscfgTest, AConfigurationLinkedByAnotherUserIsNeitherReadNorWrittenThrough) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a link to another user needs root";
  // At 200 bytes it is longer than a record, so a refusal can't be put down to a short file, and
  // the repeated letter is easy to find in any output.
  const std::string secret(200, 'S');
  std::ofstream(dir_ / "secret", std::ios::binary) << secret;
  fs::create_symlink("secret", dir_ / "quipstak.cfg");
  // lchown changes the owner of the link itself and leaves the file it points to as it was.
  ASSERT_EQ(lchown((dir_ / "quipstak.cfg").c_str(), 61002, 61002), 0);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"set", "LineCount=5"}, {"show"}, {"new", "--force"}}) {
    const ProgramResult r = Qscfg(args);
    EXPECT_NE(r.exit_code, 0) << args[0];
    EXPECT_NE(r.err.find("does not follow"), std::string::npos) << args[0] << ": " << r.err;
    EXPECT_EQ(r.out.find("SSS"), std::string::npos) << args[0];
  }
  EXPECT_EQ(FileBytes("secret"), secret);
  // The link must survive too: new with --force may not get round the refusal by replacing it.
  EXPECT_TRUE(fs::is_symlink(dir_ / "quipstak.cfg"));
}

}  // namespace
