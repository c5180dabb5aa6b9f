// The shared lock (files.h) on both machines: the lock file opened for
// writing, checked, and locked in a polled wait.
#include <fcntl.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <utility>

#include "platform/files/door_files.h"
#include "platform/files/files.h"
#include "platform/files/files_log.h"
#include "platform/files/lock_file.h"
#include "platform/files/program_name.h"
#include "platform/pc.h"

namespace quipstack::pc {

int ExclusiveLock::Acquire(const std::string& lock_path, int timeout_ms, const std::string& guarded_file) {
  Release();
  // Never through a descriptor open for reading only: anyone who may read
  // the lock file could then hold up every save.
  std::string refused;
  UniqueFd fd(OpenDoorFile(lock_path, O_RDWR | O_CREAT, 0666, &refused));
  if (!fd.Valid()) {
    const int err = errno;
    // Every save fails while it stays: the log says what is in the way.
    FilesLog(std::string(ProgramName()) + ": " +
             (refused.empty() ? lock_path + " cannot be opened for writing: " + std::strerror(err) : refused) +
             "; not used as a lock\n");
    return DosErrorFromErrno(err, kAccessDenied);
  }
  if (const int err = CheckLockFile(fd.Get(), lock_path, guarded_file)) return err;
  return Hold(std::move(fd), timeout_ms);
}

int ExclusiveLock::Hold(UniqueFd fd, int timeout_ms) {
  Release();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  // Polled rather than blocking, so that a process stopped while it holds
  // the lock cannot hang every other door for ever.
  for (LockTry got; (got = TryLockNow(fd.Get())) != LockTry::kHeld;) {
    if (got == LockTry::kFailed || std::chrono::steady_clock::now() >= deadline) return kAccessDenied;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  fd_ = std::move(fd);
  return 0;
}

void ExclusiveLock::Release() {
  if (!fd_.Valid()) return;
  UnlockNow(fd_.Get());
  fd_.Reset();
}

}  // namespace quipstack::pc
