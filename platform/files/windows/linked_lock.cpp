// The lock every writer of a hard-linked file takes, on Windows, by the
// same rule as on POSIX (linked_lock_rule.h): named after the file's volume
// and file index, in the first lock directory of the file's owner under the
// machine's ProgramData that the owner holds. A directory there is the
// owner's when it is a real directory (no reparse point) owned by the owner,
// the administrators or SYSTEM, and nobody else may add to it or change its
// rights; any other is passed over for the next name, as a directory of
// another user's in /tmp is on POSIX. Only the owner or an administrator
// makes the directory and the lock file, each with rights of its own (not
// ProgramData's, which let every user add to what is made there): the lock
// file lets in exactly the file's writers.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
// After <windows.h>, which it needs.
#include <aclapi.h>
#include <shlobj.h>
#undef ReplaceFile

#include <fcntl.h>
#include <io.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "platform/files/linked_lock.h"
#include "platform/files/linked_lock_rule.h"
#include "platform/files/paths.h"
#include "platform/files/unique_fd.h"
#include "platform/files/windows/file_security.h"
#include "platform/files/windows/linked_lock_under.h"
#include "platform/files/windows/wide_names.h"
#include "platform/pc.h"

namespace quipstack::pc {

namespace {

class Handle {
 public:
  explicit Handle(HANDLE h = INVALID_HANDLE_VALUE) : h_(h) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() {
    if (Valid()) CloseHandle(h_);
  }
  bool Valid() const { return h_ != INVALID_HANDLE_VALUE; }
  HANDLE Get() const { return h_; }
  HANDLE Release() { return std::exchange(h_, INVALID_HANDLE_VALUE); }
  void Reset(HANDLE h) {
    if (Valid()) CloseHandle(h_);
    h_ = h;
  }

 private:
  HANDLE h_;
};

struct FileIdentity {
  uint64_t volume = 0;
  uint64_t index = 0;
  uint32_t links = 0;
  DWORD attributes = 0;
};

bool IdentityOf(HANDLE h, FileIdentity& id) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(h, &info)) return false;
  id.volume = info.dwVolumeSerialNumber;
  id.index = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  id.links = info.nNumberOfLinks;
  id.attributes = info.dwFileAttributes;
  return true;
}

bool SameFile(const FileIdentity& a, const FileIdentity& b) { return a.volume == b.volume && a.index == b.index; }

// The name itself, never what a reparse point at it leads to.
Handle OpenName(const std::string& name, DWORD access) {
  return Handle(CreateFileW(Widen(name).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS,
                            nullptr));
}

std::string Error(DWORD error) { return "Windows error " + std::to_string(error); }

// What every writer learns of the guarded file: where it is and who owns it.
struct Guarded {
  FileIdentity id;
  FileSecurity security;
};

// Who owns it is asked only of a file with other names (unless owner_too),
// so a writer of a file of one name needs no right beyond its attributes.
bool LookAt(const std::string& path, Guarded& file, DWORD& error, bool owner_too = false) {
  // The guarded file is named as the door names it: a link to it is hers.
  const auto open = [&](DWORD access) {
    return Handle(CreateFileW(Widen(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, 0, nullptr));
  };
  const Handle h = open(FILE_READ_ATTRIBUTES);
  if (!h.Valid() || !IdentityOf(h.Get(), file.id)) {
    error = GetLastError();
    return false;
  }
  if (file.id.links < 2 && !owner_too) return true;
  const Handle guarded = open(READ_CONTROL);
  if (!guarded.Valid() || !ReadSecurity(guarded.Get(), file.security)) {
    error = GetLastError();
    return false;
  }
  return true;
}

// The machine's ProgramData as Windows keeps it, not as a writer's
// environment says it: every writer must arrive at the same directory.
std::string MachineBase() {
  wchar_t base[MAX_PATH] = {};
  if (SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, base) != S_OK) {
    return "C:\\ProgramData";
  }
  return Narrow(base);
}

LockDirectoryState StateOf(const std::string& dir, const SidBytes& owner) {
  const Handle h = OpenName(dir, FILE_READ_ATTRIBUTES | READ_CONTROL);
  if (!h.Valid()) {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? LockDirectoryState::kMissing
                                                                         : LockDirectoryState::kTaken;
  }
  FileIdentity id;
  FileSecurity security;
  if (!IdentityOf(h.Get(), id) || !(id.attributes & FILE_ATTRIBUTE_DIRECTORY) ||
      (id.attributes & FILE_ATTRIBUTE_REPARSE_POINT) || !ReadSecurity(h.Get(), security) ||
      !TrustedBeside(security.owner, owner) || OthersMayChangeDirectory(security, owner)) {
    return LockDirectoryState::kTaken;
  }
  return LockDirectoryState::kOwners;
}

// The owner, the administrators and SYSTEM; others may only pass through.
// Made by an administrator for the owner, it belongs to the administrators.
std::string DirectorySddl(const SidBytes& owner, bool for_owner) {
  const std::string sid = SidText(owner);
  return "O:" + (for_owner ? sid : std::string("BA")) + "D:P(A;;FA;;;" + sid +
         ")(A;;FA;;;BA)(A;;FA;;;SY)(A;;0x1000a0;;;WD)";
}

// Made with exactly those rights, or not at all.
bool MakeDirectory(const std::string& dir, const SidBytes& owner, bool for_owner, DWORD& error) {
  std::vector<unsigned char> sd = SecurityFromSddl(DirectorySddl(owner, for_owner));
  if (sd.empty()) {
    error = GetLastError();
    return false;
  }
  SECURITY_ATTRIBUTES sa{sizeof sa, sd.data(), FALSE};
  if (CreateDirectoryW(Widen(dir).c_str(), &sa)) return true;
  error = GetLastError();
  return false;
}

// The owner's lock directory by the rule, made when the rule says so and
// this is a keeper; false with the reason otherwise.
bool LockDirectory(const std::string& base, const SidBytes& owner, bool make, bool for_owner, std::string& dir,
                   std::string& why) {
  const std::string sid = SidText(owner);
  for (int attempt = 0; attempt < 3; ++attempt) {
    std::array<LockDirectoryState, kLockDirectoryNames> states{};
    for (int i = 0; i < kLockDirectoryNames; ++i) states[i] = StateOf(LinkedLockDirectoryName(base, sid, i), owner);
    const LockDirectoryChoice choice = ChooseLockDirectory(states);
    if (choice.index < 0) {
      why = "every lock directory name of " + sid + " (" + LinkedLockDirectoryName(base, sid, 0) +
            " and on) is taken by someone else";
      return false;
    }
    dir = LinkedLockDirectoryName(base, sid, choice.index);
    if (!choice.make) return true;
    if (!make) {
      why = "its shared lock is not made yet; a door or qswall run by its owner (" + sid +
            ") or an administrator makes it, in " + dir;
      return false;
    }
    DWORD error = 0;
    if (MakeDirectory(dir, owner, for_owner, error)) continue;  // looked at again, as any other writer would
    if (error != ERROR_ALREADY_EXISTS) {
      why = dir + " cannot be made (" + Error(error) + ")";
      return false;
    }
  }
  why = "the lock directories of " + sid + " keep changing";
  return false;
}

// The shared lock of a file with other names, open; nothing, 0, for a file
// of one name or none; else a DOS error number with the reason. Only a
// keeper (the owner or an administrator) makes what is missing, and only
// when `make`.
int OpenLinkedLock(const std::string& base, const std::string& path, bool make, UniqueFd& lock_fd,
                   std::string& lock_path, std::string& why) {
  Guarded file;
  DWORD error = 0;
  if (!LookAt(path, file, error)) {
    if (error == ERROR_FILE_NOT_FOUND) return 0;  // a file still to be made has no other name
    why = path + " cannot be looked at (" + Error(error) + ")";
    return kAccessDenied;
  }
  if (file.id.links < 2) return 0;
  const SidBytes me = ThisUser();
  const bool for_owner = me == file.security.owner;
  const bool keeper = for_owner || ActsAsAdministrator();
  std::string dir;
  if (!LockDirectory(base, file.security.owner, keeper && make, for_owner, dir, why)) {
    why = path + " has other hard links, and " + why;
    return kAccessDenied;
  }
  lock_path = JoinPath(dir, LinkedLockName(file.id.volume, file.id.index));
  const std::wstring wide = Widen(lock_path);
  constexpr DWORD kShare = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  constexpr DWORD kAccess = GENERIC_READ | GENERIC_WRITE | READ_CONTROL;
  Handle h;
  for (int attempt = 0; attempt < 2 && !h.Valid(); ++attempt) {
    h.Reset(CreateFileW(wide.c_str(), kAccess, kShare, nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (h.Valid() || GetLastError() != ERROR_FILE_NOT_FOUND || !keeper || !make) break;
    // Made with the writers' rights from the start, never ProgramData's.
    std::vector<unsigned char> sd = SecurityFromSddl(LockFileSddl(file.security, for_owner));
    if (sd.empty()) break;
    SECURITY_ATTRIBUTES sa{sizeof sa, sd.data(), FALSE};
    h.Reset(CreateFileW(wide.c_str(), kAccess, kShare, &sa, CREATE_NEW, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!h.Valid() && GetLastError() != ERROR_FILE_EXISTS) break;  // made meanwhile: opened next time round
  }
  if (!h.Valid()) {
    error = GetLastError();
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      why = lock_path + " is not a plain lock file; not used";
    } else if (error == ERROR_FILE_NOT_FOUND) {
      why = "the shared lock " + lock_path + " of " + path + " is not made yet; a door or qswall run by its owner (" +
            SidText(file.security.owner) + ") or an administrator makes it";
    } else if (error == ERROR_ACCESS_DENIED) {
      why = "this user may write " + path + " but may not open its shared lock " + lock_path +
            " (a door or qswall run by the file's owner or an administrator gives the lock the file's writers)";
    } else {
      why = lock_path + ": " + Error(error);
    }
    return kAccessDenied;
  }
  // Nothing but a plain file of one name, kept by the owner or the
  // administrators, is a lock: not a link someone put there, not the guarded
  // file linked in at the lock's name.
  FileIdentity lock_id;
  FileSecurity lock;
  constexpr DWORD kNoPlainFile = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
  if (!IdentityOf(h.Get(), lock_id) || (lock_id.attributes & kNoPlainFile) ||
      GetFileType(h.Get()) != FILE_TYPE_DISK || lock_id.links != 1 || SameFile(lock_id, file.id)) {
    why = lock_path + " is not a plain lock file; not used";
    return kAccessDenied;
  }
  if (!ReadSecurity(h.Get(), lock) || !TrustedBeside(lock.owner, file.security.owner)) {
    why = lock_path + " is not a lock file of " + SidText(file.security.owner) + "; not used";
    return kAccessDenied;
  }
  // Its rights follow the file's writers, set by whoever made it or may
  // look after it; nobody else's file is ever given other rights.
  if (keeper && MayLookAfterLock(lock)) (void)SetLockRights(h.Get(), file.security);
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h.Get()), _O_RDWR | _O_BINARY);
  if (fd < 0) {
    why = lock_path + " cannot be used (too many open files)";
    return kAccessDenied;
  }
  h.Release();
  lock_fd = UniqueFd(fd);
  return 0;
}

}  // namespace

std::string LinkedLockDirectoryName(const std::string& base, const std::string& owner_sid, int index) {
  return OwnersDirectoryName(JoinPath(base, "quipstack-locks-" + owner_sid), index);
}

bool LinkedFileLockPathUnder(const std::string& base, const std::string& path, std::string& lock_path,
                             std::string& why) {
  Guarded file;
  DWORD error = 0;
  if (!LookAt(path, file, error, true)) {
    why = path + " cannot be looked at (" + Error(error) + ")";
    return false;
  }
  std::string dir;
  if (!LockDirectory(base, file.security.owner, false, false, dir, why) && dir.empty()) return false;
  lock_path = JoinPath(dir, LinkedLockName(file.id.volume, file.id.index));
  return true;
}

int LockLinkedFileUnder(const std::string& base, ExclusiveLock& lock, const std::string& path, int timeout_ms,
                        std::string& why) {
  UniqueFd fd;
  std::string lock_path;
  if (const int err = OpenLinkedLock(base, path, true, fd, lock_path, why)) return err;
  if (!fd.Valid()) return 0;
  if (const int err = lock.Hold(std::move(fd), timeout_ms)) {
    why = path + ": another door kept its shared lock " + lock_path;
    return err;
  }
  return 0;
}

bool LinkedFileLockPath(const std::string& path, std::string& lock_path, std::string& why) {
  return LinkedFileLockPathUnder(MachineBase(), path, lock_path, why);
}

int LockLinkedFile(ExclusiveLock& lock, const std::string& path, int timeout_ms, std::string& why) {
  return LockLinkedFileUnder(MachineBase(), lock, path, timeout_ms, why);
}

void ReadyLinkedLock(const std::string& path) {
  UniqueFd fd;
  std::string lock_path, why;
  (void)OpenLinkedLock(MachineBase(), path, true, fd, lock_path, why);  // a save says what is wrong
}

}  // namespace quipstack::pc
