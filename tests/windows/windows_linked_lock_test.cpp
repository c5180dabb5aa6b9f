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

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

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
      reinterpret_cast<UnixName>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32"),
                                                                         "wine_get_unix_file_name")));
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

// A lock file left open to others is narrowed again to the wall's writers
// by the next door of its owner's.
TEST_F(WindowsLinkedLockTest, TheOwnersDoorNarrowsALockLeftOpenToOthers) {
  {
    pc::ExclusiveLock lock;
    std::string why;
    ASSERT_EQ(pc::LockLinkedFileUnder(base_, lock, wall_, 0, why), 0) << why;
  }
  const std::string lock_path = LockPath();
  const auto open_to_others = [&] {
    // What a directory's check calls a right to change it covers a file's
    // right to be written too (FILE_ADD_FILE is FILE_WRITE_DATA).
    return pc::OthersMayChangeDirectory(SecurityOf(lock_path), pc::ThisUser());
  };
  ASSERT_FALSE(open_to_others());
  if (!ThroughUnix(L"chmod", L"o+w", lock_path, open_to_others)) GTEST_SKIP() << "only wine lets a test widen it";
  pc::ExclusiveLock lock;
  std::string why;
  ASSERT_EQ(pc::LockLinkedFileUnder(base_, lock, other_name_, 0, why), 0) << why;
  EXPECT_FALSE(open_to_others());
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
       [](const std::string& name) {
         return CreateDirectoryW(pc::Widen(name).c_str(), nullptr) && GiveToAnotherUser(name);
       }},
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
       [](const std::string& lock, const std::string&) {
         return CreateDirectoryW(pc::Widen(lock).c_str(), nullptr) != 0;
       }},
      {"the wall linked in", "is not a plain lock file",
       [](const std::string& lock, const std::string& wall) {
         return CreateHardLinkW(pc::Widen(lock).c_str(), pc::Widen(wall).c_str(), nullptr) != 0;
       }},
      {"another user's file", "is not a lock file of",
       [](const std::string& lock, const std::string&) {
         return pc::ReplaceFile(lock, "") == 0 && GiveToAnotherUser(lock);
       }},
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

// The lock beside a wall of one name lets in the wall's writers only: the
// door narrows a lock of its own user's left open to others, and never
// touches another user's. Under wine a lock is made with the Unix mode
// (the umask's), not the directory's inherited rights, so only real Windows
// shows a new lock taking the wall's writers instead of the directory's.
TEST_F(WindowsLinkedLockTest, ALockBesideAWallOfOneNameLetsInOnlyItsWriters) {
  const std::string single = dir_ + "\\node1\\single.dat";
  const std::string lock_path = single + ".lck";
  ASSERT_EQ(pc::ReplaceFile(single, "a line\r\n"), 0);
  const auto open_to_others = [&] { return pc::OthersMayChangeDirectory(SecurityOf(lock_path), pc::ThisUser()); };
  {
    pc::ExclusiveLock lock;
    ASSERT_EQ(lock.Acquire(lock_path, 0, single), 0);
  }
  ASSERT_FALSE(open_to_others());
  if (!ThroughUnix(L"chmod", L"o+w", lock_path, open_to_others)) GTEST_SKIP() << "only wine lets a test widen it";
  {
    pc::ExclusiveLock lock;
    ASSERT_EQ(lock.Acquire(lock_path, 0, single), 0);
  }
  EXPECT_FALSE(open_to_others());
  EXPECT_TRUE(pc::TrustedBeside(SecurityOf(lock_path).owner, pc::ThisUser()));

  ASSERT_TRUE(ThroughUnix(L"chmod", L"o+w", lock_path, open_to_others));
  if (!GiveToAnotherUser(lock_path)) {
    std::printf("skipped: another user's lock cannot be made here (under wine, as root, it can)\n");
    return;
  }
  pc::ExclusiveLock lock;
  ASSERT_EQ(lock.Acquire(lock_path, 0, single), 0);
  EXPECT_TRUE(open_to_others());  // another user's file keeps its rights
}

}  // namespace

namespace {

pc::FileSecurity FromSddl(const std::string& sddl) {
  std::vector<unsigned char> sd = pc::SecurityFromSddl(sddl);
  EXPECT_FALSE(sd.empty()) << sddl;
  pc::FileSecurity security;
  PSID owner = nullptr;
  PACL dacl = nullptr;
  BOOL present = FALSE, defaulted = FALSE;
  if (sd.empty()) return security;
  GetSecurityDescriptorOwner(sd.data(), &owner, &defaulted);
  security.owner.assign(static_cast<unsigned char*>(owner), static_cast<unsigned char*>(owner) + GetLengthSid(owner));
  if (GetSecurityDescriptorDacl(sd.data(), &present, &dacl, &defaulted) && present && dacl) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(dacl);
    security.dacl.assign(bytes, bytes + dacl->AclSize);
  }
  return security;
}

// The lock lets in who may write the wall and nobody who may only read it;
// one refused writing it is refused the lock before anyone is let in.
TEST(WindowsLockRightsTest, TheLockFollowsTheWallsWriters) {
  const std::string owner = "O:S-1-5-21-1-2-3-1000";
  struct Case {
    const char* dacl;
    const char* lock;
  } cases[] = {
      {"D:(A;;FA;;;S-1-5-21-1-2-3-1001)(A;;FR;;;WD)", "(A;;0x12019f;;;S-1-5-21-1-2-3-1001)"},
      {"D:(A;;FW;;;BU)(D;;FW;;;S-1-5-21-1-2-3-1002)",
       "(D;;0x12019f;;;S-1-5-21-1-2-3-1002)(A;;0x12019f;;;S-1-5-32-545)"},
      // Handed down only, or appending alone: the first lets nobody write
      // the wall itself, the second does.
      {"D:(A;OICIIO;FA;;;S-1-5-21-1-2-3-1003)(A;;0x4;;;S-1-5-21-1-2-3-1004)", "(A;;0x12019f;;;S-1-5-21-1-2-3-1004)"},
      {"D:(A;;FA;;;OW)", "(A;;0x12019f;;;S-1-5-21-1-2-3-1000)"},
  };
  for (const Case& c : cases) EXPECT_EQ(pc::WritersAces(FromSddl(owner + c.dacl)), c.lock) << c.dacl;
  // A wall with no DACL at all is everyone's to write, so is its lock.
  EXPECT_EQ(pc::WritersAces(pc::FileSecurity{FromSddl(owner + "D:").owner, {}}), "(A;;0x12019f;;;WD)");
}

TEST(WindowsLockRightsTest, ADirectoryIsTheOwnersOnlyWhenNobodyElseMayChangeIt) {
  const pc::FileSecurity sample = FromSddl("O:S-1-5-21-1-2-3-1000D:(A;;FA;;;SY)");
  const pc::SidBytes owner = sample.owner;
  struct Case {
    const char* dacl;
    bool others;
  } cases[] = {
      {"D:P(A;;FA;;;S-1-5-21-1-2-3-1000)(A;;FA;;;BA)(A;;FA;;;SY)(A;;0x1200a9;;;WD)", false},
      {"D:(A;OICIIO;FA;;;CO)(A;;FA;;;S-1-5-21-1-2-3-1000)", false},
      {"D:(A;;0x2;;;BU)", true},                  // may add a file
      {"D:(A;;WD;;;S-1-5-21-1-2-3-1001)", true},  // may change its rights
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pc::OthersMayChangeDirectory(FromSddl(std::string("O:S-1-5-21-1-2-3-1000") + c.dacl), owner), c.others)
        << c.dacl;
  }
  EXPECT_TRUE(pc::OthersMayChangeDirectory(pc::FileSecurity{owner, {}}, owner));  // no DACL at all
}

}  // namespace
