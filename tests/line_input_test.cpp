// Typing one line into a visible field.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/scripted_screen.h"
#include "tests/support/door_fixture.h"

namespace {

using Step = std::function<void(pc::ScriptedPC&)>;

// The bytes are copied into the closure because the step runs later, from the hook that Play
// installs. All the bytes of one step reach the line together, so a test that needs the door to
// act in between uses two steps.
Step Caller(std::string bytes) {
  return [bytes](pc::ScriptedPC& pc) { pc.CallerTypes(bytes); };
}
// A zero character with a scan code is an extended key: Sysop(0, 46) is Alt-C, while Sysop(27, 1)
// is the plain Esc key.
Step Sysop(uint8_t ch, uint8_t scan) {
  return [ch, scan](pc::ScriptedPC& pc) { pc.PressKey(ch, scan); };
}

constexpr uint8_t kDot = 0xF9;  // the template's empty place
// 23 is 0x17, so it shares its background with kTypedAttr and differs in the foreground digit
// alone, 7 against 3.
constexpr uint8_t kFieldAttr = 23;
constexpr uint8_t kTypedAttr = 0x13;  // cyan on the field's blue

class LineInputTest : public DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    OpenForCaller();
  }

  // Plays the steps one at a time, each once the door has read everything
  // before it; the line drops when they run out, so no test can hang.
  void Play(std::vector<Step> steps) {
    // The steps move into the fixture because the hook runs after Play has returned, while
    // InputLine polls for keys.
    steps_ = std::move(steps);
    next_ = 0;
    pc_.on_key_poll = [this](pc::ScriptedPC& pc) {
      // With input still queued nothing happens, so a step that checks the screen sees the effect
      // of everything typed before it.
      if (!pc.keys.empty() || !pc.line_in.empty()) return;
      if (next_ < steps_.size()) {
        // The index moves on before the step is called, so no step runs twice even if it leads to
        // another poll.
        steps_[next_++](pc);
      } else {
        pc.carrier = false;
      }
    };
  }

  // The template's length is also the most characters the field accepts, so width sets both.
  std::string Type(std::vector<Step> steps, uint8_t width = 10) {
    Play(std::move(steps));
    return InputLine(RepeatChar(kDot, width)).str();
  }

  // This counts over the whole of line_out, so a second field in the same test needs that log to
  // start empty.
  long Bells() const { return std::count(pc_.line_out.begin(), pc_.line_out.end(), '\x07'); }

  // The field's cells on the local screen's top row.
  std::string FieldChars(int from, int width) const { return pc_.ScreenRow(0).substr(from, width); }

  std::vector<Step> steps_;
  size_t next_ = 0;
};

TEST_F(LineInputTest, KeysAndWhatTheyLeaveInTheText) {
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::string expect;
    long bells;
  };
  const std::string dots(3, static_cast<char>(kDot));
  // Some literals are split because a hex escape swallows every hex digit after it: "\x08c" would
  // be one escape, not a backspace and a c. A refused byte costs one bell, so \x80, \xff, \x01 and
  // \x09 make four. Esc gives up the text without a bell, whichever side presses it.
  const std::vector<Case> cases = {
      {"Enter", {Caller("hello\r")}, "hello", 0},
      {"from the local keyboard", {Sysop('h', 35), Sysop('i', 23), Sysop(13, 28)}, "hi", 0},
      {"Delete on an empty field", {Caller("\x7f\r")}, "", 1},
      {"Backspace", {Caller("ab\x08" "c\r")}, "ac", 0},
      {"Ctrl-X then Enter", {Caller("abc\x18\r")}, "", 0},
      {"Ctrl-X then more", {Caller("abc\x18xy\r")}, "xy", 0},
      {"caller's ESC", {Caller("abc\x1b")}, "", 0},
      {"sysop's ESC", {Caller("abc"), Sysop(27, 1)}, "", 0},
      {"caller's cursor key", {Caller("abc\x1b[A")}, "", 0},
      {"high characters and stray controls", {Caller("a\x80\xff\x01\x09" "b\r")}, "ab", 4},
      {"field full", {Caller("0123456789X\r")}, "0123456789", 1},
      {"caller's redraw request is no character", {Caller("a\x12"), Caller("b\r")}, "ab", 0},
      {"the call ends while typing", {Caller("abc")}, "abc", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one fixture, so the screen model of the case before has to go before the
    // door is opened again.
    if (Door.ScreenModelReady) FreeScreenModel();
    OpenForCaller();
    // A case whose steps ran out has dropped the carrier and ended the call; both flags must be up
    // again or the next field would end at once.
    pc_.carrier = true;
    Door.Online = true;
    EXPECT_EQ(Type(c.steps), c.expect);
    EXPECT_EQ(Bells(), c.bells);
  }
}

TEST_F(LineInputTest, TemplateOf77TakesExactly77Characters) {
  const std::string typed(78, 'q');
  // One character more than the template holds: the 78th is refused, which gives the single bell
  // below.
  Play({Caller(typed + "\r")});

  const Text text = InputLine(RepeatChar(kDot, 77));

  EXPECT_EQ(text.str(), std::string(77, 'q'));
  EXPECT_EQ(Bells(), 1);
  // Column 77, just past the field, must still be blank: the refused character was not drawn
  // there.
  EXPECT_EQ(pc_.ScreenRow(0).substr(0, 78), std::string(77, 'q') + " ");
}

TEST_F(LineInputTest, FieldIsDrawnAndTypedCharactersTakeTheTypingColour) {
  SetColour(12);
  WriteText("Say: ");
  // The checks sit in a step that would be skipped silently if the field returned early; the flag
  // proves that they ran.
  bool checked = false;
  // "Say: " fills columns 0 to 4, so the ten places are columns 5 to 14. After "ok" the cursor is
  // at 7, eight dots remain and column 15 is outside the field.
  Play({Caller("ok"), [&](pc::ScriptedPC& pc) {
          // Drawn from the start column in the field colour; the cursor
          // stands after what was typed.
          EXPECT_EQ(FieldChars(5, 2), "ok");
          EXPECT_EQ(pc.AttrAt(0, 5), kTypedAttr);
          EXPECT_EQ(pc.AttrAt(0, 6), kTypedAttr);
          EXPECT_EQ(FieldChars(7, 8), std::string(8, static_cast<char>(kDot)));
          EXPECT_EQ(pc.AttrAt(0, 7), kFieldAttr);
          EXPECT_EQ(pc.AttrAt(0, 14), kFieldAttr);
          EXPECT_EQ(pc.CharAt(0, 15), ' ');
          EXPECT_EQ(Door.CursorCol, 7);
          checked = true;
          // Enter has to come from this last step, since the next poll with no step left would
          // hang up instead.
          pc.CallerTypes("\r");
        }});

  EXPECT_EQ(InputLine(RepeatChar(kDot, 10)).str(), "ok");

  EXPECT_TRUE(checked);
  // The colour before the field is back, on the start of the next line.
  EXPECT_EQ(Door.CurrentAttr, 12);
  EXPECT_EQ(Door.LocalAttr, 12);
  EXPECT_EQ(Door.CursorRow, 1);
  EXPECT_EQ(Door.CursorCol, 0);
}

TEST_F(LineInputTest, DeleteGivesTheTemplateCharacterBack) {
  // Every place has a letter of its own, so the test can tell that deleting Y at column 1 brings
  // back b, and not some fixed filler.
  const Text field = "abcdefgh";
  bool checked = false;
  Play({Caller("XY\x7f"), [&](pc::ScriptedPC& pc) {
          EXPECT_EQ(FieldChars(0, 8), "Xbcdefgh");
          EXPECT_EQ(pc.AttrAt(0, 1), kFieldAttr);
          EXPECT_EQ(Door.CursorCol, 1);
          EXPECT_EQ(pc.video.CursorCol(), 1);
          checked = true;
          pc.CallerTypes("\r");
        }});

  EXPECT_EQ(InputLine(field).str(), "X");
  EXPECT_TRUE(checked);
}

TEST_F(LineInputTest, CtrlXDrawsTheWholeTemplateAgain) {
  // The prompt moves the field to column 1, so a redraw that started from column 0 would show.
  WriteText(">");
  bool checked = false;
  Play({Caller("abc\x18"), [&](pc::ScriptedPC& pc) {
          EXPECT_EQ(FieldChars(1, 5), std::string(5, static_cast<char>(kDot)));
          for (int col = 1; col <= 5; ++col) EXPECT_EQ(pc.AttrAt(0, col), kFieldAttr);
          EXPECT_EQ(Door.CursorCol, 1);
          checked = true;
          pc.CallerTypes("\r");
        }});

  EXPECT_EQ(InputLine(RepeatChar(kDot, 5)).str(), "");
  EXPECT_TRUE(checked);
}

TEST_F(LineInputTest, PgUpWhileTheFieldWaitsAddsAMinuteAndLeavesTheField) {
  Door.SecondsLeft = 1000;
  std::string before;
  size_t sent_before = 0;
  Play({Caller("ab"),
        [&](pc::ScriptedPC& pc) {
          before = pc.ScreenRow(0);
          sent_before = pc.line_out.size();
          // Scan code 73 with no character is PgUp. The next step runs only after the door has
          // taken this key, and then finds the same row and not one more byte sent.
          pc.PressKey(0, 73);
        },
        [&](pc::ScriptedPC& pc) {
          EXPECT_EQ(pc.ScreenRow(0), before);
          EXPECT_EQ(pc.line_out.size(), sent_before);
          pc.CallerTypes("c\r");
        }});

  EXPECT_EQ(InputLine(RepeatChar(kDot, 10)).str(), "abc");
  EXPECT_EQ(Door.SecondsLeft, 1060);
}

TEST_F(LineInputTest, ChatFromTheFieldKeepsTheTextAndTheFieldTakesKeysAfter) {
  // Esc in the field would throw the text away, but here it ends the chat that Alt-C opened, so
  // "ab" is kept and "cd" is added to it.
  Play({Caller("ab"), Sysop(0, 46), Caller("hello"), Sysop('!', 2), Sysop(27, 1), Caller("cd\r")});

  EXPECT_EQ(InputLine(RepeatChar(kDot, 10)).str(), "abcd");

  EXPECT_FALSE(Door.ChatMode);
  EXPECT_TRUE(Door.Online);
  const std::string sent = Sent();
  // Each search starts where the one before matched, which checks the order too. A miss gives
  // npos, and searching from there misses as well, so the asserts below catch it.
  const size_t entered = sent.find("Chat mode entered:");
  const size_t hello = sent.find("hello", entered);
  const size_t exited = sent.find("Chat mode exited\r\n", hello);
  ASSERT_NE(entered, std::string::npos);
  ASSERT_NE(hello, std::string::npos);
  ASSERT_NE(exited, std::string::npos);
  EXPECT_NE(sent.find("cd", exited), std::string::npos);
}

TEST_F(LineInputTest, CallEndingDuringAChatReturnsWhatWasTyped) {
  // The last chat key arrives just as the line drops: the chat shows it, the
  // field does not take it.
  Play({Caller("ab"), Sysop(0, 46), Caller("bye"), [](pc::ScriptedPC& pc) {
          pc.CallerTypes("!");
          pc.carrier = false;
        }});

  EXPECT_EQ(InputLine(RepeatChar(kDot, 10)).str(), "ab");

  EXPECT_FALSE(Door.Online);
  EXPECT_TRUE(Door.ChatMode);  // left as it was when the line dropped
}

// The shell hook is a plain function that gets only a text, so it reaches the scripted PC and its
// run count through globals.
pc::ScriptedPC* g_shell_pc = nullptr;
int g_shell_runs = 0;

// A shell the sysop is in when the caller hangs up.
int16_t ShellDuringAHangUp(const Text&) {
  ++g_shell_runs;
  g_shell_pc->carrier = false;
  return 0;
}

TEST_F(LineInputTest, AHotKeyInAChatRunsOnceWhenTheCallEndsWithIt) {
  // The random draws one burst of line noise makes, and the draw after it.
  auto draw_after_one_burst = [](uint32_t seed) {
    SeedRandom(seed);
    do {
      RandomBelow(128);
      RandomBelow(128);
    } while (RandomBelow(10) != 0);
    return RandomBelow(1u << 30);
  };
  constexpr uint32_t kSeed = 1995;
  struct Case {
    const char* name;
    Step key;
    int shell_runs;
    bool noise;
  };
  const std::vector<Case> cases = {
      {"shell", Sysop(0, 36), 1, false},
      {"line noise", [](pc::ScriptedPC& pc) {
         pc.PressKey(0, 34);
         pc.carrier = false;
       }, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (Door.ScreenModelReady) FreeScreenModel();
    OpenForCaller();
    pc_.carrier = true;
    Door.Online = true;
    Door.ChatMode = false;
    g_shell_pc = &pc_;
    g_shell_runs = 0;
    Door.ShellHook = ShellDuringAHangUp;
    const uint32_t expect_next = draw_after_one_burst(kSeed);
    // The expected value was worked out from this seed, so the generator is set back to it before
    // the door draws.
    SeedRandom(kSeed);

    EXPECT_EQ(Type({Caller("ab"), Sysop(0, 46), c.key}), "ab");

    EXPECT_FALSE(Door.Online);
    EXPECT_EQ(g_shell_runs, c.shell_runs);
    if (c.noise) {
      EXPECT_EQ(RandomBelow(1u << 30), expect_next);
    }
  }
}

TEST_F(LineInputTest, IdleCallerIsDroppedWithWhatWasTyped) {
  pc_.CallerTypes("half");
  // This takes the place of Play: the carrier stays up and each idle poll passes one second, so it
  // is the door's own idle limit that ends the call.
  pc_.on_key_poll = [](pc::ScriptedPC& pc) {
    if (pc.line_in.empty()) pc.AdvanceSeconds(1);
  };

  EXPECT_EQ(InputLine(RepeatChar(kDot, 10)).str(), "half");

  EXPECT_FALSE(Door.Online);
  EXPECT_NE(Sent().find("Please call back when you return."), std::string::npos);
}

}  // namespace
