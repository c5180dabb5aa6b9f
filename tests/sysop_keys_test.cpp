// The sysop's hot keys and the chat loop.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "door/setup/door_internals.h"
#include "platform/scripted_screen.h"
#include "tests/support/door_fixture.h"

namespace {

// One step of a scripted session: a key from the caller or the sysop, or
// something the test does at that moment (a check, a dropped line).
using Step = std::function<void(pc::ScriptedPC&)>;

Step Caller(std::string bytes) {
  return [bytes](pc::ScriptedPC& pc) { pc.CallerTypes(bytes); };
}
Step Sysop(uint8_t ch, uint8_t scan) {
  return [ch, scan](pc::ScriptedPC& pc) { pc.PressKey(ch, scan); };
}
Step HangUp() {
  return [](pc::ScriptedPC& pc) { pc.carrier = false; };
}

constexpr uint8_t kEscScan = 1;

class SysopKeysTest : public DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    OpenForCaller();
    Door.DoorTitle = "OneLiner";
    Door.UserName = "John Smith";
  }

  // Plays the steps one at a time, each once the door has read everything
  // before it; the line drops when they run out, which ends any wait.
  void Play(std::vector<Step> steps) {
    steps.push_back(HangUp());
    steps_ = std::move(steps);
    next_ = 0;
    pc_.on_key_poll = [this](pc::ScriptedPC& pc) {
      if (pc.keys.empty() && pc.line_in.empty() && next_ < steps_.size()) steps_[next_++](pc);
    };
  }

  // A fresh call, for a table's next row.
  void Reopen() {
    if (Door.ScreenModelReady) FreeScreenModel();
    OpenForCaller();
    pc_.carrier = true;
    Door.Online = true;
  }

  uint8_t Chat(std::vector<Step> steps) {
    Door.ChatMode = true;
    Play(std::move(steps));
    return ReadKey();
  }

  void Hotkey(uint8_t scan) {
    Door.LocalScanCode = scan;
    SysopKey();
  }

  std::vector<pc::Cell> LocalScreen() const {
    std::vector<pc::Cell> cells;
    for (int row = 0; row < pc_.video.Rows(); ++row)
      for (int col = 0; col < pc_.video.Columns(); ++col) cells.push_back(pc_.video.At(row, col));
    return cells;
  }
  std::string StatusRow() const { return pc_.ScreenRow(Door.LocalRows); }
  // The whole local text area, row after row, for looking for a text.
  std::string LocalText() const {
    std::string s;
    for (int row = 0; row < Door.LocalRows; ++row) s += pc_.ScreenRowTrimmed(row) + "\n";
    return s;
  }

  std::vector<Step> steps_;
  size_t next_ = 0;
};

TEST_F(SysopKeysTest, PageKeysGiveOrTakeAMinuteWithinTheHourOutsideAChat) {
  struct Case {
    uint8_t scan;
    int32_t before;
    bool chat;
    int32_t after;
  };
  const std::vector<Case> cases = {
      {73, 3540, false, 3600}, {73, 3541, false, 3541}, {73, 0, false, 60},
      {81, 60, false, 0},      {81, 59, false, 59},     {81, 3600, false, 3540},
      {73, 1000, true, 1000},  {81, 1000, true, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "scan " << int(c.scan) << " at " << c.before << (c.chat ? " in chat" : ""));
    Door.SecondsLeft = c.before;
    Door.ChatMode = c.chat;
    Hotkey(c.scan);
    EXPECT_EQ(Door.SecondsLeft, c.after);
  }
  // The time field waits for the next tick.
  EXPECT_EQ(Sent(), "");
}

TEST_F(SysopKeysTest, AltCStartsAChatOnceAndAltLWorksOnlyInOne) {
  UseTempDir();
  Door.LogFileName = "CHAT.LOG";
  DrawStatusBar();

  Hotkey(38);  // Alt-L outside a chat
  EXPECT_FALSE(Door.LogOpen);
  EXPECT_FALSE(std::filesystem::exists("CHAT.LOG"));

  Hotkey(46);
  EXPECT_TRUE(Door.ChatMode);
  EXPECT_EQ(pc_.activity, pc::DoorActivity::kChatting) << "the sysop's consoles are told";
  EXPECT_NE(TakeSent().find("\r\nChat mode entered:\r\n"), std::string::npos);
  EXPECT_EQ(Door.CurrentAttr, 15);
  EXPECT_NE(StatusRow().find("[CHATTING]"), std::string::npos);

  Hotkey(46);  // again, during the chat
  EXPECT_TRUE(Door.ChatMode);
  EXPECT_EQ(Sent(), "");

  Hotkey(38);
  EXPECT_TRUE(Door.LogOpen);
  EXPECT_NE(StatusRow().find("LOG"), std::string::npos);
  Hotkey(38);
  EXPECT_FALSE(Door.LogOpen);

  std::ifstream log("CHAT.LOG", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(log)), {});
  EXPECT_NE(text.find("** Log opened at "), std::string::npos);  // no first name known
  EXPECT_NE(text.find("** Log closed at "), std::string::npos);
}

TEST_F(SysopKeysTest, AltLNamesTheCallerWhenTheFirstNameIsKnown) {
  UseTempDir();
  Door.LogFileName = "CHAT.LOG";
  Door.UserFirstName = "John";
  Door.ChatMode = true;

  Hotkey(38);
  Hotkey(38);

  std::ifstream log("CHAT.LOG", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(log)), {});
  EXPECT_NE(text.find("** Logging chat with John Smith at "), std::string::npos);
}

TEST_F(SysopKeysTest, ShellKeyWithoutAShellRoutineChangesNothing) {
  WriteText("On the screen");
  TakeSent();
  DrawStatusBar();
  const std::vector<pc::Cell> screen = LocalScreen();
  pc_.ClearLog();
  const uint8_t attr = Door.CurrentAttr;

  Hotkey(36);

  EXPECT_EQ(LocalScreen(), screen);
  EXPECT_TRUE(pc_.calls.empty());
  EXPECT_EQ(Sent(), "");
  EXPECT_EQ(Door.CurrentAttr, attr);
}

pc::ScriptedPC* g_shell_pc = nullptr;
int g_shell_runs = 0;
int16_t g_shell_result = 0;
uint8_t g_status_attr_in_shell = 0;

// Stands in for a command shell: it finds the status bar hidden and leaves
// its own text all over the local screen.
int16_t FakeShell(const Text& command) {
  ++g_shell_runs;
  EXPECT_TRUE(command.empty());
  g_status_attr_in_shell = g_shell_pc->AttrAt(Door.LocalRows, 0);
  for (int col = 0; col < 10; ++col) g_shell_pc->video.At(0, col) = pc::Cell{'#', 7};
  return g_shell_result;
}

TEST_F(SysopKeysTest, ShellRoutineThatSucceedsGetsTheScreensBack) {
  struct Case {
    const char* name;
    int16_t result;
    bool repainted;
  };
  const std::vector<Case> cases = {{"succeeds", 0, true}, {"fails", 5, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearScreen();
    WriteText("Quipstack wall");
    DrawStatusBar();
    TakeSent();
    pc_.ClearLog();
    g_shell_pc = &pc_;
    g_shell_runs = 0;
    g_shell_result = c.result;
    Door.ShellHook = FakeShell;

    Hotkey(36);

    EXPECT_EQ(g_shell_runs, 1);
    EXPECT_EQ(g_status_attr_in_shell, 7);         // hidden during the shell
    EXPECT_EQ(pc_.AttrAt(Door.LocalRows, 0), 112);  // and drawn again after it
    EXPECT_EQ(pc_.CountCallsAH(0x14, 0x04), 1u);  // the driver set up again
    const std::string sent = Sent();
    const size_t wait = sent.find("Please wait... ");
    ASSERT_NE(wait, std::string::npos);
    EXPECT_EQ(sent.find("Thank you for waiting.\r\n"), wait + 15);
    const std::string row0 = pc_.ScreenRowTrimmed(0);
    const std::string local = LocalText();
    if (c.repainted) {
      EXPECT_EQ(row0.substr(0, 14), "Quipstack wall");
      EXPECT_EQ(local.find("Error shelling"), std::string::npos);
    } else {
      EXPECT_EQ(row0.substr(0, 10), "##########");
      EXPECT_NE(local.find("*** Error shelling to DOS ***"), std::string::npos);
    }
    // The caller never hears of the shell's failure.
    EXPECT_EQ(sent.find("Error"), std::string::npos);
  }
}

TEST_F(SysopKeysTest, LineNoiseSendsAtLeastOneCharacterEachFrom1To255) {
  // The same draws the noise makes: two numbers for a character, one to
  // decide whether another follows.
  auto predict = [](uint32_t seed) {
    SeedRandom(seed);
    std::string chars;
    do {
      const uint32_t a = RandomBelow(128);
      const uint32_t b = RandomBelow(128);
      chars.push_back(static_cast<char>(a + b + 1));
    } while (RandomBelow(10) != 0);
    return std::make_pair(chars, RandomBelow(1u << 30));
  };
  bool saw_several = false;
  for (uint32_t seed : {1u, 2u, 7u, 42u, 1995u, 0xDEADBEEFu}) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    const auto [chars, next_draw] = predict(seed);
    saw_several |= chars.size() > 1;
    Reopen();
    SeedRandom(seed);

    Hotkey(34);

    EXPECT_FALSE(Sent().empty());
    EXPECT_EQ(Sent().find('\0'), std::string::npos);
    // Exactly the draws above were used, so the characters were these.
    EXPECT_EQ(RandomBelow(1u << 30), next_draw);
    // Every printable one reached the caller, in order.
    size_t at = 0;
    for (char ch : chars) {
      const auto u = static_cast<uint8_t>(ch);
      if (u < 32 || u == 127) continue;
      at = Sent().find(ch, at);
      ASSERT_NE(at, std::string::npos) << "character " << int(u);
      ++at;
    }
  }
  EXPECT_TRUE(saw_several);
}

TEST_F(SysopKeysTest, CallerSequencesAndSysopCursorKeysMoveBothScreens) {
  struct Case {
    const char* name;
    std::vector<Step> steps;
    uint8_t expect_row, expect_col;
    std::string expect_row0;  // the local screen's top row, trimmed
  };
  const std::vector<Case> cases = {
      {"ESC [ 2 J clears", {Caller("\x1b[2J")}, 0, 0, ""},
      {"ESC [ A moves up", {Caller("\x1b[A")}, 1, 2, "Hello"},
      {"ESC [ 2 A swallows the count", {Caller("\x1b[2A")}, 1, 2, "Hello"},
      {"ESC [ B moves down", {Caller("\x1b[B")}, 3, 2, "Hello"},
      {"ESC ESC [ B moves down", {Caller("\x1b\x1b[B")}, 3, 2, "Hello"},
      {"ESC x shows x", {Caller("\x1bx")}, 2, 3, "Hello"},
      {"lower-case final ends the sequence", {Caller("\x1b[1a"), Caller("z")}, 2, 3, "Hello"},
      {"ESC x leaves no ESC behind", {Caller("\x1bx["), Caller("A")}, 2, 5, "Hello"},
      {"unknown final is dropped", {Caller("\x1b[5Z"), Caller("z")}, 2, 3, "Hello"},
      {"ESC [ H goes home", {Caller("\x1b[H")}, 0, 0, "Hello"},
      {"sequence split across reads", {Caller("\x1b"), Caller("["), Caller("A")}, 1, 2, "Hello"},
      {"sysop Up", {Sysop(0, 72)}, 1, 2, "Hello"},
      {"sysop Left", {Sysop(0, 75)}, 2, 1, "Hello"},
      {"sysop Ctrl-Home clears", {Sysop(0, 119)}, 0, 0, ""},
      {"sysop F1 does nothing", {Sysop(0, 59)}, 2, 2, "Hello"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reopen();
    Internals.RemoteEscSeen = false;
    Internals.RemoteCsiOpen = false;
    WriteText("Hello\r\n\r\n  ");

    Chat(c.steps);

    EXPECT_EQ(Door.CursorRow, c.expect_row);
    EXPECT_EQ(Door.CursorCol, c.expect_col);
    EXPECT_EQ(pc_.ScreenRowTrimmed(0), c.expect_row0);
    EXPECT_EQ(Door.LocalRow, Door.CursorRow);
    EXPECT_EQ(Door.LocalCol, Door.CursorCol);
    EXPECT_TRUE(Door.ChatMode);  // the line dropped; the chat was not ended
  }
}

TEST_F(SysopKeysTest, EachSideTypesInItsOwnColour) {
  SetColour(0x17);  // white on blue
  TakeSent();

  Chat({Caller("c"), Sysop('S', 31), Caller("d")});

  EXPECT_EQ(pc_.CharAt(0, 0), 'c');
  EXPECT_EQ(pc_.AttrAt(0, 0), 0x13);  // cyan on the blue in force
  EXPECT_EQ(pc_.CharAt(0, 1), 'S');
  EXPECT_EQ(pc_.AttrAt(0, 1), 14);
  EXPECT_EQ(pc_.CharAt(0, 2), 'd');
  EXPECT_EQ(pc_.AttrAt(0, 2), 3);  // the sysop's yellow left a black background
}

TEST_F(SysopKeysTest, EndKeyGoesJustAfterTheRowsText) {
  struct Case {
    std::string row;
    uint8_t expect_col;
  };
  const std::vector<Case> cases = {
      {std::string(41, 'x'), 41},
      {"x", 1},
      {"", 0},
      {"a   b", 5},
  };
  for (const Case& c : cases) {
    for (const auto& key : {Sysop(0, 79), Caller("\x1b[K")}) {
      SCOPED_TRACE(testing::Message() << "row of " << c.row.size());
      Reopen();
      WriteText(c.row);
      GotoColumn(0);

      Chat({key});

      EXPECT_EQ(Door.CursorCol, c.expect_col);
    }
  }
}

TEST_F(SysopKeysTest, EndKeyWithoutAScreenModelKeepsBothCursorsTogether) {
  // Without a model the row is read off the local screen, which moves the
  // local cursor; the next character must still land after the text.
  struct Case {
    const char* name;
    bool ansi;
    uint8_t from_col;
  };
  const std::vector<Case> cases = {
      {"ANSI, already at the end", true, 5},
      {"ANSI, from the start", true, 0},
      {"plain, already at the end", false, 5},
      {"plain, from the start", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reopen();
    Door.AnsiEnabled = c.ansi;
    FreeScreenModel();
    WriteText("hello");
    GotoColumn(c.from_col);

    Chat({Sysop(0, 79), Sysop('X', 45)});

    EXPECT_EQ(Door.CursorCol, 6);
    EXPECT_EQ(Door.LocalCol, Door.CursorCol);
    EXPECT_EQ(pc_.video.CursorCol(), Door.CursorCol);
    EXPECT_EQ(pc_.ScreenRowTrimmed(0), "helloX");
  }
}

TEST_F(SysopKeysTest, KeypadCharacterIsDrawnAsItsGlyph) {
  Chat({Sysop(1, 0), Sysop(12, 0)});

  EXPECT_EQ(pc_.CharAt(0, 0), 1);
  EXPECT_EQ(pc_.CharAt(0, 1), 12);  // not a clear screen
  EXPECT_EQ(pc_.AttrAt(0, 0), 14);
  EXPECT_EQ(Door.CursorCol, 2);
  EXPECT_NE(Sent().find(Bytes({1})), std::string::npos);
}

TEST_F(SysopKeysTest, SysopEscEndsTheChatAndClosesTheLog) {
  UseTempDir();
  Door.LogFileName = "CHAT.LOG";
  DrawStatusBar();
  Door.ChatMode = true;
  pc_.activity = pc::DoorActivity::kChatting;
  ShowStatusFlags();

  const uint8_t last = Chat({Sysop(0, 38), Sysop('h', 35), Caller("i"), Sysop(27, kEscScan)});

  EXPECT_EQ(last, 0);
  EXPECT_FALSE(Door.ChatMode);
  EXPECT_EQ(pc_.activity, pc::DoorActivity::kWorking);
  EXPECT_FALSE(Door.LogOpen);
  EXPECT_TRUE(Door.Online);  // ended by the sysop, before the line dropped
  EXPECT_NE(Sent().find("\r\nChat mode exited\r\n"), std::string::npos);
  EXPECT_EQ(Door.CurrentAttr, 15);
  EXPECT_EQ(StatusRow().find("[CHATTING]"), std::string::npos);
  EXPECT_NE(StatusRow().find("left"), std::string::npos);
  EXPECT_EQ(StatusRow().find("LOG"), std::string::npos);

  std::ifstream log("CHAT.LOG", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(log)), {});
  const size_t opened = text.find("** Log opened at ");
  const size_t h = text.find('h', text.find("\r\n", opened));
  const size_t i = text.find('i', h);
  const size_t ended = text.find("** Chat ended at ", i);
  EXPECT_NE(opened, std::string::npos);
  EXPECT_NE(ended, std::string::npos);
  EXPECT_EQ(text.find("Chat mode exited"), std::string::npos);
}

TEST_F(SysopKeysTest, CallersEscNeverEndsTheChat) {
  const uint8_t last = Chat({Caller("\x1b"), Caller("\x1b"), Caller("q")});

  EXPECT_TRUE(Door.ChatMode);
  EXPECT_EQ(pc_.CharAt(0, 0), 'q');
  EXPECT_EQ(last, 0);  // the pass in which the line dropped read nothing
}

}  // namespace
