// The machine's part of the shared lock (files.h): what is checked of a lock
// file once open, and the lock itself taken without waiting (flock on a
// POSIX machine, LockFileEx on Windows). The rule around them, the open and
// the polled wait, is exclusive_lock.cpp's, the same on both.
#pragma once

#include <string>

namespace quipstack::pc {

// 0 when the open lock file may serve as the lock (its rights brought in
// line with the guarded file's writers where this process may); else a DOS
// error number, the reason said in the PC's log.
int CheckLockFile(int fd, const std::string& lock_path, const std::string& guarded_file);

enum class LockTry { kHeld, kBusy, kFailed };
LockTry TryLockNow(int fd);
void UnlockNow(int fd);

}  // namespace quipstack::pc
