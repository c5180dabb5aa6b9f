// The case-insensitive lookup of DOS names on a file system that tells
// case apart.
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <string>
#include <string_view>

#include "platform/files/paths.h"
#include "platform/pc.h"

namespace quipstack::pc {

std::string ExistingFileName(std::string_view name) {
  const std::string path(name);
  const std::string wanted = FileNameOf(path);
  if (PathExists(path) || wanted.empty()) return path;
  const std::string parent = ParentPath(path);
  const std::string dir = parent.empty() ? std::string(".") : parent;
  // Listed a few entries at a time through a small buffer: a door looks
  // for its files once each, and a directory stream's large buffer would
  // stay in its memory for the whole call. A directory that fails half way
  // through the listing simply ends the search.
  const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::string(name);
  alignas(dirent64) char entries[1024];
  std::string found;
  for (ssize_t n; found.empty() && (n = getdents64(fd, entries, sizeof entries)) > 0;) {
    for (ssize_t at = 0; at < n;) {
      const auto* entry = reinterpret_cast<const dirent64*>(entries + at);
      at += entry->d_reclen;
      const std::string_view entry_name(entry->d_name);
      if (entry_name != "." && entry_name != ".." && strcasecmp(entry->d_name, wanted.c_str()) == 0) {
        found = entry_name;
        break;
      }
    }
  }
  close(fd);
  if (found.empty()) return path;
  return parent.empty() ? found : JoinPath(dir, found);
}

}  // namespace quipstack::pc
