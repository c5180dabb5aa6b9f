// Who may do what with a file, carried over to another file: a rewrite that
// takes the old file's place, or a lock file that must open for exactly the
// guarded file's writers. Rights are the file's access ACL where it has one,
// else its mode's three classes.
#pragma once

#include <sys/stat.h>

#include <string>

namespace quipstack::pc {

enum class RightsCopy {
  kSame,         // everyone may do with the file what the source lets them
  kWritersOnly,  // read and write for those who may write the source, nothing for the rest
};

// Gives the open file `fd` (this process's, or any when this is root) the
// rights that the file at `source_path` (`source` its stat) gives: that
// file's owner and group where they may be given. Where they may not, the
// source's owner and group are named in ACL entries with the rights they
// had, and this process's user keeps the rights it had, so nobody gains or
// loses a right. False when that could not be done exactly (no ACLs where
// the file lives): the file then has no more than the mode's classes allow.
bool GiveRightsOf(int fd, const std::string& source_path, const struct stat& source, RightsCopy how);

}  // namespace quipstack::pc
