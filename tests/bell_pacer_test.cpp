// The door's bell as the sysop hears it: however fast a caller rings it,
// a few a second, and never the last of a burst lost.
#include "platform/sysop/bell_pacer.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "platform/sysop/monitor_client.h"
#include "platform/sysop/monitor_server.h"
#include "platform/sysop/video_buffer.h"
#include "tests/support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using quipstack::pc::BellPacer;
// Due takes its time in nanoseconds; the steps are written in milliseconds and scaled by this.
constexpr int64_t kMs = 1'000'000;

TEST(BellPacerTest, BellsCloserThanAQuarterOfASecondSoundOnceAndTheLastIsKept) {
  struct Step {
    int64_t at_ms;
    int rung;    // the running count
    bool sounds;
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
  };
  // In the burst case the count climbs from 1 to 9000 within the first 249 ms and stays silent; at
  // 250 ms one bell stands for all of them, and at 900 ms the unchanged count gives nothing more.
  const Case cases[] = {
      {"one bell sounds at once", {{0, 1, true}, {10, 1, false}}},
      {"a burst sounds once, then once more when the quarter is over",
       {{0, 1, true}, {1, 500, false}, {100, 9000, false}, {249, 9000, false}, {250, 9000, true}, {900, 9000, false}}},
      {"bells a second apart each sound", {{0, 1, true}, {1000, 2, true}, {2000, 3, true}}},
      {"nothing rung, nothing sounds", {{0, 0, false}, {5000, 0, false}}},
  };
  for (const Case& c : cases) {
    // The pacer carries state from one Due call to the next, so each case starts with a new one.
    BellPacer pacer;
    for (const Step& s : c.steps) {
      EXPECT_EQ(pacer.Due(s.rung, s.at_ms * kMs), s.sounds) << c.what << ", at " << s.at_ms << " ms";
    }
  }
}

// A console attached to a door whose bell rings flat out: what reaches it.
TEST(BellPacerTest, AConsoleHearsAFewBellsASecondOfAFlood) {
  char name[] = "/tmp/qsb-XXXXXX";  // short: a socket's path has little room
  ASSERT_NE(mkdtemp(name), nullptr);
  const fs::path dir = fs::path(name) / "m";
  // Set before the server is built, so that its socket is made where the console looks for it
  // below.
  setenv("QS_MONITOR_DIR", dir.c_str(), 1);
  quipstack::pc::VideoBuffer video;
  int heard = 0;
  std::chrono::steady_clock::duration flood{};
  {
    quipstack::pc::MonitorServer server(video);
    quipstack::pc::CallStart start;
    start.node = 7;
    start.caller = "Ann";
    server.NoteCallStart(start);
    ASSERT_TRUE(server.Listening());
    quipstack::pc::monitor::Client console;
    ASSERT_TRUE(console.Connect((dir / "node7.sock").string()));
    ASSERT_TRUE(console.Hello(quipstack::pc::monitor::Mode::kWatch));
    bool welcomed = false;
    // Server and console share this one thread, so each round gives both a turn; the bound makes a
    // missing welcome a failure instead of a hang.
    for (int i = 0; i < 200 && !welcomed; ++i) {
      server.Pump(true);
      server.Publish(true);
      console.Flush();
      while (auto m = console.Next(5)) welcomed = welcomed || m->type == quipstack::pc::monitor::Type::kWelcome;
    }
    ASSERT_TRUE(welcomed);
    // Only the first read may wait; the rest take what is already there.
    const auto take_in = [&](int wait_ms) {
      for (auto m = console.Next(wait_ms); m; m = console.Next(0)) heard += m->type == quipstack::pc::monitor::Type::kBell;
    };
    const auto began = std::chrono::steady_clock::now();
    for (int i = 0; i < 100'000; ++i) {
      video.Teletype(7, 0x07);
      server.Publish(false);
      if (i % 1000 == 0) {
        server.Pump(true);
        take_in(0);
      }
    }
    // Taken before the wait for the last bell, so that the wait does not loosen the limit checked
    // at the end.
    flood = std::chrono::steady_clock::now() - began;
    const int during = heard;
    // The bell of the burst's end comes once its quarter is over.
    for (int round = 0; heard == during; ++round) {
      ASSERT_LT(round, 1000) << "the burst's last bell never came; " << heard << " heard";
      server.Publish(true);
      server.Pump(true);
      take_in(10);
      ASSERT_FALSE(console.Ended());
    }
  }
  unsetenv("QS_MONITOR_DIR");
  fs::remove_all(name);
  const double seconds = std::chrono::duration<double>(flood).count();
  // One bell at the start, one for each full quarter second and one after the end: a flood of 0.6
  // s allows 2 + 2 = 4, at about 0, 250, 500 and 750 ms.
  EXPECT_LE(heard, 2 + static_cast<int>(seconds * 4)) << "in " << seconds << " s of 100,000 bells";
  EXPECT_GE(heard, 2);
}

}  // namespace
