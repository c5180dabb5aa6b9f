// The shared lock and the atomic replace on Windows: LockFileEx on a lock
// file opened for writing, and ReplaceFileW over the old file (a rename
// where there is none yet). Readers open with delete sharing
// (door_files.cpp), so a replace never fails under one.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
// <windows.h> renames ReplaceFile to ReplaceFileA: this file's ReplaceFile
// is the project's own, and Windows' is called by its W name.
#undef ReplaceFile

#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/files/door_files.h"
#include "platform/files/files.h"
#include "platform/files/files_hooks.h"
#include "platform/files/files_log.h"
#include "platform/files/lock_file.h"
#include "platform/files/paths.h"
#include "platform/files/program_name.h"
#include "platform/files/unique_fd.h"
#include "platform/files/windows/file_security.h"
#include "platform/files/windows/wide_names.h"
#include "platform/pc.h"

namespace quipstack::pc {

namespace {

HANDLE HandleOf(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

int DosErrorOf(DWORD error, int fallback) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
      return kFileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
      return kPathNotFound;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
      return kAccessDenied;
    default:
      return fallback;
  }
}

// A name beside path that no other writer uses at the same time.
std::string UniqueTempName(const std::string& path) {
  static unsigned counter = 0;
  const unsigned long long stamp = GetTickCount64() ^ (static_cast<unsigned long long>(GetCurrentProcessId()) << 20);
  return JoinPath(ParentPath(path), "." + FileNameOf(path) + "." + std::to_string(stamp) + "." +
                                        std::to_string(++counter));
}

// The copy a replacement writes before it takes the file's place: removed
// again unless it took the file's place.
struct TemporaryFile {
  std::string name;
  UniqueFd fd;
  ~TemporaryFile() {
    const int err = errno;
    fd.Reset();
    if (!name.empty()) DeleteFileW(Widen(name).c_str());
    errno = err;
  }
  int Create(const std::string& path, TempName kind) {
    std::string candidate = kind == TempName::kFixed ? path + ".tmp" : UniqueTempName(path);
    // One left by a process that died is stale.
    if (kind == TempName::kFixed) DeleteFileW(Widen(candidate).c_str());
    fd = UniqueFd(OpenDoorFile(candidate, O_WRONLY | O_CREAT | O_EXCL));
    if (!fd.Valid()) return DosErrorFromErrno(errno, kDiskWriteError);
    name = candidate;
    return 0;
  }
  bool Close() { return fd.Close(); }
  // Puts it in the place of path: ReplaceFileW where a file is there (it
  // needs absolute names, and keeps the old file's attributes and rights),
  // a rename where none is.
  bool TakePlaceOf(const std::string& path, bool exists) {
    const std::wstring target = AbsoluteWide(path);
    const std::wstring source = AbsoluteWide(name);
    const bool done = exists ? ::ReplaceFileW(target.c_str(), source.c_str(), nullptr,
                                              REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr) != 0
                             : MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH) != 0;
    if (done) name.clear();
    return done;
  }
};

// The lock file holds nothing: who may open it is who may write what it
// guards, as with the shared lock of a hard-linked file. Made in the
// guarded file's directory, it took that directory's rights, which may let
// a user who may only read the guarded file hold the lock; a lock of this
// process's own (or, for an administrator, the administrators' or SYSTEM's)
// is given the guarded file's writers instead, one left wider by an
// earlier run too. Nobody else's lock is changed.
void MatchWritersOf(HANDLE lock, const std::string& guarded_file) {
  FileSecurity lock_security, guarded;
  if (!ReadSecurity(lock, lock_security) || !MayLookAfterLock(lock_security)) return;
  // The guarded file as the door names it: a link to it is hers.
  const HANDLE h = CreateFileW(Widen(guarded_file).c_str(), READ_CONTROL,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0,
                               nullptr);
  if (h == INVALID_HANDLE_VALUE) return;  // not made yet: the save that makes it comes back here next time
  const bool read = ReadSecurity(h, guarded);
  CloseHandle(h);
  if (read) (void)SetLockRights(lock, guarded);
}

}  // namespace

// Only a plain file of one name standing at the lock's name itself is a
// lock: not another file's name (perhaps the guarded file's) linked in
// there, not whatever a link someone put at the name leads to.
int CheckLockFile(int fd, const std::string& lock_path, const std::string& guarded_file) {
  BY_HANDLE_FILE_INFORMATION opened{};
  if (!GetFileInformationByHandle(HandleOf(fd), &opened)) return kAccessDenied;
  if (opened.nNumberOfLinks > 1) {
    FilesLog(std::string(ProgramName()) + ": " + lock_path + " has " + std::to_string(opened.nNumberOfLinks) +
             " hard links, so it is another file's name too; not used as a lock" +
             " (remove it and the next save makes a lock of its own)\n");
    return kAccessDenied;
  }
  const HANDLE name = CreateFileW(Widen(lock_path).c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  BY_HANDLE_FILE_INFORMATION named{};
  const bool looked = name != INVALID_HANDLE_VALUE && GetFileInformationByHandle(name, &named);
  if (name != INVALID_HANDLE_VALUE) CloseHandle(name);
  if (!looked || (named.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
      named.dwVolumeSerialNumber != opened.dwVolumeSerialNumber || named.nFileIndexHigh != opened.nFileIndexHigh ||
      named.nFileIndexLow != opened.nFileIndexLow) {
    FilesLog(std::string(ProgramName()) + ": " + lock_path +
             " is a link (a reparse point), which the door does not follow; not used as a lock (remove it)\n");
    return kAccessDenied;
  }
  if (!guarded_file.empty()) MatchWritersOf(HandleOf(fd), guarded_file);
  return 0;
}

LockTry TryLockNow(int fd) {
  OVERLAPPED whole{};
  if (LockFileEx(HandleOf(fd), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &whole)) {
    return LockTry::kHeld;
  }
  const DWORD error = GetLastError();
  return error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING ? LockTry::kBusy : LockTry::kFailed;
}

void UnlockNow(int fd) {
  OVERLAPPED whole{};
  UnlockFileEx(HandleOf(fd), 0, MAXDWORD, MAXDWORD, &whole);
}

bool IsReadOnlyFile(const std::string& path) {
  const DWORD a = GetFileAttributesW(Widen(path).c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_READONLY);
}

int64_t OpenFileSize(std::FILE* file) {
  const HANDLE h = HandleOf(_fileno(file));
  LARGE_INTEGER size{};
  if (GetFileType(h) != FILE_TYPE_DISK || !GetFileSizeEx(h, &size)) return -1;
  return size.QuadPart;
}

int ReplaceFile(const std::string& path, std::string_view contents, const ReplaceOptions& options) {
  const std::wstring wide = Widen(path);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
  if (!exists) {
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND) return DosErrorOf(error, kAccessDenied);
  }
  if (exists && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    errno = EACCES;
    return kAccessDenied;
  }
  const bool read_only = exists && (attributes & FILE_ATTRIBUTE_READONLY);
  if (read_only && !options.even_read_only) {
    errno = EACCES;
    return kAccessDenied;
  }
  TemporaryFile temp;
  if (const int err = temp.Create(path, options.temp)) return err;
  const size_t half = contents.size() / 2;
  bool ok = WriteAll(temp.fd.Get(), contents.data(), half);
  if (ok && ReplaceFileMidwayHook) ReplaceFileMidwayHook();
  ok = ok && WriteAll(temp.fd.Get(), contents.data() + half, contents.size() - half);
  ok = ok && FlushFileBuffers(HandleOf(temp.fd.Get()));
  if (!ok) return kDiskWriteError;
  if (!temp.Close()) return kDiskWriteError;
  if (exists && HardLinkCount(path) > 1) {
    // Hard links share the file between directories; a replace would leave
    // the other names on the old contents for good. So the file is
    // rewritten in place, once the whole copy has shown the disk takes it.
    if (read_only) {
      errno = EACCES;
      return kAccessDenied;
    }
    UniqueFd old_fd(OpenDoorFile(path, O_WRONLY | O_TRUNC));
    if (!old_fd.Valid()) return DosErrorFromErrno(errno, kAccessDenied);
    if (!WriteAll(old_fd.Get(), contents.data(), contents.size()) || !FlushFileBuffers(HandleOf(old_fd.Get()))) {
      return kDiskWriteError;
    }
    return old_fd.Close() ? 0 : kDiskWriteError;
  }
  // A read-only file replaced all the same stays read-only.
  if (read_only) SetFileAttributesW(wide.c_str(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
  const bool placed = temp.TakePlaceOf(path, exists);
  const DWORD error = GetLastError();
  if (read_only) SetFileAttributesW(wide.c_str(), attributes);
  if (!placed) {
    errno = EACCES;
    return DosErrorOf(error, kDiskWriteError);
  }
  return 0;
}

}  // namespace quipstack::pc
