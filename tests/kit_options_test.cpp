// The kit's option structs as a door writes them, naming only the fields it
// changes: this file is built with -Wextra -Werror, so a field without its
// default fails the build (g++ warns of a missing field initializer).
#include <gtest/gtest.h>

#include "kit/kit.h"
#include "kit/testing/scripted_call.h"

namespace {

namespace kit = quipstack::kit;

TEST(KitOptions, EveryOptionStructTakesDesignatedInitializersAlone) {
  const kit::LineOptions line{.max_length = 10, .upper_case = true};
  const kit::Menu menu{.items = {"One"}, .clear_screen = false};
  const kit::ShowOptions show{.pause = false};
  const kit::DoorInfo door{.title = "HILO", .switches = {{.letter = 'C', .help = "no pauses"}}};
  const kit::RecordFormat format{.fields = 2};
  const kit::ScoreStyle style{.name_width = 20};
  const kit::Score score{.name = "Jane"};
  const kit::DateTime when{.year = 2027, .hour = 18};
  const kit::testing::DropCaller caller{.level = 100};
  EXPECT_EQ(line.max_length, 10u);
  EXPECT_EQ(line.initial, "");
  EXPECT_EQ(menu.prompt, "Your choice");
  EXPECT_TRUE(show.more_prompt.find("More") != std::string::npos);
  EXPECT_TRUE(door.status_bar);
  EXPECT_EQ(format.separator, '\t');
  EXPECT_EQ(style.place, kit::kYellow);
  EXPECT_EQ(score.points, 0);
  EXPECT_EQ(when.month, 1);
  EXPECT_EQ(caller.name, "Jane Caller");
}

}  // namespace
