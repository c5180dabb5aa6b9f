// Who owns a file or directory on Windows and who may write it, as the
// shared lock of a hard-linked file needs to know: the owner and the DACL of
// an open handle, the users trusted beside a file's owner (the
// administrators and SYSTEM), and the rights the lock's directory and file
// are made with.
#pragma once

#include <string>
#include <vector>

namespace quipstack::pc {

using SidBytes = std::vector<unsigned char>;

struct FileSecurity {
  SidBytes owner;
  std::vector<unsigned char> dacl;  // empty: no DACL at all, so everyone may do anything
};

// The owner and DACL of what handle (a HANDLE opened with READ_CONTROL)
// names; false when Windows will not say.
bool ReadSecurity(void* handle, FileSecurity& security);

// The SID as text (S-1-5-21-...), as directory names and SDDL take it.
std::string SidText(const SidBytes& sid);

// This process's user.
SidBytes ThisUser();

// Whether this process acts for the administrators (an elevated member of
// them) or is SYSTEM: it may make and look after any user's locks.
bool ActsAsAdministrator();

// Whether sid is owner itself, the administrators or SYSTEM.
bool TrustedBeside(const SidBytes& sid, const SidBytes& owner);

// Whether anyone but owner, the administrators and SYSTEM may add to, remove
// from or change the rights of the directory whose security this is.
bool OthersMayChangeDirectory(const FileSecurity& directory, const SidBytes& owner);

// The ACEs, in SDDL, that let exactly the writers of the file whose security
// this is open a lock file for reading and writing: each user or group that
// may write it is let in, each one refused writing is refused the lock.
std::string WritersAces(const FileSecurity& file);

// The whole security of a lock file, in SDDL, that lets in exactly the
// writers of the file whose security this is, beside its owner, the
// administrators and SYSTEM; owned by that owner when for_owner, else by
// the administrators (who made it for the owner).
std::string LockFileSddl(const FileSecurity& file, bool for_owner);

// Whether this process may set the rights of a lock file whose security
// this is: it owns it, or acts for the administrators and the lock is
// theirs or SYSTEM's. Nobody else's file is ever given other rights.
bool MayLookAfterLock(const FileSecurity& lock);

// Gives the open lock (a HANDLE) the DACL of LockFileSddl(file), through
// the handle rather than the name; false when Windows refuses.
bool SetLockRights(void* lock, const FileSecurity& file);

// A security descriptor in SDDL, made into the bytes Windows takes (empty
// when it is not valid).
std::vector<unsigned char> SecurityFromSddl(const std::string& sddl);

}  // namespace quipstack::pc
