#include "platform/files/door_files.h"
#include "platform/files/files_hooks.h"
#include "platform/files/paths.h"
#include "platform/files/unique_fd.h"

#include <fcntl.h>
#include <sys/syscall.h>
#if __has_include(<linux/openat2.h>)
#include <linux/openat2.h>
#endif
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/files/files_log.h"
#include "platform/files/program_name.h"

namespace quipstack::pc {

namespace {

constexpr int kMaxLinkHops = 40;  // as the kernel allows

// Says why a file was not used (once, when the same file is tried again at
// once), and makes the open fail as one that may not be opened.
int Refuse(const std::string& why) {
  static std::string last;
  if (why != last) FilesLog(std::string(ProgramName()) + ": " + why + "; not used\n");
  last = why;
  errno = EACCES;
  return -1;
}

std::string NotRegular(const std::string& path) {
  return path + " is not a regular file (a device, FIFO, socket or directory)";
}

bool OwnedByUsOrRoot(const struct stat& st) { return st.st_uid == geteuid() || st.st_uid == 0; }

// Without openat2 (an older kernel, qemu-user): the path is walked one
// directory at a time, each opened from the one before without following a
// link, and the file itself last, so a link anywhere on the way is refused
// (ELOOP) all the same.
int OpenStepByStep(const std::string& path, int flags, mode_t mode) {
  std::vector<std::string> parts;
  for (size_t at = 0; at <= path.size();) {
    const size_t slash = std::min(path.find('/', at), path.size());
    if (slash > at) parts.emplace_back(path.substr(at, slash - at));
    at = slash + 1;
  }
  if (parts.empty()) return ::open(path.c_str(), flags | O_NOFOLLOW, mode);  // "/" or ""
  UniqueFd dir(::open(path[0] == '/' ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  for (size_t i = 0; dir.Valid() && i + 1 < parts.size(); ++i) {
    UniqueFd next(::openat(dir.Get(), parts[i].c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (next.Valid() && fstat(next.Get(), &st) == 0 && !S_ISDIR(st.st_mode)) {
      next.Reset();
      errno = S_ISLNK(st.st_mode) ? ELOOP : ENOTDIR;
    }
    if (!next.Valid()) {
      const int why = errno;
      dir.Reset();
      errno = why;
      return -1;
    }
    dir = std::move(next);
  }
  if (!dir.Valid()) return -1;
  return ::openat(dir.Get(), parts.back().c_str(), flags | O_NOFOLLOW, mode);
}

// Opens a path that the look left without symbolic links, refusing (ELOOP)
// one that has come to hold a link anywhere since: a directory on the way
// that another user may change could otherwise be swapped for a link
// between the look and the open.
int OpenWithoutLinks(const std::string& path, int flags, mode_t mode) {
#if defined(SYS_openat2) && defined(RESOLVE_NO_SYMLINKS)
  struct open_how how {};
  how.flags = static_cast<uint64_t>(flags);
  how.mode = (flags & O_CREAT) ? mode : 0;
  how.resolve = RESOLVE_NO_SYMLINKS;
  const long fd = ::syscall(SYS_openat2, AT_FDCWD, path.c_str(), &how, sizeof how);
  if (fd >= 0 || errno != ENOSYS) return static_cast<int>(fd);
#endif
  return OpenStepByStep(path, flags, mode);
}

mode_t CurrentUmask() {
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}

}  // namespace

namespace {

// The components of a path, in order; empty ones and "." left out.
void PushComponents(std::string_view path, std::vector<std::string>& reversed) {
  std::vector<std::string> parts;
  size_t at = 0;
  while (at <= path.size()) {
    const size_t slash = std::min(path.find('/', at), path.size());
    const std::string_view part = path.substr(at, slash - at);
    if (!part.empty() && part != ".") parts.emplace_back(part);
    at = slash + 1;
  }
  reversed.insert(reversed.end(), parts.rbegin(), parts.rend());
}

}  // namespace

bool ResolveDoorFile(const std::string& name, std::string& path, std::string& why) {
  // Every part of the path is looked at in turn, the directories on the way
  // as well as the last: a link of another user's anywhere would let that
  // user choose where the file is. Links are replaced by what they name, so
  // the path given back holds none that were looked at.
  std::string done = !name.empty() && name.front() == '/' ? "/" : "";
  std::vector<std::string> rest;  // still to look at, the next one last
  PushComponents(name, rest);
  int hops = 0;
  while (!rest.empty()) {
    const std::string part = std::move(rest.back());
    rest.pop_back();
    if (part == "..") {
      // What is done holds no links, so its parent is the real one.
      if (done.empty() || FileNameOf(done) == "..") {
        done = JoinPath(done, "..");
      } else if (done != "/") {
        done = ParentPath(done);
      }
      continue;
    }
    const std::string at = JoinPath(done, part);
    struct stat st {};
    if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      done = at;
      // Not there, or not a directory with more to come: the open says
      // what is wrong with the rest.
      if (!rest.empty() && (::lstat(at.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))) {
        while (!rest.empty()) {
          done = JoinPath(done, rest.back());
          rest.pop_back();
        }
      }
      continue;
    }
    if (!OwnedByUsOrRoot(st)) {
      why = at + " is a symbolic link of user " + std::to_string(st.st_uid) + ", which the door does not follow";
      return false;
    }
    std::string target;
    if (++hops > kMaxLinkHops) {
      why = name + " is a loop of symbolic links";
      return false;
    }
    if (!ReadSymbolicLink(at, target)) {
      done = at;
      continue;
    }
    if (!target.empty() && target.front() == '/') done = "/";
    PushComponents(target, rest);
  }
  path = done.empty() ? name : done;
  return true;
}

mode_t DirectoryGrants(const std::string& path) {
  const std::string parent = ParentPath(path);
  struct stat dir {};
  if (::stat(parent.empty() ? "." : parent.c_str(), &dir) != 0) return 0777;
  return dir.st_mode & 0777;
}

mode_t NewFileMode(const std::string& path, mode_t wanted) { return wanted & ~CurrentUmask() & DirectoryGrants(path); }

int OpenDoorFile(const std::string& name, int flags, mode_t mode, std::string* refused) {
  const auto refuse = [refused](const std::string& why) {
    if (!refused) return Refuse(why);
    *refused = why;
    errno = EACCES;
    return -1;
  };
  std::string path;
  std::string why;
  if (!ResolveDoorFile(name, path, why)) return refuse(why);
  if (DoorFileLookedHook) DoorFileLookedHook();

  // Non-blocking so that a FIFO or a device cannot hold the open itself.
  const int base = (flags & ~(O_CREAT | O_EXCL)) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
  UniqueFd fd;
  if (!(flags & O_CREAT)) {
    fd = UniqueFd(OpenWithoutLinks(path, base, 0));
  } else {
    // Created only when missing, so that a new file gets its mode from here.
    if (!(flags & O_EXCL)) fd = UniqueFd(OpenWithoutLinks(path, base, 0));
    if ((flags & O_EXCL) || (!fd.Valid() && errno == ENOENT)) {
      fd = UniqueFd(OpenWithoutLinks(path, base | O_CREAT | O_EXCL, NewFileMode(path, mode)));
      if (!fd.Valid() && errno == EEXIST && !(flags & O_EXCL)) fd = UniqueFd(OpenWithoutLinks(path, base, 0));
    }
  }
  if (!fd.Valid()) {
    // The name, or a directory on the way, became a link between the look
    // and the open.
    if (errno == ELOOP) return refuse(path + " is or passes through a symbolic link, which the door does not follow");
    // A directory opened for writing, a FIFO with no reader, a device
    // without its hardware: none of them is a file either.
    if (errno == EISDIR || errno == ENXIO || errno == ENODEV) return refuse(NotRegular(path));
    return -1;
  }

  struct stat st {};
  if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    fd.Reset();
    return refuse(NotRegular(path));
  }
  const int status = ::fcntl(fd.Get(), F_GETFL);
  if (status >= 0) ::fcntl(fd.Get(), F_SETFL, status & ~O_NONBLOCK);
  return fd.Release();
}

bool TruncateStream(std::FILE* file, long size) {
  return std::fflush(file) == 0 && size >= 0 && ::ftruncate(::fileno(file), size) == 0;
}

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace quipstack::pc
