// The sysop's wall tool: each command on small walls, changes that keep the
// lines doors add meanwhile, and walls it must not touch.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/wall_store.h"
#include "app/wall_config.h"
#include "tools/shared/wall_tool.h"
#include "platform/scripted_pc.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

// Tries the qswall commands on small walls in a scratch directory and compares the exit code, the
// message and the wall's exact bytes. Most tests start the real binary through Qswall(), with
// Put() laying out the files beforehand and Wall() reading the result. Terminal colours are tested
// by calling the tool's functions directly, since output caught from a child is no terminal. One
// test forks doors that call SaveLines while the tool removes a line, and the last runs a script
// of the README's commands.
const std::string kDos = "One\r\nTwo\r\nThree\r\n";
// The same three lines as kDos with bare line feeds. Commands that rewrite the wall turn them into
// CR LF, so expected results can be built from kDos.
const std::string kLinux = "One\nTwo\nThree\n";
// Colour codes and characters that mean something in HTML, which list, remove and the file itself
// must carry as plain text.
const std::string kPipes = "|12Red|10Green\r\n|14<b>&amp;\"\r\nPlain\r\n";
// Three of these lines are ones clear-seed takes out; the caller's line among them has to stay.
const std::string kSeeded = "Blank!\r\nBlank!\r\nA caller was here\r\nQuipstack by the Quipstack developers\r\n";
// A marker for the table below, compared with the expected text and never written to a wall.
const std::string kUnchanged = "<unchanged>";

// The test framework builds a new fixture object for each test, so each gets a scratch directory
// of its own.
class QswallTest : public ::testing::Test {
 protected:
  ProgramResult Qswall(const std::vector<std::string>& args) { return RunProgram(QS_QSWALL_BINARY, args, Dir()); }
  const fs::path& Dir() const { return scratch_.Path(); }
  // Binary mode keeps line ends exactly as given, and a file already there is replaced.
  void Put(const std::string& name, const std::string& bytes) {
    std::ofstream(Dir() / name, std::ios::binary) << bytes;
  }
  std::string Wall() { return ReadWholeFile(Dir() / kDataFileName); }
  ScratchDir scratch_{"qs-qswall"};
};

TEST_F(QswallTest, EachCommandOnSmallWalls) {
  struct Case {
    std::string wall;  // "" and missing differ: see `missing`
    std::vector<std::string> args;
    // 0 means done, 1 that the request was understood but refused or impossible, and 2 that the
    // command line itself was wrong.
    int exit_code;
    std::string after;  // the wall afterwards, or kUnchanged
    std::string said;   // found in standard output (exit 0) or error (otherwise)
    bool missing = false;
  };
  // The longest line that add and edit accept; the cases with one more x are the first over the
  // limit.
  const std::string seventy_seven(77, 'x');
  const std::vector<Case> cases = {
      {kDos, {"list"}, 0, kUnchanged, "1  One\n2  Two\n3  Three\n"},
      {kLinux, {"list"}, 0, kUnchanged, "1  One\n2  Two\n3  Three\n"},
      {"", {"list"}, 0, kUnchanged, ""},
      {kPipes, {"list"}, 0, kUnchanged, "1  |12Red|10Green\n2  |14<b>&amp;\"\n"},
      {"Caf\x82 \xC9\xCD\xBB\r\n", {"list"}, 0, kUnchanged, "1  Caf\xC3\xA9 \xE2\x95\x94\xE2\x95\x90\xE2\x95\x97\n"},
      {"", {"list"}, 1, kUnchanged, "no wall", true},

      {kDos, {"remove", "2"}, 0, "One\r\nThree\r\n", "Removed line 2: \"Two\""},
      {kLinux, {"remove", "3", "1"}, 0, "Two\r\n", "Removed line 1"},  // written back with CR LF
      {kPipes, {"remove", "2-3"}, 0, "|12Red|10Green\r\n", "Removed line 3"},
      {kDos, {"remove", "--text", "Two"}, 0, "One\r\nThree\r\n", "Removed 1 line"},
      {kDos, {"remove", "--text", "Four"}, 1, kUnchanged, "no line is"},
      {kDos, {"remove", "4"}, 1, kUnchanged, "no line 4"},
      {"", {"remove", "1"}, 1, kUnchanged, "no line 1"},
      {kDos, {"remove", "0"}, 1, kUnchanged, "no line 0"},
      {kDos, {"remove", "2", "9"}, 1, kUnchanged, "no line 9"},  // one bad number stops the rest
      {kDos, {"remove", "3-2"}, 1, kUnchanged, "not a line number"},
      {kDos, {"remove", "-1"}, 1, kUnchanged, "not a line number"},
      {kDos, {"remove", "1-"}, 1, kUnchanged, "not a line number"},
      {kDos, {"remove", "+1"}, 1, kUnchanged, "not a line number"},
      {kDos, {"remove", "99999999999999999999"}, 1, kUnchanged, "not a line number"},
      {kDos, {"remove", ""}, 1, kUnchanged, "not a line number"},
      {kDos, {"remove"}, 2, kUnchanged, "needs line numbers"},
      {"", {"remove", "1"}, 1, kUnchanged, "no wall", true},

      {kDos, {"add", "Four"}, 0, kDos + "Four\r\n", "Added line 4"},
      {kLinux, {"add", "Two", "words"}, 0, kDos + "Two words\r\n", "Added line 4"},
      {"", {"add", "First"}, 0, "First\r\n", "Added line 1"},
      {"", {"add", "First"}, 0, "First\r\n", "Added line 1", true},
      {kDos, {"add", "Caf\xC3\xA9 \xE2\x96\x91|07"}, 0, kDos + "Caf\x82 \xB0|07\r\n", "Added"},
      {kDos, {"add", seventy_seven}, 0, kDos + seventy_seven + "\r\n", "Added"},
      {kDos, {"add", seventy_seven + "x"}, 1, kUnchanged, "at most 77"},
      {kDos, {"add", "a\tb"}, 1, kUnchanged, "control character"},
      {kDos, {"add", "\x1b[2J"}, 1, kUnchanged, "control character"},
      {kDos, {"add", "\xE2\x82\xAC"}, 1, kUnchanged, "U+20AC"},
      {kDos, {"add", ""}, 1, kUnchanged, "empty"},
      {kDos, {"add"}, 2, kUnchanged, "needs the line"},

      {kDos, {"edit", "2", "Deux"}, 0, "One\r\nDeux\r\nThree\r\n", "Line 2 was: \"Two\""},
      {kLinux, {"edit", "1", "Un"}, 0, "Un\r\nTwo\r\nThree\r\n", "Line 1 is:"},
      {kDos, {"edit", "4", "x"}, 1, kUnchanged, "no line 4"},
      {kDos, {"edit", "1-2", "x"}, 1, kUnchanged, "one line"},
      {kDos, {"edit", "1", seventy_seven + "x"}, 1, kUnchanged, "at most 77"},
      {kDos, {"edit", "1"}, 2, kUnchanged, "needs a line number"},

      {kSeeded, {"clear-seed"}, 0, "A caller was here\r\n", "Removed 3 lines"},
      {kDos, {"clear-seed"}, 0, kUnchanged, "Removed 0 lines"},
      {"", {"clear-seed"}, 0, kUnchanged, "Removed 0 lines"},

      {kDos, {"export", "--html", "no-such-dir/wall.html"}, 1, kUnchanged,
       "no-such-dir/wall.html: its directory is not there"},

      {kDos, {"frobnicate"}, 2, kUnchanged, "unknown command"},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& a : c.args) shown += a + " ";
    // Clears what the last case left, so a wall marked missing really is.
    fs::remove(Dir() / kDataFileName);
    if (!c.missing) Put(kDataFileName, c.wall);
    const ProgramResult r = Qswall(c.args);
    EXPECT_EQ(r.exit_code, c.exit_code) << shown << r.err;
    // An empty expected text is found in any output, so the case of listing an empty wall rests on
    // its exit code.
    EXPECT_NE((c.exit_code == 0 ? r.out : r.err).find(c.said), std::string::npos)
        << shown << "\nout: " << r.out << "\nerr: " << r.err;
    if (c.after == kUnchanged) {
      // Unchanged also means that a wall that was missing has not been created by a command that
      // failed.
      EXPECT_EQ(fs::exists(Dir() / kDataFileName), !c.missing) << shown;
      if (!c.missing) {
        EXPECT_EQ(Wall(), c.wall) << shown;
      }
    } else {
      EXPECT_EQ(Wall(), c.after) << shown;
    }
    EXPECT_FALSE(fs::exists(Dir() / "quipstak.dat.tmp")) << shown;
  }
}

// The wall already holds as many lines as LineCount allows. Adding a fourth must push out the
// first, and the message must quote the line that was lost.
TEST_F(QswallTest, AddKeepsTheNewestLineCountLinesAsTheDoorDoes) {
  WallConfig config;
  config.LineCount = 3;
  Put(kConfigFileName, EncodeWallConfig(config));
  Put(kDataFileName, kDos);
  const ProgramResult r = Qswall({"add", "Four"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(Wall(), "Two\r\nThree\r\nFour\r\n");
  EXPECT_NE(r.out.find("Dropped the oldest line (LineCount is 3): \"One\""), std::string::npos) << r.out;
}

// Without --append an import replaces the wall, and without --utf8 its bytes are taken as they
// are. The failed imports at the end must all leave the wall as the last good one made it.
TEST_F(QswallTest, ImportTakesAnotherWallOrUtf8Text) {
  Put(kDataFileName, kDos);
  Put("old.dat", "Elsewhere one\nElsewhere two\n");
  ASSERT_EQ(Qswall({"import", "old.dat"}).exit_code, 0);
  EXPECT_EQ(Wall(), "Elsewhere one\r\nElsewhere two\r\n");

  Put("notes.txt", "Caf\xC3\xA9\r\n\xE2\x95\x94\xE2\x95\x97 box\n");
  const ProgramResult r = Qswall({"import", "--append", "--utf8", "notes.txt"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // The appended text is converted on its way in: é becomes 82h and the two box corners C9h and
  // BBh.
  EXPECT_EQ(Wall(), "Elsewhere one\r\nElsewhere two\r\nCaf\x82\r\n\xC9\xBB box\r\n");

  const std::string before = Wall();
  // The first line is fine, but the euro sign in the second has no code page 437 character, so
  // nothing is imported and the message gives the line's number.
  Put("bad.txt", "fine\nnot \xE2\x82\xAC fine\n");
  const ProgramResult bad = Qswall({"import", "--utf8", "bad.txt"});
  EXPECT_EQ(bad.exit_code, 1);
  EXPECT_NE(bad.err.find("line 2"), std::string::npos) << bad.err;
  EXPECT_EQ(Qswall({"import", "gone.dat"}).exit_code, 1);
  // The length is given because the text contains NULs. The literal is split after 7F since the E
  // that follows would be read as another hexadecimal digit.
  Put("binary.dat", std::string("\x7F" "ELF\x02\x01\x01\0\0\0", 10));
  EXPECT_NE(Qswall({"import", "binary.dat"}).err.find("not a wall"), std::string::npos);
  // A file whose read fails is not taken for an empty one, which would
  // empty the wall.
  if (fs::exists("/proc/self/mem")) {
    // On Linux this file can be opened, but reading from its start fails, which gives an error in
    // the middle of an import.
    const ProgramResult unreadable = Qswall({"import", "--utf8", "/proc/self/mem"});
    EXPECT_EQ(unreadable.exit_code, 1);
    EXPECT_NE(unreadable.err.find("cannot be read"), std::string::npos) << unreadable.err;
  }
  EXPECT_EQ(Wall(), before);
}

TEST_F(QswallTest, AFileThatIsNoWallIsRefusedUnchanged) {
  // The first two carry explicit lengths, 16 and 11, because a plain literal would end at its
  // first NUL.
  const std::vector<std::string> files = {
      std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16),  // a picture: Ctrl-Z, then more
      std::string("One\r\nTw\0o\r\n", 11),               // a NUL
      "One\r\n\x01\x02\x03\x04\r\n",                      // control codes
  };
  for (const std::string& bytes : files) {
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"list"}, {"remove", "1"}, {"add", "x"}, {"edit", "1", "x"},
                                               {"clear-seed"}, {"import", "other.dat"}, {"export", "--html", "w.html"}}) {
      // The file is written anew for each command, so damage done by one is not blamed on the
      // next.
      Put(kDataFileName, bytes);
      Put("other.dat", "Other\r\n");
      const ProgramResult r = Qswall(args);
      EXPECT_EQ(r.exit_code, 1) << args[0];
      EXPECT_NE(r.err.find("is not a wall"), std::string::npos) << args[0] << ": " << r.err;
      EXPECT_EQ(Wall(), bytes) << args[0];
      EXPECT_FALSE(fs::exists(Dir() / "w.html"));
    }
  }
  // A wall that ends in a Ctrl-Z, as DOS editors leave it, is a wall.
  Put(kDataFileName, "One\r\nTwo\r\n\x1a\x1a");
  EXPECT_EQ(Qswall({"remove", "1"}).exit_code, 0);
  // The rewritten wall ends after its last line; the two Ctrl-Z bytes are not carried over.
  EXPECT_EQ(Wall(), "Two\r\n");
}

TEST_F(QswallTest, AReadOnlyWallIsRefusedWithItsMessage) {
  Put(kDataFileName, kSeeded);
  Put("other.dat", "Other\r\n");
  // Root can write to a file with these permissions, so the refusal has to come from looking at
  // the mode and not just from a failed open.
  fs::permissions(Dir() / kDataFileName, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"remove", "1"}, {"remove", "--text", "Blank!"}, {"add", "x"}, {"edit", "1", "x"}, {"clear-seed"},
           {"import", "other.dat"}}) {
    const ProgramResult r = Qswall(args);
    EXPECT_EQ(r.exit_code, 1) << args[0];
    EXPECT_NE(r.err.find("read-only"), std::string::npos) << args[0] << ": " << r.err;
    // Nothing was changed, so nothing is reported as changed.
    EXPECT_EQ(r.out, "") << args[0];
    EXPECT_EQ(Wall(), kSeeded);
  }
  // Reading it is fine.
  EXPECT_EQ(Qswall({"list"}).exit_code, 0);
  EXPECT_EQ(Qswall({"export", "--json", "wall.json"}).exit_code, 0);
}

// The wall is reached by three routes: a link, the capital file name and --file. In each case the
// change must land in the file that was found.
TEST_F(QswallTest, ASymbolicLinkedWallIsChangedWhereItLies) {
  fs::create_directory(Dir() / "shared");
  Put("shared/quipstak.dat", kDos);
  fs::create_symlink("shared/quipstak.dat", Dir() / kDataFileName);
  ASSERT_EQ(Qswall({"remove", "1"}).exit_code, 0);
  // A file renamed over this name would have ended the link and left the shared wall with its old
  // lines.
  EXPECT_TRUE(fs::is_symlink(Dir() / kDataFileName));
  EXPECT_EQ(ReadWholeFile(Dir() / "shared/quipstak.dat"), "Two\r\nThree\r\n");
  // --file names a wall elsewhere, and QUIPSTAK.DAT is found as the door finds it.
  fs::remove(Dir() / kDataFileName);
  Put("QUIPSTAK.DAT", kDos);
  ASSERT_EQ(Qswall({"remove", "2"}).exit_code, 0);
  EXPECT_EQ(ReadWholeFile(Dir() / "QUIPSTAK.DAT"), "One\r\nThree\r\n");
  ASSERT_EQ(Qswall({"--file", (Dir() / "shared/quipstak.dat").string(), "add", "Shared"}).exit_code, 0);
  EXPECT_EQ(ReadWholeFile(Dir() / "shared/quipstak.dat"), "Two\r\nThree\r\nShared\r\n");
}

// The tool is called inside this process with true as its last argument, so it draws colours
// although the output goes into a string.
TEST_F(QswallTest, ListOnATerminalDrawsTheLinesInTheirColours) {
  WallConfig config;
  config.PipeCodes = true;
  Put(kConfigFileName, EncodeWallConfig(config));
  Put(kDataFileName, "|12Red|-1\x1b[2J\r\n");
  std::ostringstream out, err;
  const std::string wall = (Dir() / kDataFileName).string();
  ASSERT_EQ(RunWallTool({"--file", wall, "list"}, out, err, true), 0) << err.str();
  // Red in light red on black, then (code -1, attribute FFh) white on light
  // grey, blinking; the ESC is shown, never sent.
  EXPECT_EQ(out.str(), "1  \x1b[0;1;31;40mRed\x1b[0;1;5;37;47m\\x1B[2J\x1b[0m\n");
  std::ostringstream plain;
  // With --plain the pipe codes are printed as stored, yet the ESC is still spelled out even
  // though the output counts as a terminal.
  ASSERT_EQ(RunWallTool({"--file", wall, "list", "--plain"}, plain, err, true), 0);
  EXPECT_EQ(plain.str(), "1  |12Red|-1\\x1B[2J\n");
}

// An empty NO_COLOR counts as unset, while any other text turns colours off, even "no". A dumb or
// unset TERM does the same, and output that is no terminal stays plain whatever the variables say.
TEST(QswallColourTest, ListColoursOnlyATerminalThatShowsColoursWithoutNoColor) {
  struct Case {
    bool terminal;
    const char* term;
    const char* no_color;
    bool colour;
  } cases[] = {
      {true, "xterm", nullptr, true},  {true, "xterm", "", true},     {true, "xterm", "1", false},
      {true, "xterm", "no", false},    {true, "dumb", nullptr, false}, {true, nullptr, nullptr, false},
      {false, "xterm", nullptr, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ListInColour(c.terminal, c.term, c.no_color), c.colour)
        << c.terminal << " TERM=" << (c.term ? c.term : "(unset)") << " NO_COLOR=" << (c.no_color ? c.no_color : "(unset)");
  }
}

// A door in a process of its own that adds a line once the start pipe closes.
pid_t SpawnDoor(const std::string& line, int start[2]) {
  // The parent returns at once with the child's number, or with -1 if the fork failed, which the
  // caller checks.
  const pid_t pid = fork();
  if (pid != 0) return pid;
  // The child inherits the writing end as well. Left open, it would keep the child's own read from
  // ever seeing the end of the pipe.
  close(start[1]);
  char c;
  // Nothing is ever written, so read blocks until the last writing end is closed and then returns
  // 0.
  while (read(start[0], &c, 1) > 0) {
  }
  pc::ScriptedPC machine;
  pc::SetMachine(&machine);
  pc::SetExitProc(nullptr);
  Config = WallConfig{};
  // The round has at most 13 lines, 3 old and 10 new, so none is dropped for being over the limit
  // and a missing line means a lost one.
  Config.LineCount = 100;
  try {
    SaveLines(line);
  } catch (const pc::Halted&) {
    _exit(1);
  }
  // _exit leaves without running the exit handlers or flushing the buffers copied from the test
  // process.
  _exit(0);
}

// Ten doors and one remove are released at the same moment, three times over. Whatever order they
// run in, Spam must go and all the other lines must be there, whole and once.
TEST_F(QswallTest, ARemoveWhileTenDoorsAddLinesKeepsTheirsAndTakesOnlyTheOne) {
  const fs::path old_dir = fs::current_path();
  // SaveLines takes no path, so the doors find the wall through the current directory, and the
  // tool started by execl inherits the same one.
  fs::current_path(Dir());
  for (int round = 0; round < 3; ++round) {
    Put(kDataFileName, "Old one\r\nSpam\r\nOld three\r\n");
    int start[2];
    ASSERT_EQ(pipe(start), 0);
    std::set<std::string> expected = {"Old one", "Old three"};
    std::vector<pid_t> doors;
    for (int n = 0; n < 10; ++n) {
      // Round and node make each text unique, so a line lost, doubled or left from another round
      // can be told apart.
      const std::string line = "Round " + std::to_string(round) + " node " + std::to_string(n);
      expected.insert(line);
      doors.push_back(SpawnDoor(line, start));
      ASSERT_GT(doors.back(), 0);
    }
    const pid_t tool = fork();
    if (tool == 0) {
      close(start[1]);
      char c;
      while (read(start[0], &c, 1) > 0) {
      }
      const int null = open("/dev/null", O_WRONLY);
      // Keeps the tool's report of the removed line out of the test's own output.
      dup2(null, 1);
      execl(QS_QSWALL_BINARY, "qswall", "remove", "2", static_cast<char*>(nullptr));
      // Reached when execl fails, and the nonzero code then fails the status check in the parent.
      _exit(127);
    }
    close(start[0]);
    close(start[1]);  // all start together
    int status = 0;
    ASSERT_EQ(waitpid(tool, &status, 0), tool);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "qswall status " << status;
    for (pid_t door : doors) {
      ASSERT_EQ(waitpid(door, &status, 0), door);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::vector<std::string> lines;
    std::istringstream wall(Wall());
    for (std::string l; std::getline(wall, l);) {
      // getline has taken off the line feed, so a whole line still ends in CR. An empty piece or
      // one without the CR means two writers got in each other's way.
      ASSERT_FALSE(l.empty() || l.back() != '\r') << "torn line: " << l;
      lines.push_back(l.substr(0, l.size() - 1));
    }
    EXPECT_EQ(std::set<std::string>(lines.begin(), lines.end()), expected) << "round " << round;
    // A set hides duplicates, so the count is compared as well: 2 old lines and 10 new ones make
    // 12.
    EXPECT_EQ(lines.size(), expected.size());
    EXPECT_EQ(lines[0], "Old one");
  }
  fs::current_path(old_dir);
}

TEST_F(QswallTest, UsageOnNoArgumentsOrHelp) {
  for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"--help"}}) {
    const ProgramResult r = Qswall(args);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_NE(r.out.find("Usage: qswall"), std::string::npos);
  }
  // An option without its value, an empty value, and an export with no format or an unknown one
  // are all mistakes in the command line, hence 2. None of them may leave a file behind.
  EXPECT_EQ(Qswall({"--file"}).exit_code, 2);
  EXPECT_EQ(Qswall({"--config="}).exit_code, 2);
  EXPECT_EQ(Qswall({"export"}).exit_code, 2);
  EXPECT_EQ(Qswall({"export", "--pdf", "x"}).exit_code, 2);
  EXPECT_TRUE(fs::is_empty(Dir()));
}

// The README's sysop commands, tried as written by a script on a scratch
// directory.
TEST(ReadmeCommandsTest, TheSysopsCommandsWorkAsTheReadmeShowsThem) {
  // The script is given the directory of the built binary, so it tries this build and not an
  // installed one.
  const std::string build = fs::path(QS_QSWALL_BINARY).parent_path().string();
  const std::string script = std::string(QS_SOURCE_DIR) + "/tests/e2e/readme_commands.sh";
  // The process number keeps test runs going on at the same time from writing to one log.
  const std::string log = (fs::temp_directory_path() / ("qs-readme-" + std::to_string(getpid()) + ".log")).string();
  const int status = system((script + " " + build + " >" + log + " 2>&1").c_str());
  // The exit code means something only after a normal exit, so that is tested first. On failure
  // the script's whole output, errors included, is shown.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadWholeFile(log);
  fs::remove(log);
}

}  // namespace
