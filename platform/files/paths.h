// Names of files and directories as the door's own code takes them apart,
// and the few questions it asks about them, answered with plain system
// calls. Names are UTF-8 on both machines; Windows takes '\\' as well as
// '/' between the parts, and a drive letter ("C:") before them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quipstack::pc {

// The machine's separators and roots: '/' on POSIX; '/' and '\\' on
// Windows, where "C:\\", "C:" and "\\" begin an absolute (or drive's) name.
bool IsPathSeparator(char c);
size_t PathRootLength(std::string_view path);
char PreferredPathSeparator();

// The path without its last component: "a/b" gives "a", "a/b/" gives "a/b",
// "/b" gives "/", "b" gives "" (and a path of separators alone is its own).
std::string ParentPath(std::string_view path);
// The last component: "a/b" gives "b"; "" when the path ends in '/'.
std::string FileNameOf(std::string_view path);
// name within dir: name itself when it is absolute or dir is empty.
std::string JoinPath(std::string_view dir, std::string_view name);

// Whether something is there: following symbolic links, or not.
bool PathExists(const std::string& path);
bool LinkOrPathExists(const std::string& path);
bool IsDirectory(const std::string& path);
// The file's number of hard links; 0 when it cannot be looked at.
uint64_t HardLinkCount(const std::string& path);
// Whether a directory is one user's own: a real directory (no symbolic
// link), owned by `owner`, writable by nobody else. Says why not.
bool IsPrivateDirectory(const std::string& path, unsigned owner, std::string& why);
// What the symbolic link at path names; false when it is none.
bool ReadSymbolicLink(const std::string& path, std::string& target);

}  // namespace quipstack::pc
