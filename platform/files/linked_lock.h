// The lock of a file that several directories share through hard links.
// A lock file beside each name would give every directory a lock of its own,
// and locking the file itself lets anyone who may only read it hold up every
// writer (flock works through a read-only descriptor). So the lock lives in
// a directory only the file's writers may use, named after the file's
// device and inode: every door that names the file, whichever directory it
// runs in, finds the same lock there. For a file only its owner may write,
// that is the owner's own directory; for one its group may write too, a
// directory of that group's.
#pragma once

#include <sys/types.h>

#include <string>

namespace quipstack::pc {

// The owner's directory for such locks: /run/quipstack when it is that
// user's (as root may set it up), else /tmp/quipstack-<uid>, made (0700,
// for that user) when missing. A real directory owned by the user and
// writable by nobody else, or false with the reason.
bool OwnersLockDirectory(uid_t owner, std::string& dir, std::string& why);

// The group's directory for such locks: /tmp/quipstack-g<gid>, made (2770,
// of that group) when missing. A real directory of the group that its
// members may write and nobody else may, or false with the reason.
bool GroupLockDirectory(gid_t group, std::string& dir, std::string& why);

// Where the lock of the file at path lives; false with the reason when this
// process may not use that directory (another user's file, not a member of
// the group, or the directory is unfit).
bool LinkedFileLockPath(const std::string& path, std::string& lock_path, std::string& why);

}  // namespace quipstack::pc
