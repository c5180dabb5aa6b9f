// Taking names apart by the machine's own separators (paths.h).
#include "platform/files/paths.h"

namespace quipstack::pc {

namespace {

// True for an empty path as well, so ParentPath returns "" for "".
bool OnlySeparators(std::string_view path) {
  for (const char c : path) {
    if (!IsPathSeparator(c)) return false;
  }
  return true;
}

// The last separator at or after the root, or npos.
size_t LastSeparator(std::string_view path, size_t root) {
  // i stays one past the character looked at, so the unsigned count stops at root without wrapping
  // below zero.
  for (size_t i = path.size(); i > root; --i) {
    if (IsPathSeparator(path[i - 1])) return i - 1;
  }
  return std::string_view::npos;
}

}  // namespace

std::string ParentPath(std::string_view path) {
  if (OnlySeparators(path)) return std::string(path);
  const size_t root = PathRootLength(path);
  const size_t slash = LastSeparator(path, root);
  // With no separator after the root, the parent is the root alone, which is empty for a plain
  // relative name.
  if (slash == std::string_view::npos) return std::string(path.substr(0, root));
  // A run of separators counts as one: for "a//b" slash is 2, end drops to 1 and the parent is
  // "a".
  size_t end = slash;
  while (end > root && IsPathSeparator(path[end - 1])) --end;
  return std::string(path.substr(0, end > root ? end : root));
}

std::string FileNameOf(std::string_view path) {
  const size_t root = PathRootLength(path);
  const size_t slash = LastSeparator(path, root);
  // A path ending in a separator past its root gives an empty name.
  return std::string(path.substr(slash == std::string_view::npos ? root : slash + 1));
}

std::string JoinPath(std::string_view dir, std::string_view name) {
  // A name with a root of its own drops dir.
  if (dir.empty() || PathRootLength(name) > 0) return std::string(name);
  std::string joined(dir);
  if (!IsPathSeparator(joined.back()) && PathRootLength(joined) < joined.size()) joined += PreferredPathSeparator();
  joined += name;
  return joined;
}

}  // namespace quipstack::pc
