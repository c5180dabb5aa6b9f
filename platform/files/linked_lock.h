// The lock that every writer of a hard-linked file takes, wherever it names
// the file from and whatever its rights to it (linked_lock_rule.h says which
// lock that is). A lock file beside each name would give every directory a
// lock of its own, and the file itself cannot be the lock: flock works
// through a read-only descriptor, so anyone who may read the file could hold
// up every writer.
#pragma once

#include <string>

#include "platform/files/files.h"

namespace quipstack::pc {

// Takes the shared lock of the file at path when it has more than one hard
// link (nothing to do, 0, when it has one), waiting up to timeout_ms. 0 when
// held, else a DOS error number with the reason in why: 5 when this writer
// cannot reach the shared lock (not made yet and this is not the file's
// owner or root, every lock directory name taken by someone else, a lock
// file that is not the owner's plain file, no right to open it) or when
// another writer kept it the whole time. Nothing else is ever locked in its
// place.
int LockLinkedFile(ExclusiveLock& lock, const std::string& path, int timeout_ms, std::string& why);

// Makes that lock ready, with the file's writers' rights, where this process
// is the file's owner or root and the file has other names (nothing
// otherwise, and nothing said): the first door of the owner's that shows the
// file makes it, so other writers need not wait for the owner's first save.
void ReadyLinkedLock(const std::string& path);

// Where that lock is or would be for the file at path, as every writer finds
// it; false with the reason when it cannot be told (every name taken).
bool LinkedFileLockPath(const std::string& path, std::string& lock_path, std::string& why);

}  // namespace quipstack::pc
