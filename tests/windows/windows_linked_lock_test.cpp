// The shared lock of a hard-linked wall on Windows: both names of the wall
// take one lock, in a directory with rights of its own; whatever someone
// else put first at a lock directory's name is passed over for the next
// name, never used; and a lock name that is a directory or another file's
// name is refused. Under wine, a directory or file is another user's when
// its Unix owner is another user's (wine then reports the anonymous SID),
// so the tests that need one give it away with chown, which takes root.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/files/files.h"
#include "platform/files/linked_lock_rule.h"
#include "platform/files/paths.h"
#include "platform/files/windows/file_security.h"
#include "platform/files/windows/linked_lock_under.h"
#include "platform/files/windows/wide_names.h"
#include "platform/pc.h"

namespace fs = std::filesystem;
using namespace quipstack;

namespace {

HANDLE OpenForSecurity(const std::string& name) {
  return CreateFileW(pc::Widen(name).c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES, 7, nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

pc::FileSecurity SecurityOf(const std::string& name) {
  pc::FileSecurity security;
  const HANDLE h = OpenForSecurity(name);
  EXPECT_NE(h, INVALID_HANDLE_VALUE) << name;
  if (h != INVALID_HANDLE_VALUE) {
    EXPECT_TRUE(pc::ReadSecurity(h, security)) << name;
    CloseHandle(h);
  }
  return security;
}

// Runs a Unix program on name through wine's own Unix side and waits until
// done says it took (wine's handle of a Unix process cannot be waited on);
// false where that cannot be done: not wine, or not root for chown.
template <typename Done>
bool ThroughUnix(const wchar_t* program, const std::wstring& argument, const std::string& name, Done done) {
  using UnixName = char*(CDECL*)(const wchar_t*);
  const auto unix_name =
      reinterpret_cast<UnixName>(GetProcAddress(GetModuleHandleW(L"kernel32"), "wine_get_unix_file_name"));
  if (!unix_name) return false;
  char* path = unix_name(pc::Widen(name).c_str());
  if (!path) return false;
  std::wstring command = std::wstring(program) + L" " + argument + L" " + pc::Widen(path);
  HeapFree(GetProcessHeap(), 0, path);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  const std::wstring binary = L"Z:\\bin\\" + std::wstring(program);
  if (!CreateProcessW(binary.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    return false;
  }
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  for (int i = 0; i < 1000; ++i) {
    if (done()) return true;
    Sleep(10);
  }
  return false;
}

bool GiveToAnotherUser(const std::string& name) {
  return ThroughUnix(L"chown", L"65534", name, [&] { return SecurityOf(name).owner != pc::ThisUser(); });
}

// What wine shows as a DACL that lets everyone add to the directory.
bool OpenToEveryone(const std::string& name) {
  return ThroughUnix(L"chmod", L"o+w", name,
                     [&] { return pc::OthersMayChangeDirectory(SecurityOf(name), pc::ThisUser()); });
}

bool MakeDirectoryWith(const std::string& name, const std::string& sddl) {
  std::vector<unsigned char> sd = pc::SecurityFromSddl(sddl);
  SECURITY_ATTRIBUTES sa{sizeof sa, sd.data(), FALSE};
  return !sd.empty() && CreateDirectoryW(pc::Widen(name).c_str(), &sa);
}

class WindowsLinkedLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* unit = ::testing::UnitTest::GetInstance();
    dir_ = (fs::temp_directory_path() /
            ("qs-linked-lock-" + std::to_string(unit->random_seed()) + "-" + unit->current_test_info()->name()))
               .string();
    fs::remove_all(dir_);
    fs::create_directories(fs::path(dir_) / "node1");
    fs::create_directories(fs::path(dir_) / "node2");
    fs::create_directories(fs::path(dir_) / "locks");
    base_ = dir_ + "\\locks";
    wall_ = dir_ + "\\node1\\quipstak.dat";
    other_name_ = dir_ + "\\node2\\quipstak.dat";
    ASSERT_EQ(pc::ReplaceFile(wall_, "a line\r\n"), 0);
    ASSERT_TRUE(CreateHardLinkW(pc::Widen(other_name_).c_str(), pc::Widen(wall_).c_str(), nullptr));
    owner_ = pc::SidText(pc::ThisUser());
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string DirectoryName(int index) const { return pc::LinkedLockDirectoryName(base_, owner_, index); }
  std::string LockPath() const {
    std::string lock_path, why;
    EXPECT_TRUE(pc::LinkedFileLockPathUnder(base_, wall_, lock_path, why)) << why;
    return lock_path;
  }

  std::string dir_, base_, wall_, other_name_, owner_;
};

TEST_F(WindowsLinkedLockTest, BothNamesTakeOneLockInADirectoryOthersMayNotAddTo) {
  pc::ExclusiveLock first, second;
  std::string why;
  ASSERT_EQ(pc::LockLinkedFileUnder(base_, first, wall_, 0, why), 0) << why;
  EXPECT_EQ(pc::LockLinkedFileUnder(base_, second, other_name_, 0, why), pc::kAccessDenied);
  EXPECT_NE(why.find("another door kept its shared lock"), std::string::npos) << why;
  first.Release();
  EXPECT_EQ(pc::LockLinkedFileUnder(base_, second, other_name_, 0, why), 0) << why;

  EXPECT_EQ(pc::ParentPath(LockPath()), DirectoryName(0));
  const pc::FileSecurity directory = SecurityOf(DirectoryName(0));
  EXPECT_TRUE(pc::TrustedBeside(directory.owner, pc::ThisUser()));
  EXPECT_FALSE(pc::OthersMayChangeDirectory(directory, pc::ThisUser()));
}

// Whatever stands first at the first name, the lock is made at the next.
TEST_F(WindowsLinkedLockTest, WhatSomeoneElsePutAtTheFirstNameIsPassedOver) {
  struct Case {
    const char* what;
    bool (*plant)(const std::string& name);
  };
  const Case cases[] = {
      {"a plain file",
       [](const std::string& name) { return pc::ReplaceFile(name, "") == 0; }},
      {"a directory everyone may add to",
       [](const std::string& name) {
         // Windows takes the rights as given; wine leaves out what the umask
         // leaves out, so they are widened through Unix there.
         return MakeDirectoryWith(name, "D:P(A;;FA;;;SY)(A;;FA;;;" + pc::SidText(pc::ThisUser()) + ")(A;;FA;;;WD)") &&
                (pc::OthersMayChangeDirectory(SecurityOf(name), pc::ThisUser()) || OpenToEveryone(name));
       }},
      {"a directory of another user's",
       [](const std::string& name) { return CreateDirectoryW(pc::Widen(name).c_str(), nullptr) && GiveToAnotherUser(name); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(base_);
    fs::create_directories(base_);
    if (!c.plant(DirectoryName(0))) {
      // Only root may give a directory away under wine, and only wine lets
      // a test do it at all; two Windows users are needed otherwise.
      std::printf("skipped: %s cannot be made here (under wine, as root, it can)\n", c.what);
      continue;
    }
    pc::ExclusiveLock lock;
    std::string why;
    ASSERT_EQ(pc::LockLinkedFileUnder(base_, lock, other_name_, 0, why), 0) << why;
    EXPECT_EQ(pc::ParentPath(LockPath()), DirectoryName(1));
  }
}

TEST_F(WindowsLinkedLockTest, EveryNameTakenRefusesTheSaveAndLocksNothingElse) {
  for (int i = 0; i < pc::kLockDirectoryNames; ++i) ASSERT_EQ(pc::ReplaceFile(DirectoryName(i), ""), 0);
  pc::ExclusiveLock lock;
  std::string why;
  EXPECT_EQ(pc::LockLinkedFileUnder(base_, lock, wall_, 0, why), pc::kAccessDenied);
  EXPECT_NE(why.find("is taken by someone else"), std::string::npos) << why;
}

TEST_F(WindowsLinkedLockTest, ALockNameThatIsNoPlainLockFileOfTheOwnersIsRefused) {
  {
    pc::ExclusiveLock lock;
    std::string why;
    ASSERT_EQ(pc::LockLinkedFileUnder(base_, lock, wall_, 0, why), 0) << why;  // makes the directory
  }
  const std::string lock_path = LockPath();
  struct Case {
    const char* what;
    const char* said;
    bool (*plant)(const std::string& lock, const std::string& wall);
  };
  const Case cases[] = {
      {"a directory", "is not a plain lock file",
       [](const std::string& lock, const std::string&) { return CreateDirectoryW(pc::Widen(lock).c_str(), nullptr) != 0; }},
      {"the wall linked in", "is not a plain lock file",
       [](const std::string& lock, const std::string& wall) {
         return CreateHardLinkW(pc::Widen(lock).c_str(), pc::Widen(wall).c_str(), nullptr) != 0;
       }},
      {"another user's file", "is not a lock file of",
       [](const std::string& lock, const std::string&) { return pc::ReplaceFile(lock, "") == 0 && GiveToAnotherUser(lock); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(lock_path);
    if (!c.plant(lock_path, wall_)) {
      std::printf("skipped: %s cannot be made here (under wine, as root, it can)\n", c.what);
      continue;
    }
    const pc::FileSecurity before = SecurityOf(lock_path);
    pc::ExclusiveLock lock;
    std::string why;
    EXPECT_EQ(pc::LockLinkedFileUnder(base_, lock, other_name_, 0, why), pc::kAccessDenied);
    EXPECT_NE(why.find(c.said), std::string::npos) << why;
    // Nobody else's file is given other rights.
    const pc::FileSecurity after = SecurityOf(lock_path);
    EXPECT_EQ(after.owner, before.owner);
    EXPECT_EQ(after.dacl, before.dacl);
  }
}

// The lock beside a wall of one name is refused when it is another file's
// name too, perhaps the wall's.
TEST_F(WindowsLinkedLockTest, ALockBesideTheWallThatIsAnotherNameOfAFileIsRefused) {
  const std::string single = dir_ + "\\node1\\single.dat";
  ASSERT_EQ(pc::ReplaceFile(single, "a line\r\n"), 0);
  ASSERT_TRUE(CreateHardLinkW(pc::Widen(single + ".lck").c_str(), pc::Widen(single).c_str(), nullptr));
  pc::ExclusiveLock lock;
  EXPECT_EQ(lock.Acquire(single + ".lck", 0, single), pc::kAccessDenied);
  fs::remove(single + ".lck");
  EXPECT_EQ(lock.Acquire(single + ".lck", 0, single), 0);
}

}  // namespace
