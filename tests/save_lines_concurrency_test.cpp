// Several doors adding to one wall at once, and rewrites that are cut short:
// no line may be lost and the file must always be whole.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/files/files_hooks.h"
#include "app/wall_store.h"
#include "app/wall_config.h"
#include "platform/files/files.h"
#include "platform/scripted_pc.h"
#include "tests/support/test_files.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kOldWall = "Old one\r\nOld two\r\nOld three\r\n";

// 128 + n when signal n ended the child.
int WaitFor(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// SaveLines as the program runs it; the exit code, or -1 when it returned.
int SaveOnScriptedPC(const std::string& line) {
  pc::ScriptedPC machine;
  pc::SetMachine(&machine);
  pc::SetExitProc(nullptr);
  int code = -1;
  try {
    SaveLines(line);
  } catch (const pc::Halted& h) {
    code = h.exit_code;
  }
  pc::SetMachine(nullptr);
  return code;
}

class SaveLinesProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_dir_ = fs::current_path();
    dir_ = fs::temp_directory_path() / ("qs-save-" + std::to_string(getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    fs::current_path(dir_);
    std::ofstream(kDataFileName, std::ios::binary) << kOldWall;
    Config = WallConfig{};
    Config.LineCount = 100;
  }
  void TearDown() override {
    fs::current_path(old_dir_);
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // A door in a process of its own that adds a line once the start pipe
  // closes; `prepare` runs in the child first.
  pid_t SpawnSaver(const std::string& line, int start_fd, const std::function<void()>& prepare = {}) {
    const pid_t pid = fork();
    if (pid == 0) {
      if (prepare) prepare();
      char c;
      while (start_fd >= 0 && read(start_fd, &c, 1) > 0) {
      }
      _exit(SaveOnScriptedPC(line) == -1 ? 0 : 1);
    }
    return pid;
  }

  fs::path old_dir_;
  fs::path dir_;
};

TEST_F(SaveLinesProcessTest, TwentyDoorsAddingAtOnceLoseNoLine) {
  int start[2];
  ASSERT_EQ(pipe(start), 0);
  std::set<std::string> expected = {"Old one", "Old two", "Old three"};
  std::vector<pid_t> doors;
  for (int n = 0; n < 20; ++n) {
    const std::string line = "Line from node " + std::to_string(n);
    expected.insert(line);
    doors.push_back(SpawnSaver(line, start[0], [&] { close(start[1]); }));
    ASSERT_GT(doors.back(), 0);
  }
  close(start[0]);
  close(start[1]);  // all start together

  // Readers take no lock: whatever they find must be a whole wall.
  std::vector<int> exit_codes(doors.size(), -2);
  size_t running = doors.size();
  int snapshots = 0;
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (running > 0 && std::chrono::steady_clock::now() < deadline) {
    const std::vector<std::string> lines = WallFileLines(ReadWholeFile(kDataFileName));
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Old one");
    for (const std::string& l : lines) ASSERT_TRUE(expected.count(l)) << "torn line: " << l;
    ++snapshots;
    for (size_t i = 0; i < doors.size(); ++i) {
      int status = 0;
      if (exit_codes[i] == -2 && waitpid(doors[i], &status, WNOHANG) == doors[i]) {
        exit_codes[i] = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        --running;
      }
    }
  }
  for (size_t i = 0; i < doors.size(); ++i) {
    if (exit_codes[i] == -2) exit_codes[i] = WaitFor(doors[i]);
    EXPECT_EQ(exit_codes[i], 0) << "node " << i;
  }

  const std::vector<std::string> lines = WallFileLines(ReadWholeFile(kDataFileName));
  EXPECT_EQ(std::set<std::string>(lines.begin(), lines.end()), expected);
  EXPECT_EQ(lines.size(), expected.size());
  EXPECT_FALSE(fs::exists(std::string(kDataFileName) + ".tmp"));
  EXPECT_GT(snapshots, 0);
}

TEST_F(SaveLinesProcessTest, DoorsSharingAWallThroughAHardLinkLoseNoLine) {
  // Half the doors run in a directory of their own that holds a hard link
  // to the wall, with a lock file of its own.
  fs::create_directory("node2");
  fs::create_hard_link(kDataFileName, "node2/quipstak.dat");
  int start[2];
  ASSERT_EQ(pipe(start), 0);
  std::set<std::string> expected = {"Old one", "Old two", "Old three"};
  std::vector<pid_t> doors;
  for (int n = 0; n < 20; ++n) {
    const std::string line = "Line from node " + std::to_string(n);
    expected.insert(line);
    doors.push_back(SpawnSaver(line, start[0], [&, n] {
      close(start[1]);
      if (n % 2 && chdir("node2") != 0) _exit(3);
    }));
    ASSERT_GT(doors.back(), 0);
  }
  close(start[0]);
  close(start[1]);
  for (size_t i = 0; i < doors.size(); ++i) EXPECT_EQ(WaitFor(doors[i]), 0) << "node " << i;

  const std::vector<std::string> lines = WallFileLines(ReadWholeFile(kDataFileName));
  EXPECT_EQ(std::set<std::string>(lines.begin(), lines.end()), expected);
  EXPECT_EQ(lines.size(), expected.size());
  EXPECT_EQ(ReadWholeFile("node2/quipstak.dat"), ReadWholeFile(kDataFileName));
}

TEST_F(SaveLinesProcessTest, ADoorKilledHalfwayThroughTheRewriteLeavesTheOldWall) {
  const pid_t door = SpawnSaver("Never stored", -1, [] {
    pc::ReplaceFileMidwayHook = [] { raise(SIGKILL); };
  });
  ASSERT_GT(door, 0);
  EXPECT_EQ(WaitFor(door), 128 + SIGKILL);
  EXPECT_EQ(ReadWholeFile(kDataFileName), kOldWall);

  // The lock died with it, and its half-written file is no obstacle.
  EXPECT_EQ(SaveOnScriptedPC("Next caller"), -1);
  EXPECT_EQ(ReadWholeFile(kDataFileName), kOldWall + "Next caller\r\n");
  EXPECT_FALSE(fs::exists(std::string(kDataFileName) + ".tmp"));
}

TEST_F(SaveLinesProcessTest, ADoorThatKeepsTheLockMakesOthersFailInsteadOfHang) {
  pc::ExclusiveLock held;
  ASSERT_EQ(held.Acquire("wall.lck"), 0);
  pc::ExclusiveLock other;
  EXPECT_EQ(other.Acquire("wall.lck", 50), pc::kAccessDenied);
  held.Release();
  EXPECT_EQ(other.Acquire("wall.lck", 50), 0);
}

// The rewrite cannot be written out: write error 101, and the old wall
// stays whole with no temporary file left.
void ExpectFullDiskKeepsTheWall(int exit_code) {
  EXPECT_EQ(exit_code, pc::kDiskWriteError);
  EXPECT_EQ(ReadWholeFile(kDataFileName), kOldWall);
  EXPECT_FALSE(fs::exists(std::string(kDataFileName) + ".tmp"));
}

TEST_F(SaveLinesProcessTest, AFullDiskDuringTheRewriteLeavesTheOldWall) {
  const fs::path small = dir_ / "small";
  fs::create_directory(small);
  if (mount("tmpfs", small.c_str(), "tmpfs", 0, "size=64k") != 0) {
    GTEST_SKIP() << "cannot mount a small tmpfs here (needs root); the file size limit test covers the write error";
  }
  fs::current_path(small);
  std::ofstream(kDataFileName, std::ios::binary) << kOldWall;
  {
    std::ofstream filler("filler", std::ios::binary);
    const std::string block(4096, 'f');
    while (filler.write(block.data(), static_cast<std::streamsize>(block.size())) && filler.flush()) {
    }
  }
  ExpectFullDiskKeepsTheWall(SaveOnScriptedPC("Does not fit"));
  fs::current_path(dir_);
  umount2(small.c_str(), MNT_DETACH);
}

TEST_F(SaveLinesProcessTest, AFileSizeLimitDuringTheRewriteLeavesTheOldWall) {
  const pid_t door = fork();
  if (door == 0) {
    signal(SIGXFSZ, SIG_IGN);  // the write fails instead
    const rlimit limit{16, 16};
    setrlimit(RLIMIT_FSIZE, &limit);
    _exit(SaveOnScriptedPC("A line that does not fit"));
  }
  ASSERT_GT(door, 0);
  ExpectFullDiskKeepsTheWall(WaitFor(door));
}

}  // namespace
