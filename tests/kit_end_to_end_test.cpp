// A door on the kit as a BBS runs it, with the sysop's console: a chat
// started from the console during the game's menu, and the caller's
// terminal showing, after the sysop's Esc, the very screen it showed before.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/sysop/monitor_client.h"
#include "tests/support/door_process.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/vterm_screen.h"

namespace pc = quipstack::pc;

#if defined(QS_HAVE_VTERM) && defined(QS_HILO_BINARY)

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr uint16_t kAltC = 0x2E00;
constexpr uint16_t kEsc = 0x011B;

// Every cell of the caller's terminal and its cursor, as one text.
std::string Cells(const VtermScreen& screen) {
  std::string out;
  for (int row = 0; row < screen.Rows(); ++row) {
    for (int col = 0; col < screen.Columns(); ++col) {
      const VtermScreen::Cell cell = screen.At(row, col);
      out += static_cast<char>(cell.ch);
      // A blank shows only its background.
      out += static_cast<char>(cell.ch == ' ' ? (cell.attr & 0x70) : cell.attr);
    }
  }
  return out + std::to_string(screen.CursorRow()) + "," + std::to_string(screen.CursorCol());
}

// Feeds the caller's terminal until it shows what `done` looks for, or gives up.
template <typename Done>
bool FeedUntil(DoorProcess& door, VtermScreen& screen, size_t& seen, Done done) {
  const auto end = std::chrono::steady_clock::now() + 5s;
  for (;;) {
    door.ReadFor(50ms);
    screen.Feed(std::string_view(door.Output()).substr(seen));
    seen = door.Output().size();
    if (done()) return true;
    if (std::chrono::steady_clock::now() > end) return false;
  }
}

TEST(KitEndToEnd, AChatFromTheConsoleDuringAMenuGivesTheCallerTheMenuBack) {
  ScratchDir dir("qs-kit-e2e");
  char name[] = "/tmp/qsk-XXXXXX";
  ASSERT_NE(mkdtemp(name), nullptr);
  const fs::path monitor = fs::path(name) / "m";

  DoorProcess::Options o;
  o.binary = QS_HILO_BINARY;
  o.directory = dir.Path();
  o.args = {"/1", "/38400", "/N4", "Jane", "Caller"};
  o.env = {{"QS_MONITOR_DIR", monitor.string()}};
  DoorProcess door(o);
  VtermScreen caller(24);
  size_t seen = 0;
  ASSERT_TRUE(FeedUntil(door, caller, seen, [&] { return door.Output().find("Q to quit)? ") != std::string::npos; }))
      << door.Output();
  const std::string before = Cells(caller);

  const fs::path socket = monitor / "node4.sock";
  for (int i = 0; i < 100 && !fs::exists(socket); ++i) std::this_thread::sleep_for(20ms);
  pc::monitor::Client console;
  ASSERT_TRUE(console.Connect(socket));
  ASSERT_TRUE(console.Hello(pc::monitor::Mode::kTakePart));
  console.SendKey(kAltC);
  ASSERT_TRUE(FeedUntil(door, caller, seen, [&] { return door.Output().find("Chat mode entered") != std::string::npos; }));
  for (const char c : std::string("Hello Jane, how is the game?")) console.SendKey(static_cast<uint8_t>(c));
  ASSERT_TRUE(FeedUntil(door, caller, seen, [&] { return door.Output().find("how is the game?") != std::string::npos; }));
  door.Type("fine, thanks\r");
  ASSERT_TRUE(FeedUntil(door, caller, seen, [&] { return door.Output().find("fine, thanks") != std::string::npos; }));
  EXPECT_NE(Cells(caller), before);
  console.SendKey(kEsc);
  EXPECT_TRUE(FeedUntil(door, caller, seen, [&] { return Cells(caller) == before; }))
      << "the caller's screen after the chat:\n"
      << [&] {
           std::string rows;
           for (int row = 0; row < 24; ++row) rows += caller.RowText(row) + "\n";
           return rows;
         }();

  // The menu takes its key as before.
  door.Type("q");
  EXPECT_EQ(door.Wait(5s), 0);
  fs::remove_all(fs::path(name));
}

}  // namespace

#endif
