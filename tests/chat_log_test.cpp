// Local notices and the chat log: the file's bytes, appending, and what the
// sysop is told when the log cannot be created or written.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "door/setup/door_internals.h"
#include "platform/scripted_screen.h"
#include "tests/support/door_fixture.h"

namespace fs = std::filesystem;

namespace {

// The tail of a stamp line while the scripted clock stands at 21:05. A test that moves the clock
// must spell out its own tail, and set the clock back before it relies on this one again.
const std::string kStamp = " at 09:05pm on Tuesday 03-14-95\r\n";

// Opens the file afresh, so it sees only what has reached the disk, not what the log still holds
// in its buffer. A file that cannot be opened gives an empty string, the same as an empty file.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces whatever the file held. The temporary stream closes at the end of the statement, so the
// bytes are on disk on return.
void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

class ChatLogTest : public DoorTest {
 protected:
  // The tests use bare names such as CHAT.LOG and even change the permissions of ".", so the
  // scratch directory must be in place before any of them runs.
  void SetUp() override {
    DoorTest::SetUp();
    UseTempDir();
    Door.LogFileName = "CHAT.LOG";
  }

  // The local rows that hold a text.
  int RowsShowing(const std::string& text) const {
    // Counts rows, not occurrences: searching for "***" therefore counts the notices on screen,
    // whatever their wording.
    int n = 0;
    for (int row = 0; row < pc_.video.Rows(); ++row) n += pc_.ScreenRow(row).find(text) != std::string::npos;
    return n;
  }
  // Columns 63 to 65 of the row just below the text rows, where the status bar shows LOG or three
  // blanks.
  std::string LogFlag() const { return pc_.ScreenRow(Door.LocalRows).substr(63, 3); }

  void Chat(const char* open, const std::string& talk, const char* close) {
    OpenLog(open);
    SendText(talk);
    CloseLog(close);
  }
};

TEST_F(ChatLogTest, NoticeShowsOnItsOwnLocalLineInLightRedAndNotToTheCaller) {
  OpenForCaller();
  LocalWriteText("half a line");
  Notice("Unable to open DOOR.SYS");
  const std::string shown = "*** Unable to open DOOR.SYS ***";
  EXPECT_EQ(pc_.ScreenRowTrimmed(0), "half a line");
  EXPECT_EQ(pc_.ScreenRowTrimmed(1), shown);
  for (size_t col = 0; col < shown.size(); ++col) EXPECT_EQ(pc_.AttrAt(1, static_cast<int>(col)), 12) << col;
  // The half line kept row 0 and the notice took row 1, so the next local text starts at the left
  // of row 2.
  EXPECT_EQ(Door.LocalRow, 2);
  EXPECT_EQ(Door.LocalCol, 0);
  EXPECT_EQ(Door.LocalAttr, 12);
  EXPECT_EQ(Sent(), "");
  EXPECT_EQ(pc_.CountCalls(0x14), 0u);
}

TEST_F(ChatLogTest, TheFileHoldsStampLinesAroundEverythingSentForBothKindsOfCaller) {
  OpenForCaller();
  for (bool ansi : {false, true}) {
    // Each pass needs a new file and an empty line capture, or the exact comparisons below would
    // include the bytes of the pass before.
    fs::remove("CHAT.LOG");
    pc_.line_out.clear();
    Door.AnsiEnabled = ansi;
    // For an ANSI caller the log's own line ends carry a colour reset in front of the CR LF.
    const std::string line_end = ansi ? "\x1b[0m\r\n" : "\r\n";

    OpenLog("Logging chat with John Smith");
    EXPECT_TRUE(Door.LogOpen);
    EXPECT_EQ(LogFlag(), "LOG");
    SendText("Hi there\r\n");
    // An escape, a high byte and a zero must reach the log and the caller unchanged; Bytes is used
    // because a plain C string would end at the zero.
    SendText(Bytes({0x1B, '[', 'A', 0xB3, 0}));
    // Moving the clock during the chat shows that the closing line reads the time for itself:
    // 22:40 becomes 10:40pm.
    pc_.SetTimeOfDay(22, 40, 0);
    CloseLog("Chat ended");
    EXPECT_FALSE(Door.LogOpen);
    EXPECT_EQ(Internals.LogFile.file, nullptr);
    EXPECT_EQ(LogFlag(), "   ");
    pc_.SetTimeOfDay(21, 5, 0);

    EXPECT_EQ(ReadFile("CHAT.LOG"), line_end + "** Logging chat with John Smith" + kStamp + "Hi there\r\n" +
                                        Bytes({0x1B, '[', 'A', 0xB3, 0}) + line_end +
                                        "** Chat ended at 10:40pm on Tuesday 03-14-95\r\n")
        << "ANSI " << ansi;
    EXPECT_EQ(Sent(), "Hi there\r\n" + Bytes({0x1B, '[', 'A', 0xB3, 0})) << "stamp lines are the log's alone";
  }
}

TEST_F(ChatLogTest, TwoChatsInOneFileEachKeepTheirStampLines) {
  OpenForCaller(false, false);
  Chat("Log opened", "first", "Log closed");
  Chat("Logging chat with Ann", "second\r\n", "Chat ended");
  // A stamp line begins with a line end of its own. It finishes the open line after "first", but
  // leaves an empty line after "second", which had already ended its line.
  EXPECT_EQ(ReadFile("CHAT.LOG"), "\r\n** Log opened" + kStamp + "first\r\n** Log closed" + kStamp +
                                      "\r\n** Logging chat with Ann" + kStamp + "second\r\n\r\n** Chat ended" + kStamp);
}

TEST_F(ChatLogTest, AnExistingLogIsAppendedToAtItsEndOfFileMark) {
  // 202 bytes with the mark at offset 1. The last 128 bytes start at offset 74, so the mark lies
  // outside them and the whole file is kept.
  const std::string far_mark = "A\x1a" + std::string(200, 'x');
  const struct {
    const char* what;
    const char* file_name;
    std::string before;
    std::string kept;
  } cases[] = {
      {"no mark", "CHAT.LOG", "old\r\n", "old\r\n"},
      {"mark at the end", "CHAT.LOG", "old\r\n\x1a", "old\r\n"},
      {"mark with bytes after it", "CHAT.LOG", "old\r\n\x1a\x1a junk", "old\r\n"},
      {"mark beyond the last 128 bytes", "CHAT.LOG", far_mark, far_mark},
      {"an empty file", "CHAT.LOG", "", ""},
      {"a name in other case", "chat.log", "lower\r\n\x1a", "lower\r\n"},
  };
  OpenForCaller(false, false);
  for (const auto& c : cases) {
    fs::remove(c.file_name);
    WriteFile(c.file_name, c.before);
    Chat("Log opened", "new", "Log closed");
    EXPECT_EQ(ReadFile(c.file_name), c.kept + "\r\n** Log opened" + kStamp + "new\r\n** Log closed" + kStamp) << c.what;
    fs::remove(c.file_name);
    // With the lower-case file removed, a CHAT.LOG here would mean that the log had ignored the
    // existing name and started a second file.
    EXPECT_FALSE(fs::exists("CHAT.LOG")) << c.what << ": no second file";
  }
}

TEST_F(ChatLogTest, ChatBytesWaitInTheBufferUntilTheLogCloses) {
  OpenForCaller(false, false);
  for (const std::string before : {"", "old\r\n", "old\r\n\x1a"}) {
    fs::remove("CHAT.LOG");
    if (!before.empty()) WriteFile("CHAT.LOG", before);
    // Without a mark, find gives npos and substr keeps the whole text.
    const std::string kept = before.substr(0, before.find('\x1a'));
    OpenLog("Log opened");
    const std::string opened = kept + "\r\n** Log opened" + kStamp;
    SendText(std::string(100, 'c'));
    // The opening stamp line is already on disk while the 100 chat bytes are not.
    EXPECT_EQ(ReadFile("CHAT.LOG"), opened) << "no disk write per byte, existing file of " << before.size();
    CloseLog("Log closed");
    EXPECT_EQ(ReadFile("CHAT.LOG"), opened + std::string(100, 'c') + "\r\n** Log closed" + kStamp);
  }
}

TEST_F(ChatLogTest, ALogThatCannotBeCreatedIsReportedAndTheChatGoesOnUnlogged) {
  OpenForCaller();
  // A directory of the same name makes the open fail for root too, unlike the permission tests
  // below.
  fs::create_directory("CHAT.LOG");
  DrawStatusBar();
  OpenLog("Log opened");
  EXPECT_FALSE(Door.LogOpen);
  EXPECT_EQ(Internals.LogFile.file, nullptr);
  EXPECT_EQ(LogFlag(), "   ");
  const std::string shown = "*** Error creating CHAT.LOG ***";
  EXPECT_EQ(pc_.ScreenRowTrimmed(1), shown);
  EXPECT_EQ(pc_.AttrAt(1, 0), 12);
  EXPECT_EQ(RowsShowing(shown), 1);

  SendText("still talking");
  CloseLog("Log closed");
  EXPECT_EQ(RowsShowing("***"), 1) << "closing an unopened log reports nothing";
  EXPECT_EQ(Sent(), "still talking");
}

TEST_F(ChatLogTest, AnExistingLogThatCannotBeReadOrWrittenIsNeverEmptied) {
  if (geteuid() == 0) GTEST_SKIP() << "root may read and write any file";
  const struct {
    const char* what;
    fs::perms perms;
    bool opens;
    std::string after;
  } cases[] = {
      {"read-only", fs::perms::owner_read, false, "earlier chats\r\n\x1a"},
      {"write-only", fs::perms::owner_write, true,
       "earlier chats\r\n\x1a\r\n** Log opened" + kStamp + "new\r\n** Log closed" + kStamp},
  };
  OpenForCaller(false, false);
  for (const auto& c : cases) {
    fs::remove("CHAT.LOG");
    WriteFile("CHAT.LOG", "earlier chats\r\n\x1a");
    fs::permissions("CHAT.LOG", c.perms);
    OpenLog("Log opened");
    EXPECT_EQ(Door.LogOpen, c.opens) << c.what;
    EXPECT_EQ(RowsShowing("*** Error creating CHAT.LOG ***"), c.opens ? 0 : 1) << c.what;
    SendText("new");
    CloseLog("Log closed");
    // The write-only file must be readable again before its bytes can be compared.
    fs::permissions("CHAT.LOG", fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(ReadFile("CHAT.LOG"), c.after) << c.what;
    // Clears the first case's notice, which would otherwise be counted in the second, where none
    // is expected.
    LocalClear();
  }
}

TEST_F(ChatLogTest, ALogInADirectoryThatCannotBeWrittenIsReported) {
  if (geteuid() == 0) GTEST_SKIP() << "root may write to any directory";
  OpenForCaller();
  // Without write permission no file can be created here, though names can still be looked up.
  fs::permissions(".", fs::perms::owner_read | fs::perms::owner_exec);
  OpenLog("Log opened");
  fs::permissions(".", fs::perms::owner_all);
  EXPECT_FALSE(Door.LogOpen);
  EXPECT_EQ(RowsShowing("*** Error creating CHAT.LOG ***"), 1);
}

TEST_F(ChatLogTest, AFullDiskAtOpeningIsReportedOnceAtTheOpeningStampLine) {
  OpenForCaller();
  // A log that has reached the largest file this process may write: every
  // write to it fails as on a full disk.
  const std::string earlier(4096, 'x');
  WriteFile("CHAT.LOG", earlier);
  DrawStatusBar();
  {
    rlimit before{};
    getrlimit(RLIMIT_FSIZE, &before);
    // The default action of SIGXFSZ ends the process; ignored, it lets the write fail with an
    // error instead.
    const auto old_handler = signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit drops, to the file's 4096 bytes. The hard limit stays, so the old value
    // can be restored.
    rlimit full{earlier.size(), before.rlim_max};
    setrlimit(RLIMIT_FSIZE, &full);
    OpenLog("Log opened");
    // The limit holds for the whole test process, so it is lifted before anything else writes a
    // file.
    setrlimit(RLIMIT_FSIZE, &before);
    signal(SIGXFSZ, old_handler);
  }
  EXPECT_EQ(ReadFile("CHAT.LOG"), earlier);
  EXPECT_FALSE(Door.LogOpen);
  EXPECT_EQ(Internals.LogFile.file, nullptr);
  EXPECT_EQ(LogFlag(), "   ");
  EXPECT_EQ(RowsShowing("*** Error writing CHAT.LOG ***"), 1);

  SendText("unlogged");
  CloseLog("Log closed");
  EXPECT_EQ(RowsShowing("***"), 1);
  EXPECT_EQ(Sent(), "unlogged");
}

TEST_F(ChatLogTest, AFailedByteWriteDuringTheChatIsReportedOnceAtTheClosingLine) {
  OpenForCaller(false);
  DrawStatusBar();
  OpenLog("Log opened");
  ASSERT_TRUE(Door.LogOpen);
  // The disk fills up under the open log.
  const int full = open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  // Puts /dev/full under the log's open stream: the FILE stays the same, but whatever it flushes
  // from now on fails for lack of space.
  ASSERT_GE(dup2(full, fileno(Internals.LogFile.file)), 0);
  close(full);

  SendText(std::string(250, 'x'));
  // With the 250 bytes before, 10,250 in all, so the buffer has to be flushed and the failure
  // shows during the chat.
  for (int i = 0; i < 40; ++i) SendText(std::string(250, 'y'));  // more than any buffer holds
  EXPECT_TRUE(Internals.LogFile.write_failed);
  EXPECT_TRUE(Door.LogOpen) << "a byte write is not examined until the next stamp line";
  EXPECT_EQ(LogFlag(), "LOG");
  EXPECT_EQ(RowsShowing("***"), 0);

  CloseLog("Log closed");
  EXPECT_FALSE(Door.LogOpen);
  EXPECT_EQ(Internals.LogFile.file, nullptr);
  EXPECT_EQ(LogFlag(), "   ");
  EXPECT_EQ(RowsShowing("*** Error writing CHAT.LOG ***"), 1);

  // Opening by name reaches the real file again, as /dev/full was only behind the closed stream.
  OpenLog("Log opened");  // a later Alt-L tries again, with a clean slate
  EXPECT_TRUE(Door.LogOpen);
  EXPECT_FALSE(Internals.LogFile.write_failed);
  CloseLog("Log closed");
  EXPECT_EQ(RowsShowing("***"), 1);
}

TEST_F(ChatLogTest, StampLinesAreCutAt255AndNothingIsWrittenWhileClosed) {
  OpenForCaller(false, false);
  LogLine("not open");
  EXPECT_FALSE(fs::exists("CHAT.LOG"));

  OpenLog("Log opened");
  LogLine(std::string(255, 'w'));
  CloseLog("Log closed");
  const std::string log = ReadFile("CHAT.LOG");
  // The "** " counts towards the 255, so 252 of the 255 letters remain; the line ends are not
  // counted.
  const std::string long_line = "\r\n** " + std::string(252, 'w') + "\r\n";
  EXPECT_NE(log.find(long_line), std::string::npos) << log;
}

TEST_F(ChatLogTest, ALogLeftOpenWhenTheProgramEndsHoldsEverythingWritten) {
  OpenForCaller(false, false);
  // The child opens the log and exits in its own process, so the parent can read what is left on
  // disk.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    OpenLog("Log opened");
    SendText("the call ended during a chat");
    // std::exit flushes open stdio streams; _exit would lose the buffered chat text.
    std::exit(0);  // as the real PC ends the program, without closing the log
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  // No closing stamp line, since CloseLog never ran.
  EXPECT_EQ(ReadFile("CHAT.LOG"), "\r\n** Log opened" + kStamp + "the call ended during a chat");
}

}  // namespace
