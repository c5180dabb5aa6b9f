// The Windows shared lock of a hard-linked file (linked_lock.h) with its
// lock directories under a base given by the caller rather than the
// machine's ProgramData, so that tests can look at and plant names there
// without touching the machine's own.
#pragma once

#include <string>

#include "platform/files/files.h"

namespace quipstack::pc {

// The lock directory names of the user whose SID is owner_sid (as text):
// base\quipstack-locks-<SID>, then .2 and on (index 0 to
// kLockDirectoryNames - 1).
std::string LinkedLockDirectoryName(const std::string& base, const std::string& owner_sid, int index);

int LockLinkedFileUnder(const std::string& base, ExclusiveLock& lock, const std::string& path, int timeout_ms,
                        std::string& why);
bool LinkedFileLockPathUnder(const std::string& base, const std::string& path, std::string& lock_path,
                             std::string& why);

}  // namespace quipstack::pc
