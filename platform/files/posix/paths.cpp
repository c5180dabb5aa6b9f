// The names and questions of paths.h on a POSIX machine: one separator,
// one root, plain system calls.
#include "platform/files/paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace quipstack::pc {

// What stands at a path is asked of the system afresh on each call and nothing is kept, so an
// answer may be stale once the caller acts on it. A failed call gives false or a count of 0,
// whatever the error; only the private directory check puts the reason into words.
bool IsPathSeparator(char c) { return c == '/'; }

size_t PathRootLength(std::string_view path) { return !path.empty() && path.front() == '/' ? 1 : 0; }

char PreferredPathSeparator() { return '/'; }

bool PathExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

bool LinkOrPathExists(const std::string& path) {
  // Looks at the link itself, so a dangling link exists here but not for PathExists.
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

bool IsDirectory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

uint64_t HardLinkCount(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_nlink) : 0;
}

bool IsPrivateDirectory(const std::string& path, unsigned owner, std::string& why) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    why = path + ": " + std::strerror(errno);
    return false;
  }
  if (S_ISLNK(st.st_mode) || !S_ISDIR(st.st_mode)) {
    why = path + " is not a directory (a symbolic link is not followed)";
    return false;
  }
  if (st.st_uid != owner) {
    why = path + " belongs to another user (uid " + std::to_string(st.st_uid) + ")";
    return false;
  }
  // The write bits of group and others: 0755 passes, 0775 leaves 020 and is refused.
  if (st.st_mode & 022) {
    why = path + " can be written by other users";
    return false;
  }
  return true;
}

bool ReadSymbolicLink(const std::string& path, std::string& target) {
  std::string buffer(256, '\0');
  for (;;) {
    const ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size());
    if (n < 0) return false;
    // readlink cuts a long target without an error, so a full buffer may hold only part: 256 bytes
    // back means another try with 512.
    if (static_cast<size_t>(n) < buffer.size()) {
      buffer.resize(static_cast<size_t>(n));
      target = std::move(buffer);
      return true;
    }
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace quipstack::pc
