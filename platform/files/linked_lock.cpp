#include "platform/files/linked_lock.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/files/paths.h"

namespace quipstack::pc {

bool OwnersLockDirectory(uid_t owner, std::string& dir, std::string& why) {
  std::string unused;
  if (IsPrivateDirectory("/run/quipstack", owner, unused)) {
    dir = "/run/quipstack";
    return true;
  }
  dir = "/tmp/quipstack-" + std::to_string(owner);
  const uid_t me = ::geteuid();
  if (::mkdir(dir.c_str(), 0700) == 0 && me != owner) {
    // Root makes it for the user it belongs to, so that user's own doors
    // find it fit afterwards. Nobody else can touch a directory of root's
    // in a sticky /tmp in between.
    if (::lchown(dir.c_str(), owner, static_cast<gid_t>(-1)) != 0) {
      why = dir + " cannot be given to uid " + std::to_string(owner) + ": " + std::strerror(errno);
      ::rmdir(dir.c_str());
      return false;
    }
  }
  // A directory that could not be made is said by the look at it.
  return IsPrivateDirectory(dir, owner, why);
}

bool GroupLockDirectory(gid_t group, std::string& dir, std::string& why) {
  dir = "/tmp/quipstack-g" + std::to_string(group);
  if (::mkdir(dir.c_str(), 0700) == 0) {
    // Given to the group before anyone else may enter; the set-group bit
    // keeps the lock files in it the group's.
    if (::lchown(dir.c_str(), static_cast<uid_t>(-1), group) != 0 || ::chmod(dir.c_str(), 02770) != 0) {
      why = dir + " cannot be given to group " + std::to_string(group) + ": " + std::strerror(errno);
      ::rmdir(dir.c_str());
      return false;
    }
  }
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0) {
    why = dir + ": " + std::strerror(errno);
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    why = dir + " is not a directory (a symbolic link is not followed)";
    return false;
  }
  if (st.st_gid != group || (st.st_mode & 0002) || (st.st_mode & 0070) != 0070) {
    why = dir + " is not a directory of group " + std::to_string(group) +
          " that its members alone may write (owner uid " + std::to_string(st.st_uid) + ", group " +
          std::to_string(st.st_gid) + ")";
    return false;
  }
  if (::access(dir.c_str(), W_OK | X_OK) != 0) {
    why = dir + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

bool LinkedFileLockPath(const std::string& path, std::string& lock_path, std::string& why) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    why = path + ": " + std::strerror(errno);
    return false;
  }
  std::string dir;
  if (st.st_mode & S_IWGRP) {
    // The group's members may run doors that write it.
    if (!GroupLockDirectory(st.st_gid, dir, why)) return false;
  } else {
    const uid_t me = ::geteuid();
    if (me != 0 && me != st.st_uid) {
      why = path + " belongs to uid " + std::to_string(st.st_uid) + ", whose lock directory this user may not use";
      return false;
    }
    if (!OwnersLockDirectory(st.st_uid, dir, why)) return false;
  }
  char name[64];
  std::snprintf(name, sizeof name, "/linked-%llx-%llx.lck", static_cast<unsigned long long>(st.st_dev),
                static_cast<unsigned long long>(st.st_ino));
  lock_path = dir + name;
  return true;
}

}  // namespace quipstack::pc
