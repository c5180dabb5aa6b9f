// The kit's keys, prompts, menus and line input over a whole scripted call.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include "door/door.h"
#include "kit/kit.h"
#include "kit/testing/scripted_call.h"

namespace {

namespace kit = quipstack::kit;
using kit::testing::ScriptedCall;

// What the entry under test gives back to the test, and the keys it takes.
std::string g_result;
std::string g_keys;

void Open() {
  OpenDoor("KEYDOOR");
  g_result.clear();
}

TEST(KitKeys, HotKeyTakesOnlyTheKeysGivenAndPassesCursorKeysOver) {
  struct Case {
    std::string typed;
    std::string expected;
  };
  const Case cases[] = {
      {"xzb", "B"},            // letters match either case, others are passed over
      {"\x1b[Ax\r", "\r"},     // a cursor key is no Esc
      {"\x1b", "\x1b"},        // an Esc alone is one
      {"\x1b" "b", "B"},        // a key right after an Esc is not lost
      {"", std::string(1, '\0')},  // the call ended
  };
  for (const Case& c : cases) {
    ScriptedCall call;
    g_keys = c.typed == "\x1b" "b" ? "AB\r" : "AB\r\x1b";
    call.Type(c.typed);
    call.Run([] {
      Open();
      g_result = std::string(1, static_cast<char>(kit::HotKey(g_keys)));
    });
    EXPECT_EQ(g_result, c.expected) << testing::PrintToString(c.typed);
  }
}

TEST(KitKeys, AskYesNoTakesYNOrEnterForTheDefault) {
  struct Case {
    std::string typed;
    bool default_yes;
    std::string expected;  // the answer and what the caller saw of it
  };
  const Case cases[] = {
      {"y", false, "1 (y/N)? Yes"},
      {"xN", true, "0 (Y/n)? No"},
      {"\r", true, "1 (Y/n)? Yes"},
      {"\r", false, "0 (y/N)? No"},
      {"", true, "0 (Y/n)?"},  // a hang-up is no yes
  };
  for (const Case& c : cases) {
    ScriptedCall call;
    static bool default_yes;
    default_yes = c.default_yes;
    call.Type(c.typed);
    call.Run([] {
      Open();
      const bool yes = kit::AskYesNo("Play again?", default_yes);
      g_result = yes ? "1" : "0";
    });
    const size_t at = call.Sent().find("Play again?");
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(g_result + call.ScreenRow(Door.CursorRow - (c.typed.empty() ? 0 : 1)).substr(11), c.expected)
        << testing::PrintToString(c.typed);
  }
}

TEST(KitKeys, ReadLineEditsWithinItsLimits) {
  struct Case {
    std::string typed;
    std::string initial;
    std::string allowed;
    size_t max_length;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"abc\r", "", "", 40, "abc"},
      {"\r", "Jane", "", 40, "Jane"},             // Enter keeps the initial text
      {"\bx\r", "Jane", "", 40, "Janx"},          // Backspace takes the last character off
      {"\x18" "Bob\r", "Jane", "", 40, "Bob"},   // Ctrl-X starts again
      {"abcdef\r", "", "", 3, "abc"},             // no more than the length
      {"a1b2\r", "", "0123456789", 10, "12"},     // only what is allowed
      {"ab\x1b", "", "", 10, std::nullopt},       // Esc gives up
      {"ab", "", "", 10, std::nullopt},           // and so does a hang-up
      {"\x1b[Dab\r", "", "", 10, "ab"},           // a cursor key is passed over
  };
  for (const Case& c : cases) {
    static kit::LineOptions options;
    static std::optional<std::string> got;
    options = kit::LineOptions{};
    options.initial = c.initial;
    options.allowed = c.allowed;
    options.max_length = c.max_length;
    ScriptedCall call;
    call.Type(c.typed);
    call.Run([] {
      Open();
      got = kit::ReadLine(options);
    });
    EXPECT_EQ(got, c.expected) << testing::PrintToString(c.typed);
    if (got) {
      EXPECT_NE(call.Screen().find(*got + "\n"), std::string::npos) << call.Screen();
    }
  }
}

TEST(KitKeys, ReadLineRingsAndWaitsUntilTheValidatorTakesTheLine) {
  static std::optional<long> got;
  ScriptedCall call;
  call.Type("0\r\b120\b\b42\r");
  call.Run([] {
    Open();
    got = kit::ReadInteger(1, 99);
  });
  EXPECT_EQ(got, 42);
  // 0 is below the least, and the third digit of 120 does not fit the two
  // that a number up to 99 takes: each rings.
  EXPECT_NE(call.Sent().find("0\a"), std::string::npos);
  EXPECT_NE(call.Sent().find("12\a"), std::string::npos);
  EXPECT_EQ(call.ScreenRow(Door.CursorRow - 1).substr(0, 2), "42");
}

TEST(KitKeys, ChooseNumbersTheItemsAndGivesTheOneChosen) {
  struct Case {
    int items;
    std::string typed;
    int expected;
  };
  const Case cases[] = {
      {3, "x2", 1},
      {3, "q", -1},
      {3, "", -1},
      {12, "12\r", 11},
      {12, "13\r\b\b7\r", 6},  // 13 is no item: the line stays to be edited
      {12, "\r", -1},
  };
  for (const Case& c : cases) {
    static int items;
    static int chosen;
    items = c.items;
    ScriptedCall call;
    call.Type(c.typed);
    call.Run([] {
      Open();
      kit::Menu menu;
      menu.title = "Main menu";
      for (int i = 1; i <= items; ++i) menu.items.push_back("Item " + std::to_string(i));
      chosen = kit::Choose(menu);
    });
    EXPECT_EQ(chosen, c.expected) << testing::PrintToString(c.typed);
    EXPECT_NE(call.Screen().find(c.items > 9 ? "\n   9) Item 9\n  10) Item 10" : "\n  3) Item 3\n"), std::string::npos)
        << call.Screen();
    EXPECT_TRUE(call.WasSent("(1-" + std::to_string(c.items) + ", Q to quit)? "));
  }
}

TEST(KitKeys, AskLineWritesItsLabelInItsColoursAndCanRequireAnAnswer) {
  struct Case {
    std::string typed;
    bool required;
    std::optional<std::string> expected;
    size_t bells;
  };
  const Case cases[] = {
      {"\r", false, "", 0},
      {"\r  \r\b\bYes\r", true, "Yes", 2},  // nothing and blanks are no answer
      {"\x1b", true, std::nullopt, 0},
  };
  for (const Case& c : cases) {
    static std::optional<std::string> got;
    static bool required;
    required = c.required;
    ScriptedCall call;
    call.Type(c.typed);
    call.Run([] {
      Open();
      kit::SetColour(kit::kLightGray);
      got = kit::AskLine("{yellow}Your answer: {white}", {.max_length = 10, .required = required});
      kit::Print("after");
    });
    EXPECT_EQ(got, c.expected) << testing::PrintToString(c.typed);
    EXPECT_TRUE(call.WasSent("\x1b[1;33mYour answer: \x1b[37m")) << testing::PrintToString(call.Sent());
    EXPECT_EQ(std::count(call.Sent().begin(), call.Sent().end(), '\a'), static_cast<long>(c.bells));
    // The colour before the label is back for what comes after.
    if (c.expected) {
      EXPECT_TRUE(call.WasSent("\r\n\x1b[0mafter")) << testing::PrintToString(call.Sent());
    }
  }
}

TEST(KitKeys, AMenuOfOneItemAsksForThatOne) {
  static int chosen;
  ScriptedCall call;
  call.Type("2q");
  call.Run([] {
    Open();
    chosen = kit::Choose({.title = "Polls", .items = {"Best pizza"}, .prompt = "Vote in"});
  });
  EXPECT_EQ(chosen, -1);
  EXPECT_TRUE(call.WasSent("Vote in (1, Q to quit)? ")) << call.Sent();
}

TEST(KitKeys, PressAnyKeyTakesItsPromptOffTheRowAgain) {
  ScriptedCall call;
  call.Type(" ");
  call.Run([] {
    Open();
    ClearScreen();
    WriteText("Score: 10. ");
    kit::PressAnyKey();
    WriteText("Next");
  });
  EXPECT_TRUE(call.WasSent("Press any key"));
  EXPECT_EQ(call.ScreenRow(0), "Score: 10. Next");
}

TEST(KitKeys, TheSysopsHotKeysActWhileTheKitWaits) {
  ScriptedCall call;
  call.Args({"/1", "/38400", "/T30", "Jane", "Caller"}).SysopPresses(0, 73).Type("a");
  call.Run([] {
    Open();
    kit::HotKey("A");
    g_result = std::to_string(Door.SecondsLeft);
  });
  EXPECT_EQ(g_result, std::to_string(31 * 60));

  // A chat the sysop starts right after the caller's Esc still starts.
  ScriptedCall chat;
  chat.Type("\x1b").SysopChats("hi").Type("a");
  chat.Run([] {
    Open();
    kit::HotKey("A");
  });
  EXPECT_TRUE(chat.WasSent("Chat mode entered:"));
  EXPECT_TRUE(chat.WasSent("Chat mode exited"));
}

}  // namespace
