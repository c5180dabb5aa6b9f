// The lock every writer of a hard-linked file takes, on Windows, by the
// same rule as on POSIX (linked_lock_rule.h): named after the file's volume
// and file index, in the first of a fixed list of lock directories under
// ProgramData, which every writer reaches. A name that is anything but a
// plain directory (a file, a link) is passed over. Who may write there is
// what ProgramData's inherited rights say; the owner and mode checks of a
// POSIX machine have no counterpart here.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
#undef ReplaceFile

#include <fcntl.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/files/door_files.h"
#include "platform/files/linked_lock.h"
#include "platform/files/linked_lock_rule.h"
#include "platform/files/paths.h"
#include "platform/files/unique_fd.h"
#include "platform/files/windows/wide_names.h"
#include "platform/pc.h"

namespace quipstack::pc {

namespace {

// Every writer's lock directories are the machine's, not one user's.
constexpr uint32_t kMachineOwner = 0;

struct FileIdentity {
  uint64_t volume = 0;
  uint64_t index = 0;
  uint32_t links = 0;
};

bool IdentityOf(const std::string& path, FileIdentity& id, DWORD& error) {
  const HANDLE h = CreateFileW(Widen(path).c_str(), FILE_READ_ATTRIBUTES,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0,
                               nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    error = GetLastError();
    return false;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  const bool ok = GetFileInformationByHandle(h, &info) != 0;
  error = ok ? 0 : GetLastError();
  CloseHandle(h);
  if (!ok) return false;
  id.volume = info.dwVolumeSerialNumber;
  id.index = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  id.links = info.nNumberOfLinks;
  return true;
}

std::string LockBase() {
  wchar_t base[MAX_PATH] = {};
  const DWORD n = GetEnvironmentVariableW(L"ProgramData", base, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return "C:\\ProgramData";
  return Narrow(std::wstring_view(base, n));
}

LockDirectoryState StateOf(const std::string& dir) {
  const DWORD a = GetFileAttributesW(Widen(dir).c_str());
  if (a == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? LockDirectoryState::kMissing
                                                                         : LockDirectoryState::kTaken;
  }
  if (!(a & FILE_ATTRIBUTE_DIRECTORY) || (a & FILE_ATTRIBUTE_REPARSE_POINT)) return LockDirectoryState::kTaken;
  return LockDirectoryState::kOwners;
}

// The lock directory by the rule, made when the rule says so; false with
// the reason otherwise.
bool LockDirectory(bool may_make, std::string& dir, std::string& why) {
  const std::string base = LockBase();
  for (int attempt = 0; attempt < 3; ++attempt) {
    std::array<LockDirectoryState, kLockDirectoryNames> states{};
    for (int i = 0; i < kLockDirectoryNames; ++i) states[i] = StateOf(LockDirectoryName(base, kMachineOwner, i));
    const LockDirectoryChoice choice = ChooseLockDirectory(states);
    if (choice.index < 0) {
      why = "every lock directory name (" + LockDirectoryName(base, kMachineOwner, 0) + " and on) is taken";
      return false;
    }
    dir = LockDirectoryName(base, kMachineOwner, choice.index);
    if (!choice.make) return true;
    if (!may_make) {
      why = "its shared lock directory " + dir + " is not made yet";
      return false;
    }
    if (CreateDirectoryW(Widen(dir).c_str(), nullptr)) return true;
    if (GetLastError() != ERROR_ALREADY_EXISTS) {
      why = dir + " cannot be made";
      return false;
    }
  }
  why = "the lock directories keep changing";
  return false;
}

}  // namespace

bool LinkedFileLockPath(const std::string& path, std::string& lock_path, std::string& why) {
  FileIdentity id;
  DWORD error = 0;
  if (!IdentityOf(path, id, error)) {
    why = path + " cannot be looked at (Windows error " + std::to_string(error) + ")";
    return false;
  }
  std::string dir;
  if (!LockDirectory(false, dir, why) && dir.empty()) return false;
  lock_path = JoinPath(dir, LinkedLockName(id.volume, id.index));
  return true;
}

namespace {

// The lock file of a file with other names, made when missing; -1 with the
// reason (or 0 with nothing to lock for a file of one name or none yet).
int OpenLinkedLock(const std::string& path, UniqueFd& fd, std::string& lock_path, std::string& why) {
  FileIdentity id;
  DWORD error = 0;
  if (!IdentityOf(path, id, error)) {
    if (error == ERROR_FILE_NOT_FOUND) return 0;  // a file still to be made has no other name
    why = path + " cannot be looked at (Windows error " + std::to_string(error) + ")";
    return kAccessDenied;
  }
  if (id.links < 2) return 0;
  std::string dir;
  if (!LockDirectory(true, dir, why)) {
    why = path + " has other hard links, and " + why;
    return kAccessDenied;
  }
  lock_path = JoinPath(dir, LinkedLockName(id.volume, id.index));
  std::string refused;
  fd = UniqueFd(OpenDoorFile(lock_path, O_RDWR | O_CREAT, 0666, &refused));
  if (!fd.Valid()) {
    why = refused.empty() ? lock_path + ": " + std::strerror(errno) : refused;
    return kAccessDenied;
  }
  // Nothing but a plain file of one name is a lock: not the guarded file
  // itself, linked in at the lock's name.
  FileIdentity lock_id;
  if (!IdentityOf(lock_path, lock_id, error) || lock_id.links != 1 ||
      (lock_id.volume == id.volume && lock_id.index == id.index)) {
    fd.Reset();
    why = lock_path + " is not a plain lock file; not used";
    return kAccessDenied;
  }
  return 0;
}

}  // namespace

int LockLinkedFile(ExclusiveLock& lock, const std::string& path, int timeout_ms, std::string& why) {
  UniqueFd fd;
  std::string lock_path;
  if (const int err = OpenLinkedLock(path, fd, lock_path, why)) return err;
  if (!fd.Valid()) return 0;
  if (const int err = lock.Hold(std::move(fd), timeout_ms)) {
    why = path + ": another door kept its shared lock " + lock_path;
    return err;
  }
  return 0;
}

void ReadyLinkedLock(const std::string& path) {
  UniqueFd fd;
  std::string lock_path, why;
  (void)OpenLinkedLock(path, fd, lock_path, why);  // a save says what is wrong
}

}  // namespace quipstack::pc
