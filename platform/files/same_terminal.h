// Whether two open files are one terminal or one file. A terminal may be
// reached through several names and descriptors (its own device node, a
// /dev/fd link, a copy of a descriptor); two character devices are the same
// when their device numbers are, anything else when it is the same file.
#pragma once

#include <sys/stat.h>

namespace quipstack::pc {

inline bool SameTerminal(const struct stat& a, const struct stat& b) {
  if (S_ISCHR(a.st_mode) && S_ISCHR(b.st_mode)) return a.st_rdev == b.st_rdev;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace quipstack::pc
