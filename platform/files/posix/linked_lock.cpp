#include "platform/files/linked_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/files/linked_lock_rule.h"
#include "platform/files/unique_fd.h"
#include "platform/pc.h"

namespace quipstack::pc {

namespace {

constexpr const char* kTemporaryBase = "/tmp";
// Others may pass through to the lock file; only the owner may add to it.
constexpr mode_t kLockDirectoryMode = 0711;

// ---- the rights of the lock file: exactly the file's writers ---------------

// An access ACL as the kernel keeps it in "system.posix_acl_access".
constexpr const char* kAclName = "system.posix_acl_access";
constexpr uint32_t kAclVersion = 2;
enum AclTag : uint16_t { kUserObj = 0x01, kUser = 0x02, kGroupObj = 0x04, kGroup = 0x08, kMask = 0x10, kOther = 0x20 };
constexpr uint16_t kRead = 4, kWrite = 2;

struct AclEntry {
  uint16_t tag;
  uint16_t perm;
  uint32_t id;
};

std::vector<AclEntry> ParseAcl(const std::string& bytes) {
  std::vector<AclEntry> entries;
  if (bytes.size() < 4) return entries;
  uint32_t version = 0;
  std::memcpy(&version, bytes.data(), 4);
  if (version != kAclVersion) return entries;
  for (size_t at = 4; at + 8 <= bytes.size(); at += 8) {
    AclEntry e{};
    std::memcpy(&e.tag, bytes.data() + at, 2);
    std::memcpy(&e.perm, bytes.data() + at + 2, 2);
    std::memcpy(&e.id, bytes.data() + at + 4, 4);
    entries.push_back(e);
  }
  return entries;
}

std::string EncodeAcl(std::vector<AclEntry> entries) {
  // The kernel takes the entries in the order of their tags, then their ids.
  std::sort(entries.begin(), entries.end(),
            [](const AclEntry& a, const AclEntry& b) { return a.tag != b.tag ? a.tag < b.tag : a.id < b.id; });
  std::string bytes(4 + 8 * entries.size(), '\0');
  std::memcpy(bytes.data(), &kAclVersion, 4);
  for (size_t i = 0; i < entries.size(); ++i) {
    std::memcpy(bytes.data() + 4 + 8 * i, &entries[i].tag, 2);
    std::memcpy(bytes.data() + 4 + 8 * i + 2, &entries[i].perm, 2);
    std::memcpy(bytes.data() + 4 + 8 * i + 4, &entries[i].id, 4);
  }
  return bytes;
}

// The file's access ACL, or its mode's three entries when it has none.
std::vector<AclEntry> AccessEntries(const std::string& path, const struct stat& st) {
  std::string bytes(1024, '\0');
  for (;;) {
    const ssize_t n = ::getxattr(path.c_str(), kAclName, bytes.data(), bytes.size());
    if (n >= 0) {
      bytes.resize(static_cast<size_t>(n));
      break;
    }
    if (errno != ERANGE || bytes.size() > (1u << 20)) {
      bytes.clear();
      break;
    }
    bytes.resize(bytes.size() * 4);
  }
  std::vector<AclEntry> entries = ParseAcl(bytes);
  if (!entries.empty()) return entries;
  const auto bits = [&](int shift) { return static_cast<uint16_t>((st.st_mode >> shift) & 7); };
  return {{kUserObj, bits(6), 0}, {kGroupObj, bits(3), 0}, {kOther, bits(0), 0}};
}

// The lock's entries from the file's: read and write for each entry that may
// write the file (through the mask, where there is one), nothing for one
// that may only read it. When the lock could not be given the file's group,
// that group is named instead.
std::vector<AclEntry> LockEntries(std::vector<AclEntry> entries, gid_t file_group, bool same_group) {
  uint16_t mask = 7;
  for (const AclEntry& e : entries) {
    if (e.tag == kMask) mask = e.perm;
  }
  std::vector<AclEntry> lock;
  uint16_t group_class = 0;
  bool named = false;
  for (AclEntry e : entries) {
    if (e.tag == kMask) continue;
    const bool masked = e.tag == kUser || e.tag == kGroupObj || e.tag == kGroup;
    const uint16_t effective = masked ? e.perm & mask : e.perm;
    e.perm = (effective & kWrite) ? (kRead | kWrite) : 0;
    if (e.tag == kGroupObj && !same_group) {
      if (e.perm) lock.push_back({kGroup, e.perm, static_cast<uint32_t>(file_group)});
      e.perm = 0;
    }
    if (e.tag == kUser || e.tag == kGroup) named = true;
    if (masked) group_class |= e.perm;
    lock.push_back(e);
  }
  for (const AclEntry& e : lock) {
    if (e.tag == kGroup) named = true;
  }
  if (named) lock.push_back({kMask, group_class, 0});
  return lock;
}

// Gives the lock file (ours, or root's to give) the file's owner and group
// and exactly its writers' rights.
void MatchWriters(int lock_fd, const std::string& path, const struct stat& file) {
  struct stat lock {};
  if (::fstat(lock_fd, &lock) != 0) return;
  if (lock.st_uid != file.st_uid || lock.st_gid != file.st_gid) {
    if (::fchown(lock_fd, file.st_uid, file.st_gid) != 0) (void)!::fchown(lock_fd, static_cast<uid_t>(-1), file.st_gid);
    ::fstat(lock_fd, &lock);
  }
  const std::vector<AclEntry> entries = LockEntries(AccessEntries(path, file), file.st_gid, lock.st_gid == file.st_gid);
  if (entries.size() == 3) {
    // The mode says it all: no ACL.
    mode_t mode = 0;
    for (const AclEntry& e : entries) {
      mode |= static_cast<mode_t>(e.perm) << (e.tag == kUserObj ? 6 : e.tag == kGroupObj ? 3 : 0);
    }
    if (::fremovexattr(lock_fd, kAclName) != 0 && errno != ENODATA && errno != ENOTSUP) return;
    if ((lock.st_mode & 07777) != mode) ::fchmod(lock_fd, mode);
    return;
  }
  const std::string bytes = EncodeAcl(entries);
  if (::fsetxattr(lock_fd, kAclName, bytes.data(), bytes.size(), 0) != 0) {
    // No ACLs where the lock lives: the mode's classes at least, never more.
    mode_t mode = 0;
    for (const AclEntry& e : entries) {
      if (e.tag == kUserObj) mode |= static_cast<mode_t>(e.perm) << 6;
      if (e.tag == kGroupObj) mode |= static_cast<mode_t>(e.perm) << 3;
      if (e.tag == kOther) mode |= e.perm;
    }
    ::fchmod(lock_fd, mode);
  }
}

// ---- the owner's lock directory ----------------------------------------------

LockDirectoryState StateOf(const std::string& dir, uid_t owner) {
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0) return errno == ENOENT ? LockDirectoryState::kMissing : LockDirectoryState::kTaken;
  if (!S_ISDIR(st.st_mode) || st.st_uid != owner || (st.st_mode & 022)) return LockDirectoryState::kTaken;
  return LockDirectoryState::kOwners;
}

std::string Who(uid_t owner) { return "uid " + std::to_string(owner); }

// The rule's choice among the owner's names as they stand now; false with
// the reason when every name is taken.
bool ChooseNow(uid_t owner, LockDirectoryChoice& choice, std::string& dir, std::string& why) {
  std::array<LockDirectoryState, kLockDirectoryNames> states{};
  for (int i = 0; i < kLockDirectoryNames; ++i) states[i] = StateOf(LockDirectoryName(kTemporaryBase, owner, i), owner);
  choice = ChooseLockDirectory(states);
  if (choice.index < 0) {
    why = "every lock directory name of " + Who(owner) + " (" + LockDirectoryName(kTemporaryBase, owner, 0) +
          " and on) is taken by someone else";
    return false;
  }
  dir = LockDirectoryName(kTemporaryBase, owner, choice.index);
  return true;
}

// The owner's lock directory by the rule, made when the rule says so and
// this is the owner or root; -1 with the reason otherwise.
int OpenLockDirectory(uid_t owner, bool may_make, std::string& dir, std::string& why) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    LockDirectoryChoice choice;
    if (!ChooseNow(owner, choice, dir, why)) return -1;
    if (choice.make) {
      if (!may_make) {
        why = "its shared lock is not made yet; a door or qswall run by its owner (" + Who(owner) +
              ") or root makes it, in " + dir;
        return -1;
      }
      if (::mkdir(dir.c_str(), 0700) != 0) {
        if (errno == EEXIST) continue;  // made meanwhile: look again
        why = dir + " cannot be made: " + std::strerror(errno);
        return -1;
      }
      // Root makes it for the owner. Nobody else can touch a directory of
      // root's in a sticky /tmp in between.
      if (::geteuid() != owner && ::lchown(dir.c_str(), owner, static_cast<gid_t>(-1)) != 0) {
        why = dir + " cannot be given to " + Who(owner) + ": " + std::strerror(errno);
        ::rmdir(dir.c_str());
        return -1;
      }
    }
    // Others may only pass through it: a path descriptor needs no more.
    UniqueFd fd(::open(dir.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (!fd.Valid() || ::fstat(fd.Get(), &st) != 0) {
      why = dir + ": " + std::strerror(errno);
      return -1;
    }
    if (st.st_uid != owner || (st.st_mode & 022)) continue;  // swapped since the look
    if (may_make && (st.st_mode & 07777) != kLockDirectoryMode) ::chmod(dir.c_str(), kLockDirectoryMode);
    return fd.Release();
  }
  why = "the lock directories of " + Who(owner) + " keep changing";
  return -1;
}

}  // namespace

bool LinkedFileLockPath(const std::string& path, std::string& lock_path, std::string& why) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    why = path + ": " + std::strerror(errno);
    return false;
  }
  LockDirectoryChoice choice;
  std::string dir;
  if (!ChooseNow(st.st_uid, choice, dir, why)) return false;
  lock_path = dir + "/" + LinkedLockName(st.st_dev, st.st_ino);
  return true;
}

namespace {

// The shared lock of a file with other names, open and with its rights
// matched where this is its keeper (the owner or root); nothing, 0, for a
// file of one name or none; else a DOS error number with the reason.
// Only a keeper makes what is missing, and only when `make`.
int OpenLinkedLock(const std::string& path, bool make, UniqueFd& lock_fd, std::string& lock_path,
                   std::string& why) {
  struct stat file {};
  if (::stat(path.c_str(), &file) != 0) {
    if (errno == ENOENT) return 0;  // a file still to be made has no other name
    why = path + ": " + std::strerror(errno);
    return DosErrorFromErrno(errno, kAccessDenied);
  }
  if (file.st_nlink < 2) return 0;
  const uid_t me = ::geteuid();
  const bool keeper = me == file.st_uid || me == 0;  // may make the lock and set its rights
  std::string dir;
  const UniqueFd dir_fd(OpenLockDirectory(file.st_uid, keeper && make, dir, why));
  if (!dir_fd.Valid()) {
    why = path + " has other hard links, and " + why;
    return kAccessDenied;
  }
  const std::string name = LinkedLockName(file.st_dev, file.st_ino);
  lock_path = dir + "/" + name;
  const int flags = O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (keeper && make ? O_CREAT : 0);
  UniqueFd fd(::openat(dir_fd.Get(), name.c_str(), flags, 0600));
  if (!fd.Valid()) {
    if (errno == ENOENT) {
      why = "the shared lock " + lock_path + " of " + path + " is not made yet; a door or qswall run by its owner (" +
            Who(file.st_uid) + ") or root makes it";
    } else if (errno == EACCES) {
      why = "this user may write " + path + " but may not open its shared lock " + lock_path +
            " (a door or qswall run by the file's owner or root gives the lock the file's writers)";
    } else {
      why = lock_path + ": " + std::strerror(errno);
    }
    return kAccessDenied;
  }
  // Only the owner and root may add to the directory; still, nothing but a
  // plain file of one name is a lock, and nothing else has its rights set.
  struct stat st {};
  const auto plain = [&] {
    return ::fstat(fd.Get(), &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 &&
           !(st.st_dev == file.st_dev && st.st_ino == file.st_ino);
  };
  if (!plain()) {
    why = lock_path + " is not a plain lock file; not used";
    return kAccessDenied;
  }
  if (keeper) MatchWriters(fd.Get(), path, file);
  if (!plain() || st.st_uid != file.st_uid) {
    why = lock_path + " is not a lock file of " + Who(file.st_uid) + "; not used";
    return kAccessDenied;
  }
  lock_fd = std::move(fd);
  return 0;
}

}  // namespace

int LockLinkedFile(ExclusiveLock& lock, const std::string& path, int timeout_ms, std::string& why) {
  UniqueFd fd;
  std::string lock_path;
  if (const int err = OpenLinkedLock(path, true, fd, lock_path, why)) return err;
  if (!fd.Valid()) return 0;
  if (const int err = lock.Hold(std::move(fd), timeout_ms)) {
    why = path + ": another door kept its shared lock " + lock_path;
    return err;
  }
  return 0;
}

void ReadyLinkedLock(const std::string& path) {
  struct stat file {};
  if (::stat(path.c_str(), &file) != 0 || file.st_nlink < 2) return;
  if (::geteuid() != file.st_uid && ::geteuid() != 0) return;
  UniqueFd fd;
  std::string lock_path, why;
  (void)OpenLinkedLock(path, true, fd, lock_path, why);  // a save says what is wrong
}

}  // namespace quipstack::pc
