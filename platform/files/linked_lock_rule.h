// Which lock guards a file that several directories share through hard
// links. Every writer of the file works it out from the file alone (its
// device, inode and owner) and from what stands at a few fixed names, never
// from its own rights, so every writer, whoever it is, arrives at the same
// lock:
//
//   - the lock is "linked-<device>-<inode>.lck" in a lock directory of the
//     file's owner;
//   - the owner's lock directories are a short list of fixed names, tried in
//     order; the one in use is the first that the owner holds (a real
//     directory of the owner's that nobody else may write). A name someone
//     else took first is passed over, never used;
//   - only when the owner holds none of them does the owner (or root, on the
//     owner's behalf) make the first name that is free; any other writer
//     then refuses, since any lock of its own would not exclude the others;
//   - only the owner (or root) makes the lock file in it; other writers use
//     it as it stands. Its rights are exactly the file's writers', so
//     someone who may only read the file cannot open, and so cannot hold, it.
//
// Machine-free: the machine's own part (linked_lock.h) looks at the names
// and takes the lock.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace quipstack::pc {

// How many names a user's directory has to choose from.
inline constexpr int kLockDirectoryNames = 8;

// The lock file's name inside the lock directory.
std::string LinkedLockName(uint64_t device, uint64_t inode);

// One of a user's directory names in a place every user may write (/tmp),
// index 0 to kLockDirectoryNames - 1: first itself, then first.2 and on.
// The sysop consoles' directory there follows the same rule as the lock
// directory below: the first name the user holds, else the first free one.
std::string OwnersDirectoryName(const std::string& first, int index);

// The owner's lock directory names within base (the machine's directory for
// temporary files): base/quipstack-locks-<owner>, then .2 and on.
std::string LockDirectoryName(const std::string& base, uint32_t owner, int index);

// What stands at one of those names.
enum class LockDirectoryState {
  kMissing,  // nothing
  kOwners,   // a real directory of the owner's that nobody else may write
  kTaken,    // anything else: another user's, a link, a file, open to others
};

struct LockDirectoryChoice {
  int index = -1;     // the name to use; -1: every name is taken
  bool make = false;  // nothing stands there yet: the owner makes it
};

// The rule above, over what stands at each name in order.
LockDirectoryChoice ChooseLockDirectory(std::span<const LockDirectoryState> states);

}  // namespace quipstack::pc
