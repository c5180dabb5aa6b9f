// Opening the files of the door's directory: which links are followed, what
// is refused (and said in the log), and what the library's openers make of a
// refusal.
#include "platform/files/files_hooks.h"
#include "platform/files/door_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "app/wall_store.h"
#include "app/wall_config.h"
#include "platform/files/files.h"
#include "platform/scripted_screen.h"
#include "tests/support/door_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr uid_t kStranger = 61002;

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
void WriteFile(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

// A link as another local user leaves it (needs root to give it away).
void PlantForeignLink(const fs::path& target, const fs::path& link) {
  fs::create_symlink(target, link);
  ASSERT_EQ(lchown(link.c_str(), kStranger, kStranger), 0);
}

class DoorFilesTest : public DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    UseTempDir();
  }
  bool Root() const { return geteuid() == 0; }
};

TEST_F(DoorFilesTest, OnlyRegularFilesAndLinksOfOurOwnOrRootsAreOpened) {
  WriteFile("plain", "plain bytes");
  struct Case {
    const char* name;
    std::function<void()> make;
    bool needs_root;
    const char* logged;  // nullptr: the open succeeds and reads "plain bytes"
  };
  const Case cases[] = {
      {"plain", [] {}, false, nullptr},
      {"own_link", [] { fs::create_symlink("plain", "own_link"); }, false, nullptr},
      {"foreign_link", [] { PlantForeignLink("plain", "foreign_link"); }, true, "which the door does not follow"},
      {"chain",
       [] {
         PlantForeignLink("plain", "foreign_hop");
         fs::create_symlink("foreign_hop", "chain");
       },
       true, "which the door does not follow"},
      {"loop",
       [] {
         fs::create_symlink("loop2", "loop");
         fs::create_symlink("loop", "loop2");
       },
       false, "loop of symbolic links"},
      {"fifo", [] { ASSERT_EQ(mkfifo("fifo", 0666), 0); }, false, "is not a regular file"},
      {"directory", [] { fs::create_directory("directory"); }, false, "is not a regular file"},
      {"zero", [] { fs::create_symlink("/dev/zero", "zero"); }, false, "is not a regular file"},
  };
  for (const Case& c : cases) {
    if (c.needs_root && !Root()) continue;
    c.make();
    for (const char* mode : {"rb", "r+b", "ab"}) {
      testing::internal::CaptureStderr();
      const auto start = std::chrono::steady_clock::now();
      std::FILE* f = pc::OpenDoorStream(c.name, mode);
      const int err = errno;
      const std::string log = testing::internal::GetCapturedStderr();
      EXPECT_LT(std::chrono::steady_clock::now() - start, 1s) << c.name;  // a FIFO does not block the open
      if (!c.logged) {
        ASSERT_NE(f, nullptr) << c.name << " " << mode;
        if (mode[0] == 'r') {
          char buf[32] = {};
          EXPECT_EQ(std::fread(buf, 1, sizeof buf, f), 11u) << c.name;
          EXPECT_STREQ(buf, "plain bytes");
        }
        std::fclose(f);
        continue;
      }
      EXPECT_EQ(f, nullptr) << c.name << " " << mode;
      if (f) std::fclose(f);
      EXPECT_EQ(err, EACCES) << c.name;
      if (std::string(mode) == "rb") {
        EXPECT_NE(log.find(c.logged), std::string::npos) << c.name << ": " << log;
      }
    }
  }
  EXPECT_EQ(ReadFile("plain"), "plain bytes");
}

TEST_F(DoorFilesTest, AForeignLinkToAFileNotThereCreatesNothing) {
  if (!Root()) GTEST_SKIP() << "giving a link to another user needs root";
  fs::create_directory("elsewhere");
  PlantForeignLink("elsewhere/.profile", "CHAT.LOG");
  testing::internal::CaptureStderr();
  EXPECT_EQ(pc::OpenDoorStream("CHAT.LOG", "ab"), nullptr);
  EXPECT_EQ(pc::OpenDoorFile("CHAT.LOG", O_RDWR | O_CREAT), -1);
  testing::internal::GetCapturedStderr();
  EXPECT_FALSE(fs::exists("elsewhere/.profile"));
}

TEST_F(DoorFilesTest, ADirectoryOnTheWaySwappedForAForeignLinkAfterTheLookLeadsNowhere) {
  if (!Root()) GTEST_SKIP() << "giving a link to another user needs root";
  // Another user's directory on the way to the log: it is a real directory
  // when the door looks, and that user's link to elsewhere when it opens.
  fs::create_directories("theirs/logs");
  fs::create_directory("elsewhere");
  ASSERT_EQ(chown("theirs", kStranger, kStranger), 0);
  ASSERT_EQ(chown("theirs/logs", kStranger, kStranger), 0);
  pc::DoorFileLookedHook = [] {
    fs::rename("theirs/logs", "theirs/old");
    PlantForeignLink("../elsewhere", "theirs/logs");
  };
  testing::internal::CaptureStderr();
  const int fd = pc::OpenDoorFile("theirs/logs/door.log", O_WRONLY | O_APPEND | O_CREAT);
  pc::DoorFileLookedHook = nullptr;
  const std::string log = testing::internal::GetCapturedStderr();
  if (fd >= 0) close(fd);
  EXPECT_EQ(fd, -1);
  EXPECT_FALSE(fs::exists("elsewhere/door.log"));
  EXPECT_NE(log.find("symbolic link"), std::string::npos) << log;
}

TEST_F(DoorFilesTest, TheLibrarysFilesThroughAForeignLinkAreFilesThatCannotBeOpened) {
  if (!Root()) GTEST_SKIP() << "giving a link to another user needs root";
  // A secret that looks like a drop file and ends in a Ctrl-Z, which the
  // chat log would cut off.
  const std::string secret = "COM1:\r\n38400\r\n8\r\n1\r\n38400\r\nY\r\nY\r\nY\r\nY\r\nSecret Person\r\n\x1Atail";
  WriteFile("secret", secret);
  PlantForeignLink("secret", "CHAT.LOG");
  PlantForeignLink("secret", "DOOR.SYS");
  OpenForCaller();
  Door.LogFileName = "CHAT.LOG";
  const Text name_before = Door.UserName;
  testing::internal::CaptureStderr();
  OpenLog("Log opened");
  LogByte('x');
  ReadDoorSys();
  testing::internal::GetCapturedStderr();
  EXPECT_FALSE(Door.LogOpen);
  EXPECT_EQ(Door.UserName, name_before);
  std::string screen;
  for (int row = 0; row < pc_.video.Rows(); ++row) screen += pc_.ScreenRowTrimmed(row) + "\n";
  EXPECT_NE(screen.find("*** Error creating CHAT.LOG ***"), std::string::npos) << screen;
  EXPECT_NE(screen.find("*** Unable to open DOOR.SYS ***"), std::string::npos) << screen;
  EXPECT_EQ(ReadFile("secret"), secret);
  EXPECT_TRUE(fs::is_symlink("CHAT.LOG"));
}

TEST_F(DoorFilesTest, AHardLinkedWallWhoseNameIsSwappedDuringTheRewriteTruncatesNothingElse) {
  Config = WallConfig{};
  Config.LineCount = 10;
  WriteFile(kDataFileName, "One\r\nTwo\r\n");
  fs::create_directory("node2");
  fs::create_hard_link(kDataFileName, "node2/quipstak.dat");
  WriteFile("secret", "do not touch\r\n");
  // Once the door has looked at the wall, its name leads elsewhere.
  pc::ReplaceFileMidwayHook = [] {
    fs::remove(kDataFileName);
    fs::create_symlink("secret", kDataFileName);
  };
  try {
    SaveLines("Three");
  } catch (const pc::Halted&) {
  }
  pc::ReplaceFileMidwayHook = nullptr;
  EXPECT_EQ(ReadFile("secret"), "do not touch\r\n");
  EXPECT_EQ(ReadFile("node2/quipstak.dat"), "One\r\nTwo\r\nThree\r\n");
}

// The door's writers hold the file's lock and reuse one temporary name,
// so a copy a dead door left is cleared by the next; a tool that takes no
// lock writes a copy of its own. A read-only file is the door's to leave
// alone, and a tool's to replace (read-only still) when it asks.
TEST_F(DoorFilesTest, AReplacementFollowsItsOptionsAndLeavesNoCopyBehind) {
  struct Case {
    const char* what;
    pc::ReplaceOptions options;
    bool read_only;
    bool fixed_name_blocked;  // a directory where path + ".tmp" would go
    int result;
  };
  const Case cases[] = {
      {"the door's", {}, false, false, 0},
      {"the door's, its temporary name taken", {}, false, true, pc::kDiskWriteError},
      {"the door's, on a read-only file", {}, true, false, pc::kAccessDenied},
      {"a tool's, the fixed name taken", {.temp = pc::TempName::kUnique}, false, true, 0},
      {"a tool's, on a read-only file", {.temp = pc::TempName::kUnique, .even_read_only = true}, true, false, 0},
  };
  for (const Case& c : cases) {
    fs::remove_all("d");
    fs::create_directory("d");
    WriteFile("d/f", "old");
    if (c.read_only) fs::permissions("d/f", fs::perms::owner_read | fs::perms::group_read);
    if (c.fixed_name_blocked) fs::create_directory("d/f.tmp");
    EXPECT_EQ(pc::ReplaceFile("d/f", "new contents", c.options), c.result) << c.what;
    EXPECT_EQ(ReadFile("d/f"), c.result == 0 ? "new contents" : "old") << c.what;
    const auto mode = fs::status("d/f").permissions() & fs::perms::all;
    EXPECT_EQ(mode == (fs::perms::owner_read | fs::perms::group_read), c.read_only) << c.what;
    size_t entries = 0;
    for (const auto& entry : fs::directory_iterator("d")) entries += entry.path().filename() != "f.tmp";
    EXPECT_EQ(entries, 1u) << c.what << ": only the file itself is left";
  }
}

}  // namespace
