#include "platform/files/files.h"
#include "platform/files/files_hooks.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <chrono>
#include <thread>
#include <utility>

#include "platform/files/door_files.h"
#include "platform/files/paths.h"
#include "platform/files/posix/file_rights.h"
#include "platform/files/unique_fd.h"
#include "platform/pc.h"
#include "platform/files/files_log.h"
#include "platform/files/lock_file.h"
#include "platform/files/program_name.h"

namespace quipstack::pc {

namespace {

// Makes the rename itself durable; a failure here leaves the new file in
// place, so it is not reported.
void SyncDirectoryOf(const std::string& path) {
  const std::string parent = ParentPath(path);
  const std::string dir = parent.empty() ? std::string(".") : parent;
  const UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.Valid()) ::fsync(fd.Get());
}

// Truncates the open file and writes the contents into it; 0 or a DOS error
// number.
int RewriteInPlace(int fd, std::string_view contents) {
  bool ok = ::ftruncate(fd, 0) == 0 && ::lseek(fd, 0, SEEK_SET) == 0;
  ok = ok && WriteAll(fd, contents.data(), contents.size());
  ok = ok && ::fsync(fd) == 0;
  return ok ? 0 : kDiskWriteError;
}

// Gives a lock file of ours the rights over it that the guarded file's
// writers have (or will have, once the door creates it): rw for exactly
// those who may write the guarded file, whoever made the lock.
void MatchWritersOf(int lock_fd, const struct stat& lock, const std::string& guarded_file) {
  struct stat guarded {};
  if (::stat(guarded_file.c_str(), &guarded) == 0) {
    (void)GiveRightsOf(lock_fd, guarded_file, guarded, RightsCopy::kWritersOnly);
    return;
  }
  const mode_t wanted = NewFileMode(guarded_file, 0666);
  mode_t mode = 0;
  if (wanted & S_IWUSR) mode |= 0600;
  if (wanted & S_IWGRP) mode |= 0060;
  if (wanted & S_IWOTH) mode |= 0006;
  if ((lock.st_mode & 0777) != mode) ::fchmod(lock_fd, mode);
}

// The copy a replacement writes before it takes the file's place: removed
// again unless it was renamed over the file.
struct TemporaryFile {
  std::string name;
  UniqueFd fd;

  ~TemporaryFile() {
    const int err = errno;  // what went wrong is still to be told
    fd.Reset();
    if (!name.empty()) ::unlink(name.c_str());
    errno = err;
  }

  // Creates it beside path, for this process only (0600 until the caller
  // sets its mode); 0 or a DOS error number.
  int Create(const std::string& path, TempName kind) {
    if (kind == TempName::kFixed) {
      const std::string fixed = path + ".tmp";
      // One left by a process that died is stale; unlinking first also
      // keeps a planted link from redirecting the write.
      ::unlink(fixed.c_str());
      fd = UniqueFd(::open(fixed.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
      if (!fd.Valid()) return DosErrorFromErrno(errno, kDiskWriteError);
      name = fixed;
      return 0;
    }
    std::string pattern = JoinPath(ParentPath(path), "." + FileNameOf(path) + ".XXXXXX");
    fd = UniqueFd(::mkostemp(pattern.data(), O_CLOEXEC));
    if (!fd.Valid()) return DosErrorFromErrno(errno, kDiskWriteError);
    name = pattern;
    return 0;
  }

  // Closes it, which reports what the disk could not take.
  bool Close() { return fd.Close(); }

  // Puts it in the place of path; it is then no longer removed.
  bool RenameOver(const std::string& path) {
    if (::rename(name.c_str(), path.c_str()) != 0) return false;
    name.clear();
    return true;
  }
};

}  // namespace

int CheckLockFile(int fd, const std::string& lock_path, const std::string& guarded_file) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return DosErrorFromErrno(errno, kAccessDenied);
  if (st.st_nlink > 1) {
    // Someone who may write the directory linked another file in at the
    // lock's name, perhaps the guarded file itself.
    FilesLog(std::string(ProgramName()) + ": " + lock_path + " has " +
               std::to_string(st.st_nlink) + " hard links, so it is another file's name too; not used as a lock" +
               " (remove it and the next save makes a lock of its own)\n");
    return kAccessDenied;
  }
  if (!guarded_file.empty() && st.st_uid == ::geteuid()) {
    // The lock file holds nothing: who may open it is who may write what it
    // guards. A lock file left wider by an earlier run is narrowed too.
    MatchWritersOf(fd, st, guarded_file);
  }
  return 0;
}

LockTry TryLockNow(int fd) {
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return LockTry::kHeld;
  return errno == EWOULDBLOCK || errno == EINTR ? LockTry::kBusy : LockTry::kFailed;
}

void UnlockNow(int fd) { ::flock(fd, LOCK_UN); }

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

int ReplaceFile(const std::string& path, std::string_view contents, const ReplaceOptions& options) {
  // The old file is looked at, and rewritten in place, through this one
  // descriptor. A file marked read-only stays as it is, as it would if it
  // were rewritten in place; the rename alone would not ask. A tool that
  // replaces it all the same only looks at it, and cannot write it in place.
  UniqueFd old_fd(OpenDoorFile(path, O_RDWR));
  bool writable = true;
  if (!old_fd.Valid() && errno == EACCES && options.even_read_only && IsReadOnlyFile(path)) {
    old_fd = UniqueFd(OpenDoorFile(path, O_RDONLY));
    writable = false;
  }
  const bool exists = old_fd.Valid();
  if (!exists && errno != ENOENT) return DosErrorFromErrno(errno, kAccessDenied);
  struct stat old_file {};
  if (exists && ::fstat(old_fd.Get(), &old_file) != 0) return kAccessDenied;
  if (exists && (old_file.st_mode & 0222) == 0 && !options.even_read_only) {
    errno = EACCES;
    return kAccessDenied;
  }

  TemporaryFile temp;
  if (const int err = temp.Create(path, options.temp)) return err;
  // The new file takes the old one's place for every door, whoever runs
  // this one: root keeps its owner and group, anyone else at least its
  // group, so a rewrite by root does not lock the BBS's own user out.
  // A writer who is not the owner keeps the owner's and every ACL entry's
  // rights by naming them; where the disk keeps no ACLs, the file is
  // rewritten in place instead, so that it stays the owner's.
  const mode_t mode = exists ? (old_file.st_mode & 07777) : NewFileMode(path, 0666);
  if (::fchmod(temp.fd.Get(), mode) != 0) return DosErrorFromErrno(errno, kAccessDenied);
  const bool same_rights = !exists || GiveRightsOf(temp.fd.Get(), path, old_file, RightsCopy::kSame);

  const size_t half = contents.size() / 2;
  bool ok = WriteAll(temp.fd.Get(), contents.data(), half);
  if (ok && ReplaceFileMidwayHook) ReplaceFileMidwayHook();
  ok = ok && WriteAll(temp.fd.Get(), contents.data() + half, contents.size() - half);
  ok = ok && ::fsync(temp.fd.Get()) == 0;
  if (!ok) return kDiskWriteError;
  if (!temp.Close()) return kDiskWriteError;
  if (exists && (old_file.st_nlink > 1 || !same_rights)) {
    // Hard links share the file between directories; a rename would leave
    // the other names on the old contents for good (and a copy that could
    // not be given the file's rights would take them from its users). So
    // the file is
    // rewritten in place, once the whole copy has shown that the disk
    // takes it.
    if (!writable) {
      errno = EACCES;
      return kAccessDenied;
    }
    if (const int err = RewriteInPlace(old_fd.Get(), contents)) return err;
    if (!old_fd.Close()) return kDiskWriteError;
    return 0;
  }
  old_fd.Reset();
  if (!temp.RenameOver(path)) return DosErrorFromErrno(errno, kDiskWriteError);
  SyncDirectoryOf(path);
  return 0;
}

}  // namespace quipstack::pc
