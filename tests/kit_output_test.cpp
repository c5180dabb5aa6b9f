// The kit's output on the caller's line: colours as ANSI or not at all,
// arguments shown as text, and columns.
#include <gtest/gtest.h>

#include <string>

#include "door/door.h"
#include "kit/kit.h"
#include "kit/testing/scripted_call.h"

namespace {

namespace kit = quipstack::kit;
using kit::testing::ScriptedCall;

// What the entry wrote after the door opened, sent to a caller with or
// without ANSI.
std::string SentBy(void (*write)(), bool ansi) {
  static void (*g_write)() = nullptr;
  static size_t g_opened_at = 0;
  g_write = write;
  ScriptedCall call;
  std::vector<std::string> args{"/1", "/38400", "Jane"};
  if (!ansi) args.insert(args.begin(), "/G0");
  call.Args(args);
  static ScriptedCall* g_call = nullptr;
  g_call = &call;
  call.Run([] {
    OpenDoor("OUTDOOR");
    SetColour(7);
    g_opened_at = g_call->Sent().size();
    g_write();
  });
  return call.Sent().substr(g_opened_at);
}

TEST(KitOutput, ColoursAreAnsiForAnAnsiCallerAndNothingForAPlainOne) {
  struct Case {
    void (*write)();
    std::string ansi, plain;
  };
  const Case cases[] = {
      {[] { kit::Print("{yellow}Hi {white on blue}{}|07!", "Jane"); },
       "\x1b[1;33mHi \x1b[37;44mJane\x1b[0m!", "Hi Jane!"},
      {[] { kit::PrintLine("a\nb"); }, "a\r\nb\r\n", "a\r\nb\r\n"},
      // An argument's controls and colour codes are text, never acts.
      {[] { kit::Print("[{}]", std::string("\x1b[2J|04{red}\x0c")); }, "[?[2J|04{red}?]", "[?[2J|04{red}?]"},
      {[] { kit::WriteWithCodes("|12Red{reset} {braces}\x1b"); }, "\x1b[1;31mRed\x1b[0m {braces}?", "Red {braces}?"},
      // Bytes 80h-9Fh from outside too (9Bh is an 8-bit CSI on a terminal
      // that takes C1 controls); the door's own text and A0h-FFh are kept.
      {[] { kit::Print("\x82[{}]", std::string("\x9b" "2J\x80\x90\x9f\xa0\xff")); }, "\x82[?2J???\xa0\xff]",
       "\x82[?2J???\xa0\xff]"},
      {[] { kit::WriteSafe("Jos\x82 \x9b" "31m"); }, "Jos? ?31m", "Jos? ?31m"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SentBy(c.write, true), c.ansi);
    EXPECT_EQ(SentBy(c.write, false), c.plain);
  }
}

TEST(KitOutput, ColumnsFitEachCellToItsWidth) {
  EXPECT_EQ(kit::Fit("abc", 5), "abc  ");
  EXPECT_EQ(kit::Fit("abc", 5, kit::Align::kRight), "  abc");
  EXPECT_EQ(kit::Fit("abc", 6, kit::Align::kCentre), " abc  ");
  EXPECT_EQ(kit::Fit("abcdef", 3), "abc");
  EXPECT_EQ(SentBy([] { kit::WriteColumns({"1", "Jane Caller", "70"}, {3, 8, 5}, {kit::Align::kRight, kit::Align::kLeft, kit::Align::kRight}); }, false),
            "  1 Jane Cal    70\r\n");
}

TEST(KitOutput, ALongTextIsNotCutAt255Characters) {
  EXPECT_EQ(SentBy([] { kit::WriteSafe(std::string(300, 'x')); }, false), std::string(300, 'x'));
}

}  // namespace
