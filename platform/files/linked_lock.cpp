#include "platform/files/linked_lock.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/files/paths.h"

namespace pc {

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

bool LinkedFileLockPath(const std::string& path, std::string& lock_path, std::string& why) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    why = path + ": " + std::strerror(errno);
    return false;
  }
  const uid_t me = ::geteuid();
  if (me != 0 && me != st.st_uid) {
    why = path + " belongs to uid " + std::to_string(st.st_uid) + ", whose lock directory this user may not use";
    return false;
  }
  std::string dir;
  if (!OwnersLockDirectory(st.st_uid, dir, why)) return false;
  char name[64];
  std::snprintf(name, sizeof name, "/linked-%llx-%llx.lck", static_cast<unsigned long long>(st.st_dev),
                static_cast<unsigned long long>(st.st_ino));
  lock_path = dir + name;
  return true;
}

}  // namespace pc
