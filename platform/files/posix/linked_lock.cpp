#include "platform/files/linked_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/files/linked_lock_rule.h"
#include "platform/files/posix/file_rights.h"
#include "platform/files/unique_fd.h"
#include "platform/pc.h"

namespace quipstack::pc {

namespace {

constexpr const char* kTemporaryBase = "/tmp";
// Others may pass through to the lock file; only the owner may add to it.
constexpr mode_t kLockDirectoryMode = 0711;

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
  if (keeper) (void)GiveRightsOf(fd.Get(), path, file, RightsCopy::kWritersOnly);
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
