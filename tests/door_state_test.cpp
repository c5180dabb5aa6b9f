// Start-up: the door's state after InitDoor and the calls it makes.
#include <gtest/gtest.h>

#include "tests/support/door_fixture.h"

namespace {

using InitDoorTest = DoorTest;

TEST_F(InitDoorTest, GivesEveryFieldItsStartUpValue) {
  EXPECT_EQ(Door.BaudText, "0");
  EXPECT_EQ(Door.SysopName, "Sysop");
  EXPECT_EQ(Door.UserName, "UNKNOWN");
  EXPECT_TRUE(Door.UserFirstName.empty());
  EXPECT_TRUE(Door.Online);
  EXPECT_TRUE(Door.AnsiEnabled);
  EXPECT_FALSE(Door.FossilActive);
  EXPECT_EQ(Door.UserRows, 24);
  EXPECT_EQ(Door.TimeLimitMinutes, 60);
  EXPECT_EQ(Door.LocalRows, 24);
  EXPECT_EQ(Door.LocalAttr, 7);
  EXPECT_EQ(Door.DesqviewVersion, 0);
  EXPECT_EQ(Door.ShellHook, &NoShell);
  EXPECT_EQ(Door.ProgramDir, "C:\\DOORS\\WALL\\");
  EXPECT_EQ(SwitchHelpFor('D'), "read GAP style DOOR.SYS file");
  EXPECT_EQ(SwitchHelpFor('R'), "read RBBS style DORINFOn.DEF file");
  EXPECT_EQ(SwitchHelpFor('W'), "read Wildcat style CALLINFO.BBS file");
  EXPECT_TRUE(SwitchHelpFor('A').empty());
  EXPECT_EQ(Door.TimeSeparator, ':');
  EXPECT_EQ(Door.DateSeparator, '-');
  EXPECT_EQ(Door.CurrencySymbol, "$");
}

}  // namespace
