// A door's monitor and a sysop's console over the machine's own channel (a
// Unix-domain socket, or a named pipe on Windows): the console finds the
// door, is let in, watches, types, and learns when the door goes; and the
// rule for which listeners a console believes.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/sysop/monitor_client.h"
#include "platform/sysop/monitor_list.h"
#include "platform/sysop/monitor_server.h"
#include "platform/sysop/monitor_trust.h"
#include "platform/sysop/monitor_view.h"
#include "platform/sysop/video_buffer.h"
#include "tests/support/environment.h"
#include "tests/support/scratch_dir.h"

namespace {

namespace pc = quipstack::pc;
namespace monitor = quipstack::pc::monitor;

class MonitorChannelTest : public ::testing::Test {
 protected:
  void SetUp() override {
#ifdef _WIN32
    // Pipes have no directory: a place of this test's own among them.
    place_ = "qs-test-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
             std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
#else
    place_ = (scratch_.Path() / "m").string();
#endif
    SetEnvironment("QS_MONITOR_DIR", place_);
  }
  void TearDown() override { SetEnvironment("QS_MONITOR_DIR", ""); }

  // Turns the door's and the console's wheels until `done` or a bound.
  template <typename Done>
  bool Turn(pc::MonitorServer& server, monitor::Client& console, pc::VideoBuffer& seen, Done done) {
    for (int i = 0; i < 500; ++i) {
      server.Pump(true);
      server.Publish(true);
      console.Flush();
      while (auto m = console.Next(2)) {
        last_ = *m;
        if (m->type == monitor::Type::kWelcome) welcomed_ = true;
        monitor::ApplyMessage(*m, seen);
      }
      if (done()) return true;
    }
    return false;
  }

  ScratchDir scratch_{"qsc"};  // short: a socket's path has little room
  std::string place_;
  monitor::Message last_{};
  bool welcomed_ = false;
};

TEST_F(MonitorChannelTest, AConsoleListsAttachesWatchesTypesAndSeesTheDoorGo) {
  pc::VideoBuffer video;
  video.Teletype('H', 0x07);
  video.Teletype('i', 0x07);
  pc::MonitorServer server(video);
  pc::CallStart start;
  start.node = 7;
  start.caller = "Ann";
  start.speed = "38400";
  server.NoteCallStart(start);
  ASSERT_TRUE(server.Listening());

  const auto choice = monitor::ConsoleDir(place_);
  ASSERT_TRUE(choice.dir.has_value());
  // The list asks the door while it goes on serving.
  std::vector<monitor::ListedDoor> doors;
  std::atomic<bool> listed{false};
  std::thread asking([&] {
    doors = monitor::AskDoors(*choice.dir, 5000);
    listed = true;
  });
  while (!listed) {
    server.Pump(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  asking.join();
  ASSERT_EQ(doors.size(), 1u);
  EXPECT_EQ(doors[0].id, "7");
  ASSERT_TRUE(doors[0].answered) << doors[0].info;
  EXPECT_EQ(monitor::InfoField(doors[0].info, "caller"), "Ann");

  const std::string path = monitor::SocketFor(choice.dir->path, "7");
  ASSERT_FALSE(path.empty());
  monitor::Client console;
  ASSERT_TRUE(console.Connect(path));
  // The door runs as this test's user: believed.
  EXPECT_EQ(monitor::UntrustedPeer(console.PeerUser(), *choice.dir), "");
  ASSERT_TRUE(console.Hello(monitor::Mode::kTakePart));
  pc::VideoBuffer seen;
  ASSERT_TRUE(Turn(server, console, seen, [&] { return welcomed_ && seen.At(0, 1).ch == 'i'; }));
  EXPECT_TRUE(server.Attached());

  // The sysop's Alt-C from the console reaches the door's keyboard.
  ASSERT_TRUE(console.SendKey(0x2E00));
  std::optional<uint16_t> key;
  ASSERT_TRUE(Turn(server, console, seen, [&] { return (key = server.ReadKey()).has_value(); }));
  EXPECT_EQ(*key, 0x2E00);

  // What the door draws next is what the console shows.
  video.Teletype('!', 0x1E);
  ASSERT_TRUE(Turn(server, console, seen, [&] { return seen.At(0, 2).ch == '!'; }));
  EXPECT_EQ(seen.At(0, 2).attr, 0x1E);

  server.Close();
  for (int i = 0; i < 500 && !console.Ended(); ++i) console.Next(2);
  EXPECT_TRUE(console.Ended());
  EXPECT_TRUE(monitor::SocketFor(choice.dir->path, "7").empty());
}

TEST_F(MonitorChannelTest, ASecondDoorOfTheSameNodeIsReachedByItsPid) {
  pc::VideoBuffer video;
  pc::MonitorServer first(video), second(video);
  pc::CallStart start;
  start.node = 3;
  first.NoteCallStart(start);
  second.NoteCallStart(start);
  ASSERT_TRUE(first.Listening());
  ASSERT_TRUE(second.Listening());
  const auto dir = monitor::ConsoleDir(place_).dir;
  ASSERT_TRUE(dir.has_value());
  const auto sockets = monitor::DoorSockets(dir->path);
  ASSERT_EQ(sockets.size(), 2u);
  EXPECT_EQ(sockets[0].id, "3");
  EXPECT_EQ(sockets[1].id.rfind("3-", 0), 0u) << sockets[1].id;
}

TEST(MonitorTrustTest, AConsoleBelievesItsOwnUserAndTheSuperuserOnly) {
#ifdef _WIN32
  const monitor::UserId me = "S-1-5-21-1-2-3-1001", other = "S-1-5-21-1-2-3-1002", system = "S-1-5-18";
#else
  const monitor::UserId me = 1000, other = 1001, system = 0;
#endif
  const monitor::TrustedDir dir{"place", me};
  EXPECT_EQ(monitor::UntrustedPeer(me, dir), "");
  EXPECT_EQ(monitor::UntrustedPeer(system, dir), "");
  const std::string refused = monitor::UntrustedPeer(other, dir);
  EXPECT_NE(refused.find(monitor::UserText(other)), std::string::npos) << refused;
  EXPECT_NE(refused.find(monitor::UserText(me)), std::string::npos) << refused;
  EXPECT_EQ(monitor::UntrustedPeer(std::nullopt, dir), "cannot tell who listens on it");
}

}  // namespace
