// The kit's files: a file shown a page at a time and chosen by the caller's
// ANSI, and a data file that the doors of several nodes change under one lock.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "door/door.h"
#include "kit/data_file_hooks.h"
#include "kit/kit.h"
#include "kit/testing/scripted_call.h"
#include "platform/files/files.h"
#include "platform/files/linked_lock.h"

namespace {

namespace fs = std::filesystem;
namespace kit = quipstack::kit;
using kit::testing::ScriptedCall;

std::string Numbered(int n) {
  std::string s;
  for (int i = 1; i <= n; ++i) s += "line " + std::to_string(i) + "\r\n";
  return s;
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

kit::Shown g_shown;

TEST(KitShowFile, TheFileFitsTheCallersAnsiAndPausesAtEveryPage) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string keys;
    const char* expected_file_text;
    size_t pauses;
    kit::Shown shown;
  };
  const Case cases[] = {
      // 24 rows: 23 lines a page, so 50 lines make two pauses.
      {"ANSI", {"/1", "/38400", "Jane"}, "  ", "from the .ans", 2, kit::Shown::kWhole},
      {"plain", {"/1", "/38400", "/G0", "Jane"}, "  ", "from the .asc", 2, kit::Shown::kWhole},
      {"stopped", {"/1", "/38400", "Jane"}, "q", "from the .ans", 1, kit::Shown::kStopped},
      {"non-stop", {"/1", "/38400", "Jane"}, "n", "from the .ans", 1, kit::Shown::kWhole},
      {"hang-up", {"/1", "/38400", "Jane"}, "", "from the .ans", 1, kit::Shown::kStopped},
  };
  for (const Case& c : cases) {
    ScriptedCall call;
    call.ScratchDirectory();
    call.WriteFile("NEWS.ANS", "\x1b[1;33mfrom the .ans\x1b[0m\r\n" + Numbered(49) + "\x1a" + "SAUCE00");
    call.WriteFile("news.asc", "from the .asc\r\n" + Numbered(49));
    call.Args(c.args).Type(c.keys);
    call.Run([] {
      OpenDoor("SHOWDOOR");
      ClearScreen();
      g_shown = kit::ShowFile("news");
    });
    const std::string& sent = call.Sent();
    EXPECT_TRUE(call.WasSent(c.expected_file_text)) << c.name;
    EXPECT_EQ(Count(sent, "-- More --"), c.pauses) << c.name;
    EXPECT_EQ(g_shown, c.shown) << c.name;
    EXPECT_FALSE(call.WasSent("SAUCE")) << c.name;
    // The question goes before the 24th line and is taken off its row.
    EXPECT_LT(sent.find("line 22\r\n"), sent.find("-- More --")) << c.name;
    EXPECT_GT(sent.find("line 23\r\n"), sent.find("-- More --")) << c.name;
    EXPECT_EQ(call.Screen().find("-- More --"), std::string::npos) << c.name;
  }
}

TEST(KitShowFile, ChoosingTheFile) {
  ScriptedCall call;
  call.ScratchDirectory();
  call.WriteFile("Rules.TXT", "x");
  call.WriteFile("menu.ans", "x");
  EXPECT_EQ(kit::ChooseFile("rules"), "Rules.TXT");  // any case, .txt when nothing else
  EXPECT_EQ(kit::ChooseFile("rules.txt"), "Rules.TXT");
  Door.AnsiEnabled = false;
  EXPECT_EQ(kit::ChooseFile("menu"), "");  // no .ans for a caller without ANSI
  Door.AnsiEnabled = true;
  EXPECT_EQ(kit::ChooseFile("menu"), "menu.ans");
  EXPECT_EQ(kit::ChooseFile("nothing"), "");
  EXPECT_EQ(kit::ChooseFile("nothing.ans"), "");
}

TEST(KitShowFile, AMissingFileIsToldToTheSysopOnly) {
  ScriptedCall call;
  call.ScratchDirectory();
  call.Run([] {
    OpenDoor("SHOWDOOR");
    g_shown = kit::ShowFile("absent");
  });
  EXPECT_EQ(g_shown, kit::Shown::kMissing);
  EXPECT_FALSE(call.WasSent("absent"));
}

class KitDataFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    call_.ScratchDirectory();
    kit::testing_hooks::DataFileBeforeWrite = nullptr;
  }
  void TearDown() override { kit::testing_hooks::DataFileBeforeWrite = nullptr; }
  ScriptedCall call_;
};

TEST_F(KitDataFileTest, UpdateReadsChangesAndReplacesTheWholeFile) {
  const kit::DataFile scores("SCORES.DAT");
  EXPECT_EQ(scores.Read(), "");  // not there yet
  auto add = [](const std::string& line) {
    return [line](std::string& contents) {
      contents += line + "\n";
      return true;
    };
  };
  EXPECT_EQ(scores.Update(add("jane 10")), 0);
  EXPECT_EQ(scores.Update(add("bob 7")), 0);
  EXPECT_EQ(scores.Read(), "jane 10\nbob 7\n");
  // A change that gives false writes nothing.
  EXPECT_EQ(scores.Update([](std::string& contents) {
    contents.clear();
    return false;
  }), 0);
  EXPECT_EQ(scores.Read(), "jane 10\nbob 7\n");
  // Found whatever the case of the name; no temporary file is left.
  EXPECT_EQ(kit::DataFile("scores.dat").Read(), "jane 10\nbob 7\n");
  EXPECT_FALSE(fs::exists("SCORES.DAT.tmp"));
}

TEST_F(KitDataFileTest, TheLockIsHeldFromTheReadToTheWrite) {
  const kit::DataFile scores("scores.dat");
  static int lock_result = -1;
  kit::testing_hooks::DataFileBeforeWrite = [] {
    // Another node, meanwhile, cannot have the lock.
    pc::ExclusiveLock other;
    lock_result = other.Acquire("scores.dat.lck", 0);
  };
  EXPECT_EQ(scores.Update([](std::string& c) {
    c = "x";
    return true;
  }), 0);
  EXPECT_EQ(lock_result, pc::kAccessDenied);
  EXPECT_EQ(scores.LockName(), "scores.dat.lck");
}

TEST_F(KitDataFileTest, NodesUpdatingAtOnceLoseNoChange) {
  const kit::DataFile counter("counter.dat");
  constexpr int kNodes = 4;
  constexpr int kEach = 25;
  for (int node = 0; node < kNodes; ++node) {
    if (fork() == 0) {
      for (int i = 0; i < kEach; ++i) {
        counter.Update([](std::string& c) {
          c = std::to_string((c.empty() ? 0 : std::stoi(c)) + 1);
          return true;
        });
      }
      _exit(0);
    }
  }
  for (int node = 0; node < kNodes; ++node) wait(nullptr);
  EXPECT_EQ(counter.Read(), std::to_string(kNodes * kEach));
}

// A file hard-linked into another node's directory: a reader's lock on the
// file itself holds up no update, and the other name's door meets the lock
// this one holds.
TEST_F(KitDataFileTest, AHardLinkedFileIsUpdatedUnderTheLockEveryNameShares) {
  std::ofstream("scores.dat") << "jane 10\n";
  fs::create_directory("node2");
  fs::create_hard_link("scores.dat", "node2/scores.dat");
  const int reader = open("scores.dat", O_RDONLY);
  ASSERT_GE(reader, 0);
  ASSERT_EQ(flock(reader, LOCK_SH | LOCK_NB), 0);
  static int other_name = -1;
  kit::testing_hooks::DataFileBeforeWrite = [] {
    pc::ExclusiveLock other;
    std::string why;
    other_name = pc::LockLinkedFile(other, "node2/scores.dat", 0, why);
  };
  EXPECT_EQ(kit::DataFile("scores.dat").Update([](std::string& c) {
    c += "bob 7\n";
    return true;
  }, 200), 0);
  close(reader);
  EXPECT_EQ(other_name, pc::kAccessDenied);
  EXPECT_EQ(kit::DataFile("node2/scores.dat").Read(), "jane 10\nbob 7\n");
  std::string lock, why;
  if (pc::LinkedFileLockPath("scores.dat", lock, why)) fs::remove(lock);
}

TEST_F(KitDataFileTest, AFileThatCannotBeReadIsNeverReplaced) {
  // A directory of the name: no file the door reads, and none to replace.
  fs::create_directory("scores.dat");
  bool changed = false;
  EXPECT_EQ(kit::DataFile("scores.dat").Update([&changed](std::string&) { return changed = true; }),
            pc::kAccessDenied);
  EXPECT_FALSE(changed);
  EXPECT_TRUE(fs::is_directory("scores.dat"));
  EXPECT_EQ(kit::DataFile("scores.dat").Read(), std::nullopt);
}

}  // namespace
