// A chat held while the caller types a one-liner, as a whole call of the
// wall: the screens it leaves, what the caller's repaint shows afterwards,
// and the line that is stored.
#include <gtest/gtest.h>

#include <string>

#include "app/wall_run.h"
#include "kit/testing/scripted_call.h"
#include "tests/support/door_process.h"
#include "tests/support/test_files.h"
#include "tests/support/vterm_screen.h"

namespace {

using quipstack::kit::testing::ScriptedCall;

constexpr uint8_t kAltC = 46;
constexpr uint8_t kEscScan = 1;
const std::string kDots(77, '\xF9');

// A call in which the caller types "half a line", the sysop chats, and after
// the chat the caller adds " and more", asks for a repaint with Ctrl-R when
// `repaint`, and presses Enter: both screens and the caller's bytes just
// before that Enter, and the wall afterwards.
struct ChatCall {
  std::string caller_rows[24];
  std::string sysop_rows[24];
  std::string sent;
  std::string wall;
  int exit_code = -1;
};

ChatCall CallWithAChat(bool pipe_codes, bool repaint) {
  ChatCall result;
  ScriptedCall call;
  WriteTestConfig(call.ScratchDirectory(), pipe_codes, 10);
  call.WriteFile("quipstak.dat", "An old line\r\n");
  call.WaitFor("Yes").Type("y").WaitFor(kDots).Type("half a line").SysopPresses(0, kAltC);
  call.WaitFor("Chat mode entered:").Type("hello").SysopPresses(27, kEscScan);
  call.WaitFor("Chat mode exited").Type(" and more");
  if (repaint) call.Type("\x12");
  call.Type("\r").WaitFor("Oneliner has been added!");
  // The screens as they stand each time the door waits for the caller's
  // next key, up to the Enter that ends the line.
  call.Machine().on_key_poll = [&call, &result, script = call.Machine().on_key_poll](pc::ScriptedPC& pc) {
    if (pc.line_in.empty() && pc.line_out.find("Oneliner has been added!") == std::string::npos) {
      for (int row = 0; row < 24; ++row) {
        result.caller_rows[row] = call.ScreenRow(row);
        result.sysop_rows[row] = pc.ScreenRowTrimmed(row);
      }
      result.sent = pc.line_out;
    }
    script(pc);
  };
  result.exit_code = call.Run(RunWall);
  EXPECT_EQ(call.Failure(), "");
  result.wall = ReadWholeFile("quipstak.dat");
  return result;
}

int RowOf(const std::string (&rows)[24], const std::string& text) {
  for (int row = 0; row < 24; ++row) {
    if (rows[row].find(text) != std::string::npos) return row;
  }
  return -1;
}

TEST(ChatScreenTest, TheChatsBannersStandAloneAndTheFieldComesBackWithWhatWasTyped) {
  for (const bool pipe_codes : {true, false}) {
    SCOPED_TRACE(pipe_codes ? "pipe codes on" : "pipe codes off");
    const ChatCall c = CallWithAChat(pipe_codes, false);
    EXPECT_EQ(c.exit_code, 0);
    EXPECT_TRUE(c.wall.ends_with("\r\nhalf a line and more\r\n")) << c.wall;

    for (const auto* rows : {&c.caller_rows, &c.sysop_rows}) {
      SCOPED_TRACE(rows == &c.caller_rows ? "the caller's screen" : "the sysop's screen");
      const int entered = RowOf(*rows, "Chat mode entered:");
      const int exited = RowOf(*rows, "Chat mode exited");
      ASSERT_GT(entered, 0);
      ASSERT_GT(exited, entered);
      // With pipe codes the chat starts on the row of their notice.
      EXPECT_EQ((*rows)[entered], "Chat mode entered:");
      EXPECT_EQ((*rows)[entered + 1], "hello");
      EXPECT_EQ((*rows)[exited], "Chat mode exited");
      const std::string typed = "half a line and more";
      EXPECT_EQ((*rows)[exited + 1], ">" + typed + kDots.substr(typed.size()));
    }
  }
}

TEST(ChatScreenTest, TheCallersRepaintAfterTheChatShowsTheSameScreen) {
  const ChatCall plain = CallWithAChat(true, false);
  const ChatCall repainted = CallWithAChat(true, true);
  for (int row = 0; row < 24; ++row) EXPECT_EQ(repainted.caller_rows[row], plain.caller_rows[row]) << row;
  EXPECT_EQ(repainted.wall, plain.wall);
#ifdef QS_HAVE_VTERM
  // What the caller's terminal shows from the whole call and from the
  // repaint on alone are one screen, and the model's.
  const size_t repaint_at = repainted.sent.rfind("\x1b[2J");
  ASSERT_NE(repaint_at, std::string::npos);
  VtermScreen whole(24);
  whole.Feed(repainted.sent);
  VtermScreen from_repaint(24);
  from_repaint.Feed(repainted.sent.substr(repaint_at));
  for (int row = 0; row < 24; ++row) {
    EXPECT_EQ(whole.RowText(row), repainted.caller_rows[row]) << row;
    EXPECT_EQ(from_repaint.RowText(row), whole.RowText(row)) << row;
  }
#endif
}

}  // namespace
