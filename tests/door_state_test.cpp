// Start-up: the door's state after InitDoor and the calls it makes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "door/setup/door_internals.h"
#include "platform/scripted_screen.h"
#include "tests/support/door_fixture.h"

namespace {

using InitDoorTest = DoorTest;

// Fills every field with a value InitDoor must replace, so a field it forgets
// shows up instead of hiding behind the record's own defaults.
void Scribble() {
  // Each value in this function differs from what InitDoor should leave, so a field it skips fails
  // its check. A non-empty help text also catches a letter whose entry was never cleared.
  for (auto& help : Door.SwitchHelp) help = "stale";
  Door.SwitchesSeen = 0xFFFFFFFF;
  Door.BaudText = "19200";
  Door.SysopName = "x";
  Door.BbsName = "x";
  Door.UserName = "x";
  Door.UserFirstName = "x";
  Door.WrittenNote = "x";
  Door.AuthorText = "x";
  Door.ProgramName = "x";
  Door.ProgramVersion = "x";
  Door.DoorTitle = "x";
  Door.Online = false;
  Door.AnsiEnabled = false;
  Door.FossilActive = true;
  Door.LineNumber = 9;
  Door.ComPort = 3;
  Door.LocalScanCode = 59;
  Door.UserRows = 50;
  Door.TimeLimitMinutes = 5;
  Door.DesqviewVersion = 0x0101;
  Door.ShellHook = nullptr;
  Door.LocalRows = 3;
  Door.LocalAttr = 0x4F;
  Door.ChatMode = true;
  Door.ScreenModelReady = true;
  Door.LogOpen = true;
  // No time of day gives -1, so a LastSecond that was not taken from the clock can't pass by
  // chance.
  Internals.LastSecond = -1;
  Internals.EscSeen = true;
  Internals.CsiActive = true;
  Internals.RemoteEscSeen = true;
  Internals.RemoteCsiOpen = true;
  // An empty function still makes the hook non-null, which is what the later nullptr check needs.
  Internals.SavedExitHook = [] {};
}

// The clock and cursor are set first because InitDoor reads both. They come back as LastSecond,
// here 75600 + 300 + 30 = 75930, and as LocalRow 6 and LocalCol 17.
TEST_F(InitDoorTest, GivesEveryFieldItsStartUpValue) {
  pc_.SetTimeOfDay(21, 5, 30);
  pc_.video.SetCursor(6, 17);
  Scribble();
  InitDoor();

  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    // These three letters have built-in help texts, checked one by one after the loop.
    if (letter == 'D' || letter == 'R' || letter == 'W') continue;
    EXPECT_TRUE(SwitchHelpFor(letter).empty()) << letter;
  }
  EXPECT_EQ(SwitchHelpFor('D'), "read GAP style DOOR.SYS file");
  EXPECT_EQ(SwitchHelpFor('R'), "read RBBS style DORINFOn.DEF file");
  EXPECT_EQ(SwitchHelpFor('W'), "read Wildcat style CALLINFO.BBS file");
  EXPECT_EQ(Door.SwitchesSeen, 0u);
  EXPECT_EQ(Door.ProgramDir, "C:\\DOORS\\WALL\\");
  EXPECT_EQ(Door.BaudText, "0");
  EXPECT_EQ(Door.SysopName, "Sysop");
  EXPECT_TRUE(Door.BbsName.empty());
  EXPECT_EQ(Door.UserName, "UNKNOWN");
  EXPECT_TRUE(Door.UserFirstName.empty());
  EXPECT_TRUE(Door.WrittenNote.empty());
  EXPECT_TRUE(Door.AuthorText.empty());
  EXPECT_TRUE(Door.ProgramName.empty());
  EXPECT_TRUE(Door.ProgramVersion.empty());
  EXPECT_TRUE(Door.DoorTitle.empty());
  EXPECT_TRUE(Door.Online);
  EXPECT_TRUE(Door.AnsiEnabled);
  EXPECT_FALSE(Door.FossilActive);
  EXPECT_EQ(Door.LineNumber, 0);
  EXPECT_EQ(Door.ComPort, 0);
  EXPECT_EQ(Door.LocalScanCode, 0);
  EXPECT_EQ(Door.UserRows, 24);
  EXPECT_EQ(Door.TimeLimitMinutes, 60);
  EXPECT_EQ(Door.DesqviewVersion, 0);
  EXPECT_EQ(Door.ShellHook, &NoShell);
  // The hook is called as well as compared, which pins the result a shell request gets while no
  // real shell is installed.
  EXPECT_EQ(Door.ShellHook(Text("COMMAND")), -8);
  EXPECT_EQ(Internals.SavedExitHook, nullptr);
  EXPECT_EQ(Door.LocalRows, 24);
  EXPECT_EQ(Door.LocalRow, 6);
  EXPECT_EQ(Door.LocalCol, 17);
  EXPECT_EQ(Door.LocalAttr, 7);
  EXPECT_FALSE(Door.ChatMode);
  EXPECT_FALSE(Door.ScreenModelReady);
  EXPECT_FALSE(Door.LogOpen);
  EXPECT_FALSE(Internals.EscSeen);
  EXPECT_FALSE(Internals.CsiActive);
  EXPECT_FALSE(Internals.RemoteEscSeen);
  EXPECT_FALSE(Internals.RemoteCsiOpen);
  EXPECT_EQ(Internals.LastSecond, 21 * 3600 + 5 * 60 + 30);
  // The United States block of the scripted PC.
  EXPECT_EQ(Door.DateOrder, 0);
  EXPECT_EQ(Door.CurrencySymbol, "$");
  EXPECT_EQ(Door.ThousandsSeparator, ',');
  EXPECT_EQ(Door.DecimalSeparator, '.');
  EXPECT_EQ(Door.DateSeparator, '-');
  EXPECT_EQ(Door.TimeSeparator, ':');
  EXPECT_EQ(Door.TimeFormat, 0);
  EXPECT_EQ(Door.ListSeparator, ',');
}

TEST_F(InitDoorTest, AsksTheMachineInOrderAndNothingElse) {
  // The comparisons below are exact in number and order, so anything recorded before InitDoor
  // would fail them.
  pc_.ClearLog();
  pc_.peeks.clear();
  InitDoor();

  struct Expected {
    uint8_t vector;
    uint16_t ax;  // AH alone where the low byte is 0 and not part of the request
    bool ah_only;
  };
  const std::vector<Expected> expected = {
      {0x21, 0x3800, false},  // country information
      {0x21, 0x2B01, false},  // DESQview presence
      {0x10, 0x1130, false},  // font information: last text row
      {0x10, 0x0300, true},   // cursor position
      {0x21, 0x2C00, true},   // time of day for the seed
  };
  // This has to stop the test on a mismatch: the loop and the register checks after it index calls
  // directly and would run past the end of a shorter list.
  ASSERT_EQ(pc_.calls.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    const auto& call = pc_.calls[i];
    EXPECT_EQ(call.vector, expected[i].vector) << "call " << i;
    // Only the high byte is compared here: for 0x2C00 that is 0x2C, whatever AL happened to hold.
    // The other requests choose a subfunction in AL, so they are compared whole.
    if (expected[i].ah_only) {
      EXPECT_EQ(call.in.AH(), expected[i].ax >> 8) << "call " << i;
    } else {
      EXPECT_EQ(call.in.ax, expected[i].ax) << "call " << i;
    }
  }
  EXPECT_NE(pc_.calls[0].in.buffer, nullptr);
  // Function 2Bh is DOS's set-date call. Read as a date, these registers mean year 17477, month
  // 83, day 81, which plain DOS rejects, so the question can't change the clock.
  EXPECT_EQ(pc_.calls[1].in.cx, 0x4445);
  EXPECT_EQ(pc_.calls[1].in.dx, 0x5351);
  EXPECT_EQ(pc_.calls[2].in.BH(), 0);
  // DL goes in holding 24, the last row of a 25-line screen. An adapter without the font service
  // leaves it alone, so the door still ends up with a usable row count.
  EXPECT_EQ(pc_.calls[2].in.DL(), 24);
  EXPECT_EQ(pc_.calls[3].in.BH(), 0);  // page 0

  // Order counts here too: the column count, which decides on a mode switch, is read before the
  // two halves of the tick counter.
  const std::vector<uint16_t> peeks = {pc::kBiosScreenColumns, pc::kBiosTicksLow, pc::kBiosTicksHigh};
  EXPECT_EQ(pc_.peeks, peeks);
  EXPECT_TRUE(pc_.line_out.empty());
  EXPECT_EQ(pc_.ScreenRowTrimmed(0), "");
}

TEST_F(InitDoorTest, SeedsTheGeneratorFromTheDosTime) {
  pc_.time = {13, 45, 7, 62};
  InitDoor();
  std::vector<uint32_t> drawn;
  for (int i = 0; i < 8; ++i) drawn.push_back(RandomBelow(1000));

  // The seed packs hour, minute, second and hundredths into one byte each, from the top down:
  // 13:45:07.62 gives 0x0D2D073E. Seeding with it by hand must replay the same eight draws.
  SeedRandom((uint32_t{13} << 24) | (uint32_t{45} << 16) | (uint32_t{7} << 8) | 62u);
  std::vector<uint32_t> again;
  for (int i = 0; i < 8; ++i) again.push_back(RandomBelow(1000));
  EXPECT_EQ(drawn, again);

  // One hundredth later changes only the lowest byte, to 0x3F, and that must be enough to give
  // another sequence.
  pc_.time = {13, 45, 7, 63};
  InitDoor();
  std::vector<uint32_t> other;
  for (int i = 0; i < 8; ++i) other.push_back(RandomBelow(1000));
  EXPECT_NE(drawn, other);
}

TEST_F(InitDoorTest, ReadsTheDos3CountryBlock) {
  std::array<uint8_t, 34> b{};
  b[0x00] = 1;  // day-month-year
  // The four characters fill 0x02 to 0x05. The zero left at 0x06 by the initialiser ends the
  // symbol.
  std::memcpy(&b[0x02], "SFr.", 4);
  b[0x07] = '\'';
  b[0x09] = ',';
  b[0x0B] = '.';
  b[0x0D] = '.';
  b[0x0F] = 2;
  b[0x10] = 3;
  b[0x11] = 1;
  b[0x16] = ';';
  pc_.country = b;
  InitDoor();
  EXPECT_EQ(Door.DateOrder, 1);
  EXPECT_EQ(Door.CurrencySymbol, "SFr.");
  EXPECT_EQ(Door.ThousandsSeparator, '\'');
  EXPECT_EQ(Door.DecimalSeparator, ',');
  EXPECT_EQ(Door.DateSeparator, '.');
  EXPECT_EQ(Door.TimeSeparator, '.');
  EXPECT_EQ(Door.CurrencyFormat, 2);
  EXPECT_EQ(Door.CurrencyDigits, 3);
  EXPECT_EQ(Door.TimeFormat, 1);
  EXPECT_EQ(Door.ListSeparator, ';');

  // A symbol of two characters ends at its 0 byte.
  b[0x02] = 'D';
  b[0x03] = 'M';
  // The zero replaces the old 'r', while the '.' at 0x05 stays behind it. Reading a fixed width
  // would therefore not give "DM".
  b[0x04] = 0;
  pc_.country = b;
  InitDoor();
  EXPECT_EQ(Door.CurrencySymbol, "DM");
}

TEST_F(InitDoorTest, ReadsTheDos2CountryBlockWithFixedSeparators) {
  pc_.country = pc::ScriptedPC::Dos2CountryBlock(2);
  // This layout packs its fields closer: the thousands and decimal separators sit at 0x04 and
  // 0x06, not at 0x07 and 0x09.
  pc_.country[0x02] = 'L';
  pc_.country[0x04] = '.';
  pc_.country[0x06] = ',';
  // Bytes the DOS 3 layout would read hold something else on DOS 2.
  pc_.country[0x0B] = '/';
  // Read with the DOS 3 layout, 0x0B would make the date separator '/' and 0x11 the time format 1.
  // The checks expect '-' and 0.
  pc_.country[0x11] = 1;
  // Set beforehand to something other than the usual ',' to show that InitDoor leaves the field
  // untouched.
  Door.ListSeparator = ';';
  InitDoor();
  EXPECT_EQ(Door.DateOrder, 2);
  EXPECT_EQ(Door.CurrencySymbol, "L");
  EXPECT_EQ(Door.ThousandsSeparator, '.');
  EXPECT_EQ(Door.DecimalSeparator, ',');
  EXPECT_EQ(Door.DateSeparator, '-');
  EXPECT_EQ(Door.TimeSeparator, ':');
  EXPECT_EQ(Door.CurrencyFormat, 0);
  EXPECT_EQ(Door.CurrencyDigits, 2);
  EXPECT_EQ(Door.TimeFormat, 0);
  EXPECT_EQ(Door.ListSeparator, ';');  // the DOS 2 block has none
}

TEST_F(InitDoorTest, LocalRowsComeFromTheFontService) {
  struct Case {
    const char* adapter;
    bool font_service;
    int rows;
    int local_rows;
  };
  const std::vector<Case> cases = {
      {"CGA or MDA", false, 25, 24},
      {"CGA or MDA with a taller buffer", false, 43, 24},
      {"VGA 25 lines", true, 25, 24},
      {"EGA 43 lines", true, 43, 42},
      {"VGA 50 lines", true, 50, 49},
  };
  for (const Case& c : cases) {
    pc_.video.Resize(c.rows, 80);
    pc_.video.font_service = c.font_service;
    InitDoor();
    // With the font service the result is the screen's rows less one, so 43 gives 42. Without it
    // the answer stays 24, even for a 43-row buffer.
    EXPECT_EQ(Door.LocalRows, c.local_rows) << c.adapter;
  }
}

TEST_F(InitDoorTest, ANarrowScreenIsSwitchedToEightyColumnsKeepingTheRowsReadBefore) {
  struct Case {
    int columns;
    bool switched;
  };
  // 79 and 80 are the two sides of the limit: only widths below 80 are switched.
  for (const Case c : {Case{40, true}, Case{79, true}, Case{80, false}, Case{132, false}}) {
    // Every pass needs the tall screen back, because a switched pass leaves 25 rows.
    pc_.video.Resize(43, 80);
    pc_.video.font_service = true;
    pc_.bios_columns = c.columns;
    pc_.video.SetCursor(10, 5);
    pc_.ClearLog();
    InitDoor();
    EXPECT_EQ(pc_.CountCallsAX(0x10, 0x0003), c.switched ? 1u : 0u) << c.columns;
    // The row count comes from the font call made before the switch, so it stays 43 - 1 = 42 even
    // when the screen now has 25 rows.
    EXPECT_EQ(Door.LocalRows, 42) << c.columns;
    if (c.switched) {
      // The mode set clears the screen and homes the cursor; the door takes
      // its cursor after the switch.
      EXPECT_EQ(pc_.video.Rows(), 25);
      EXPECT_EQ(Door.LocalRow, 0);
      EXPECT_EQ(Door.LocalCol, 0);
      // The switch comes right after the font call.
      ASSERT_GE(pc_.calls.size(), 4u);
      EXPECT_EQ(pc_.calls[2].in.ax, 0x1130);
      // On a wide enough screen the fourth call is the cursor query. Here the mode set takes that
      // place, so the cursor is read only afterwards.
      EXPECT_EQ(pc_.calls[3].in.ax, 0x0003);
    } else {
      EXPECT_EQ(Door.LocalRow, 10);
      EXPECT_EQ(Door.LocalCol, 5);
    }
  }
}

TEST_F(InitDoorTest, TakesTheDesqviewVersionWhenItAnswers) {
  // Zero stands for no DESQview. Since the passes share one door, each must replace the version
  // found by the one before.
  for (uint16_t version : {uint16_t{0}, uint16_t{0x022A}, uint16_t{0x0300}}) {
    pc_.desqview_version = version;
    InitDoor();
    EXPECT_EQ(Door.DesqviewVersion, version);
    EXPECT_EQ(DetectDesqview(), version);
  }
}

TEST_F(InitDoorTest, ProgramDirIsThePathUpToTheLastBackslash) {
  struct Case {
    const char* path;
    const char* dir;
  };
  // The directory keeps its final separator, and a path ending in one is kept whole. A forward
  // slash counts as a separator too, as the last case shows.
  const std::vector<Case> cases = {
      {"C:\\DOORS\\WALL\\X.EXE", "C:\\DOORS\\WALL\\"},
      {"C:\\QUIPSTAK.EXE", "C:\\"},
      {"\\DOORS\\", "\\DOORS\\"},
      {"QUIPSTAK.EXE", ""},  // no directory: nothing is set
      {"", ""},
      {"/opt/bbs/doors/quipstack", "/opt/bbs/doors/"},  // the PC's own paths
  };
  for (const Case& c : cases) {
    const char* argv[] = {c.path};
    pc::SetCommandLine(1, argv);
    // A path without a directory leaves ProgramDir as it was, so without this reset "QUIPSTAK.EXE"
    // would still show "\DOORS\" from the case before.
    Door = DoorState{};
    Internals = DoorInternals{};
    InitDoor();
    EXPECT_EQ(Door.ProgramDir, c.dir) << c.path;
  }
}

}  // namespace
