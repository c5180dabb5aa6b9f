// Several doors adding to one wall at once, and rewrites that are cut short:
// no line may be lost and the file must always be whole.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <grp.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/files/files_hooks.h"
#include "app/wall_store.h"
#include "app/wall_config.h"
#include "platform/files/files.h"
#include "platform/files/linked_lock.h"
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

  void SaveAsOwnerGroupAndAclWriters(bool hard_linked);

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

// Writers of one hard-linked wall by different rights, each in a directory
// of its own, all adding at once: the owner (not a member of the wall's
// group), a member of the group and a user an ACL entry lets write.
// The wall's owner (not in the wall's group), a member of the group and a
// user an ACL entry lets write add 300 lines at once, each through a hard
// link of its own or all through the one name.
void SaveLinesProcessTest::SaveAsOwnerGroupAndAclWriters(bool hard_linked) {
  const bool have_acl = system("setfacl --version >/dev/null 2>&1") == 0;
  struct Writer {
    uid_t uid;
    gid_t gid;
    const char* dir;
  };
  constexpr uid_t kOwner = 61011;
  constexpr gid_t kWallGroup = 61010;
  std::vector<Writer> writers = {{kOwner, 61011, "owner"}, {61012, kWallGroup, "member"}};
  if (have_acl) writers.push_back({61013, 61013, "acl"});
  else std::printf("no setfacl (package acl): the ACL writer is left out\n");
  Config.LineCount = 1000;
  ASSERT_EQ(chown(kDataFileName, kOwner, kWallGroup), 0);
  ASSERT_EQ(chmod(kDataFileName, 0664), 0);
  if (have_acl) ASSERT_EQ(system("setfacl -m u:61013:rw quipstak.dat"), 0);
  if (hard_linked) {
    fs::permissions(".", fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    for (const Writer& w : writers) {
      fs::create_directory(w.dir);
      ASSERT_EQ(chown(w.dir, w.uid, w.gid), 0);
      fs::create_hard_link(kDataFileName, fs::path(w.dir) / kDataFileName);
    }
  } else {
    // One directory that all three may write.
    ASSERT_EQ(chown(".", kOwner, kWallGroup), 0);
    fs::permissions(".", fs::perms::owner_all | fs::perms::group_all | fs::perms::others_exec);
    if (have_acl) ASSERT_EQ(system("setfacl -m u:61013:rwx ."), 0);
    for (Writer& w : writers) w.dir = ".";
  }
  // The owner's first save makes the shared lock.
  const pid_t first = SpawnSaver("The owner's first", -1, [&] {
    if (chdir(hard_linked ? "owner" : ".") != 0 || setgroups(0, nullptr) != 0 || setresgid(61011, 61011, 61011) != 0 ||
        setresuid(kOwner, kOwner, kOwner) != 0) {
      _exit(3);
    }
  });
  ASSERT_EQ(WaitFor(first), 0);
  std::string lock, why;
  if (hard_linked) ASSERT_TRUE(pc::LinkedFileLockPath(kDataFileName, lock, why)) << why;

  constexpr int kLines = 300;
  int start[2];
  ASSERT_EQ(pipe(start), 0);
  std::set<std::string> expected = {"Old one", "Old two", "Old three", "The owner's first"};
  std::vector<pid_t> doors;
  for (size_t k = 0; k < writers.size(); ++k) {
    const Writer w = writers[k];
    std::vector<std::string> lines;
    for (size_t n = k; n < kLines; n += writers.size()) lines.push_back("writer " + std::to_string(n));
    expected.insert(lines.begin(), lines.end());
    const pid_t pid = fork();
    if (pid == 0) {
      close(start[1]);
      if (chdir(w.dir) != 0 || setgroups(0, nullptr) != 0 || setresgid(w.gid, w.gid, w.gid) != 0 ||
          setresuid(w.uid, w.uid, w.uid) != 0) {
        _exit(3);
      }
      char c;
      while (read(start[0], &c, 1) > 0) {
      }
      for (const std::string& line : lines) {
        if (SaveOnScriptedPC(line) != -1) _exit(1);
      }
      _exit(0);
    }
    ASSERT_GT(pid, 0);
    doors.push_back(pid);
  }
  close(start[0]);
  close(start[1]);
  for (size_t i = 0; i < doors.size(); ++i) EXPECT_EQ(WaitFor(doors[i]), 0) << "writer uid " << writers[i].uid;
  std::error_code ec;
  if (hard_linked) fs::remove(lock, ec);

  const std::vector<std::string> lines = WallFileLines(ReadWholeFile(kDataFileName));
  const std::set<std::string> got(lines.begin(), lines.end());
  std::vector<std::string> lost;
  std::set_difference(expected.begin(), expected.end(), got.begin(), got.end(), std::back_inserter(lost));
  EXPECT_EQ(lost.size(), 0u) << "lost, among others: " << (lost.empty() ? "" : lost.front());
  EXPECT_EQ(lines.size(), expected.size());
}

TEST_F(SaveLinesProcessTest, WritersByOwnerGroupAndAclRightsLoseNoLine) {
  if (geteuid() != 0) GTEST_SKIP() << "acting as other users needs root (CI runs as root)";
  SaveAsOwnerGroupAndAclWriters(true);
}

// A save through a rename makes the wall the saver's: the others keep their
// rights to it and to the lock whoever saved or made the lock first.
TEST_F(SaveLinesProcessTest, WritersByOwnerGroupAndAclRightsOfOneNameKeepTheirRights) {
  if (geteuid() != 0) GTEST_SKIP() << "acting as other users needs root (CI runs as root)";
  SaveAsOwnerGroupAndAclWriters(false);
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
