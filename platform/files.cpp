#include "platform/files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/pc.h"

namespace pc {

void (*ReplaceFileMidwayHook)() = nullptr;

namespace {

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Makes the rename itself durable; a failure here leaves the new file in
// place, so it is not reported.
void SyncDirectoryOf(const std::string& path) {
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  const std::string dir = parent.empty() ? std::string(".") : parent.string();
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Truncates the file at path and writes the contents into it; 0 or a DOS
// error number.
int RewriteInPlace(const std::string& path, std::string_view contents) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) return DosErrorFromErrno(errno, kDiskWriteError);
  bool ok = WriteAll(fd, contents.data(), contents.size());
  ok = ok && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  return ok ? 0 : kDiskWriteError;
}

}  // namespace

int ExclusiveLock::Acquire(const std::string& lock_path, int timeout_ms) {
  Release();
  int fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  // A lock file of another user that we may only read still serves.
  if (fd < 0 && errno == EACCES) fd = ::open(lock_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return DosErrorFromErrno(errno, kAccessDenied);

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  // Polled rather than blocking, so that a process stopped while it holds
  // the lock cannot hang every other door for ever.
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() >= deadline) {
      ::close(fd);
      return kAccessDenied;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  fd_ = fd;
  return 0;
}

void ExclusiveLock::Release() {
  if (fd_ < 0) return;
  ::flock(fd_, LOCK_UN);
  ::close(fd_);
  fd_ = -1;
}

std::string RealFileName(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (!fs::is_symlink(path, ec)) return path;
  const fs::path target = fs::canonical(path, ec);
  if (!ec) return target.string();
  // A link to a wall not made yet: the wall is made where it points, not in
  // the link's place, or the directories sharing it would part ways.
  fs::path at = path;
  for (int hops = 0; hops < 40 && fs::is_symlink(at, ec); ++hops) {
    const fs::path next = fs::read_symlink(at, ec);
    if (ec) return path;
    at = next.is_absolute() ? next : at.parent_path() / next;
  }
  return fs::is_symlink(at, ec) ? path : at.string();
}

bool IsReadOnlyFile(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  return (st.st_mode & 0222) == 0 || ::access(path.c_str(), W_OK) != 0;
}

int64_t OpenFileSize(std::FILE* file) {
  struct stat st {};
  if (::fstat(::fileno(file), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return static_cast<int64_t>(st.st_size);
}

int ReplaceFile(const std::string& path, std::string_view contents) {
  // A file marked read-only stays as it is, as it would if it were
  // rewritten in place; the rename alone would not ask.
  struct stat old_file {};
  const bool exists = ::stat(path.c_str(), &old_file) == 0;
  if (exists && IsReadOnlyFile(path)) return kAccessDenied;

  const std::string temp = path + ".tmp";
  // A temporary file left by a process that died is stale; unlinking first
  // also keeps a planted link from redirecting the write.
  ::unlink(temp.c_str());
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return DosErrorFromErrno(errno, kDiskWriteError);

  if (exists) {
    // The new file takes the old one's place for every door, whoever runs
    // this one: root keeps its owner and group, anyone else at least its
    // group, so a rewrite by root does not lock the BBS's own user out.
    if (::fchown(fd, old_file.st_uid, old_file.st_gid) != 0) {
      (void)!::fchown(fd, static_cast<uid_t>(-1), old_file.st_gid);
    }
    ::fchmod(fd, old_file.st_mode & 07777);
  }

  const size_t half = contents.size() / 2;
  bool ok = WriteAll(fd, contents.data(), half);
  if (ok && ReplaceFileMidwayHook) ReplaceFileMidwayHook();
  ok = ok && WriteAll(fd, contents.data() + half, contents.size() - half);
  ok = ok && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  if (!ok) {
    ::unlink(temp.c_str());
    return kDiskWriteError;
  }
  if (exists && old_file.st_nlink > 1) {
    // Hard links share the wall between directories; a rename would leave
    // the other names on the old lines for good. So the file is rewritten
    // in place, once the whole copy has shown that the disk takes it.
    const int err = RewriteInPlace(path, contents);
    ::unlink(temp.c_str());
    return err;
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    return DosErrorFromErrno(err, kDiskWriteError);
  }
  SyncDirectoryOf(path);
  return 0;
}

}  // namespace pc
