// The door's files.
//
// This room holds what the door and its tools do with files: the shared lock
// and the atomic replace (this file), the lock of a hard-linked wall
// (linked_lock.h), opening the door's own files in a shared
// directory (door_files.h), names and paths (paths.h), descriptors and
// streams owned once (unique_fd.h, unique_file.h) and
// whether two open files are one terminal (same_terminal.h).
//
// Files that several doors share: an exclusive lock that serialises their
// updates, and a replacement that never leaves a half-written file behind.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/files/unique_fd.h"
#include "platform/global_pc_name.h"
#include "platform/replaced_names.h"

namespace quipstack::pc {

/// Holds an exclusive lock on a lock file (created when missing) from Acquire
/// until Release or destruction. The lock belongs to the open file, so it goes
/// away with the process however the process ends.
class QUIPSTACK_REPLACED("change a door's own data file through quipstack::kit::DataFile::Update, which holds its lock") ExclusiveLock {
 public:
  ExclusiveLock() = default;
  ~ExclusiveLock() { Release(); }
  ExclusiveLock(const ExclusiveLock&) = delete;
  ExclusiveLock& operator=(const ExclusiveLock&) = delete;

  /// Waits up to timeout_ms for the lock. 0 when held, else a DOS error
  /// number: the lock file's open error, or 5 (access denied) when another
  /// process kept the lock for the whole time. The lock is taken only through
  /// a descriptor open for writing. With a guarded file named, a lock file of
  /// ours may be opened by exactly those who may write the guarded file
  /// (within what the directory grants), so a user who may only read that
  /// file cannot hold the lock and delay its writers.
  ///
  /// A lock file that is another name of some file (more hard links than
  /// one, such as a link of the guarded file itself) is refused (5, said in
  /// the PC's log) and its rights are left as they are: locking it would be
  /// locking a file its readers can hold, and narrowing it would lock them
  /// out of that file.
  int Acquire(const std::string& lock_path, int timeout_ms = 10000, const std::string& guarded_file = {});
  /// Waits up to timeout_ms for the lock on a lock file already open (for
  /// writing) and looked at by the caller; the descriptor is kept while held.
  int Hold(UniqueFd fd, int timeout_ms);
  void Release();
  bool Held() const { return fd_.Valid(); }

 private:
  UniqueFd fd_;
};

/// The file a symbolic link at path leads to (a wall shared by several
/// nodes' directories), so that it is updated where it lies, also when it is
/// not there yet; path itself when it is no link, or a link the door does not
/// follow (ResolveDoorFile), which every open of the door's files then refuses.
std::string RealFileName(const std::string& path);

/// A file marked read-only, as the DOS attribute would have it: no write
/// permission for anyone (which binds root too), or none for this process.
/// False for a file that is not there.
bool IsReadOnlyFile(const std::string& path);

/// The size in bytes of an open file; -1 when it has none (a pipe) or the
/// question fails.
int64_t OpenFileSize(std::FILE* file);

/// Where a replacement writes its copy before the rename.
enum class TempName {
  /// path + ".tmp", for writers that serialise through an ExclusiveLock: one
  /// left by a process that died is stale, and the next writer replaces it.
  kFixed,
  /// A fresh name beside the file (".name.XXXXXX"), for writers that take no
  /// lock and may run at the same time as another.
  kUnique,
};

/// How ReplaceFile goes about it.
struct ReplaceOptions {
  TempName temp = TempName::kFixed;  ///< where the copy is written first
  /// A file marked read-only is replaced as well (and stays read-only), for
  /// a sysop's tool that warns of it; otherwise it is left as it is (5).
  bool even_read_only = false;
};

/// Replaces the file at path with the contents: writes them to a temporary
/// file in the same directory, flushes that to the disk and renames it over
/// the old file, so that readers see the old file or the new one, never a
/// part. An existing file's owner, group and permissions carry over (a
/// permission that cannot be set fails the replacement); one marked
/// read-only is not replaced (5) unless the options say so. 0 on success,
/// else a DOS error number (5 access denied, 3 path not found, 101 disk write
/// error) with errno saying why; on failure the old file is untouched and the
/// temporary file removed. A file with more than one hard link is rewritten
/// in place instead (after the temporary copy succeeded), so every name
/// keeps it: the file is looked at and rewritten through one descriptor, so a
/// name swapped for another file meanwhile is never truncated. Only a regular
/// file is replaced, and a symbolic link at path is not followed (5).
///
/// On Windows, <windows.h> makes ReplaceFile a macro (ReplaceFileA or
/// ReplaceFileW): included before this header, the macro is undone here so
/// that this name stays the library's; a file that includes <windows.h>
/// after this header and calls this function undoes it itself.
#ifdef ReplaceFile
#undef ReplaceFile
#endif
QUIPSTACK_REPLACED("change a door's own data file through quipstack::kit::DataFile::Update")
int ReplaceFile(const std::string& path, std::string_view contents, const ReplaceOptions& options = {});

}  // namespace quipstack::pc
