// The wall's files on Windows: a replace never fails under a reader and the
// reader keeps what it opened, names beyond ASCII reach the file system as
// they are, and the lock keeps a second writer out until it is released.
// <windows.h> comes first, as in a door author's file: its ReplaceFile macro
// must not rename the library's.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <io.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/files/door_files.h"
#include "platform/files/files.h"
#include "platform/files/paths.h"
#include "platform/files/unique_file.h"
#include "platform/pc.h"

namespace fs = std::filesystem;

namespace {

class WindowsFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Named after the test too: tests started in the same moment share a seed.
    const auto* unit = ::testing::UnitTest::GetInstance();
    dir_ = fs::temp_directory_path() /
           ("qs-windows-files-" + std::to_string(unit->random_seed()) + "-" + unit->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  // The name as the door holds it: UTF-8, with Windows' separators.
  std::string Name(const char8_t* leaf) const { return dir_.string() + "\\" + reinterpret_cast<const char*>(leaf); }
  fs::path dir_;
};

TEST_F(WindowsFilesTest, AReplaceUnderAReaderSucceedsAndTheReaderKeepsWhatItOpened) {
  const std::string wall = Name(u8"quipstak.dat");
  ASSERT_EQ(pc::ReplaceFile(wall, "old line\r\n"), 0);  // made where none was
  pc::UniqueFile reader(pc::OpenDoorStream(wall, "rb"));
  ASSERT_TRUE(reader);
  ASSERT_EQ(pc::ReplaceFile(wall, "new line\r\n"), 0);
  char buf[32] = {};
  EXPECT_EQ(std::string(buf, std::fread(buf, 1, sizeof buf, reader.Get())), "old line\r\n");
  std::string now;
  ASSERT_TRUE(pc::ReadDoorFile(wall, now));
  EXPECT_EQ(now, "new line\r\n");
  EXPECT_FALSE(pc::PathExists(wall + ".tmp"));
}

TEST_F(WindowsFilesTest, ANameBeyondAsciiIsTheSameFileForTheDoorAndForWindows) {
  const std::string name = Name(u8"Mauer-\u00fc\u00df.dat");
  ASSERT_EQ(pc::ReplaceFile(name, "x"), 0);
  EXPECT_TRUE(fs::exists(dir_ / fs::path(u8"Mauer-\u00fc\u00df.dat")));
  EXPECT_TRUE(pc::PathExists(name));
  EXPECT_EQ(pc::FileNameOf(name), reinterpret_cast<const char*>(u8"Mauer-\u00fc\u00df.dat"));
}

TEST_F(WindowsFilesTest, TwoAppendersOfOneFileEachWriteAtItsEnd) {
  const std::string log = Name(u8"quipstack.log");
  const int first = pc::OpenDoorFile(log, O_WRONLY | O_APPEND | O_CREAT, 0600);
  const int second = pc::OpenDoorFile(log, O_WRONLY | O_APPEND | O_CREAT, 0600);
  ASSERT_GE(first, 0);
  ASSERT_GE(second, 0);
  EXPECT_TRUE(pc::WriteAll(first, "one\n", 4));
  EXPECT_TRUE(pc::WriteAll(second, "two\n", 4));
  EXPECT_TRUE(pc::WriteAll(first, "three\n", 6));
  _close(first);
  _close(second);
  std::string bytes;
  ASSERT_TRUE(pc::ReadDoorFile(log, bytes));
  EXPECT_EQ(bytes, "one\ntwo\nthree\n");
}

TEST_F(WindowsFilesTest, TheLockKeepsASecondWriterOutUntilItIsReleased) {
  const std::string lock_file = Name(u8"quipstak.lck");
  pc::ExclusiveLock first, second;
  ASSERT_EQ(first.Acquire(lock_file, 1000), 0);
  EXPECT_EQ(second.Acquire(lock_file, 50), pc::kAccessDenied);
  first.Release();
  EXPECT_EQ(second.Acquire(lock_file, 1000), 0);
}

TEST(WindowsPathsTest, DriveLettersAndBothSeparators) {
  struct Case {
    const char* path;
    const char* parent;
    const char* name;
  };
  const Case cases[] = {
      {"C:\\Doors\\node1\\DOOR32.SYS", "C:\\Doors\\node1", "DOOR32.SYS"},
      {"D:/wall/quipstak.dat", "D:/wall", "quipstak.dat"},
      {"C:\\quipstak.dat", "C:\\", "quipstak.dat"},
      {"C:quipstak.dat", "C:", "quipstak.dat"},
      {"C:\\", "C:\\", ""},
      {"node1\\DOOR32.SYS", "node1", "DOOR32.SYS"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pc::ParentPath(c.path), c.parent) << c.path;
    EXPECT_EQ(pc::FileNameOf(c.path), c.name) << c.path;
  }
  EXPECT_EQ(pc::JoinPath("C:\\Doors", "quipstak.cfg"), "C:\\Doors\\quipstak.cfg");
  EXPECT_EQ(pc::JoinPath("C:\\Doors\\", "quipstak.cfg"), "C:\\Doors\\quipstak.cfg");
  EXPECT_EQ(pc::JoinPath("C:\\Doors", "D:\\wall.dat"), "D:\\wall.dat");
}

}  // namespace
