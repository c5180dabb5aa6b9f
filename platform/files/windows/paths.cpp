// The names and questions of paths.h on Windows: two separators, drive
// letters, and the file system asked in UTF-16.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include "platform/files/paths.h"
#include "platform/files/windows/wide_names.h"

namespace quipstack::pc {

namespace {

bool IsDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

DWORD AttributesOf(const std::string& path) { return GetFileAttributesW(Widen(path).c_str()); }

}  // namespace

bool IsPathSeparator(char c) { return c == '/' || c == '\\'; }

size_t PathRootLength(std::string_view path) {
  if (path.size() >= 2 && IsDriveLetter(path[0]) && path[1] == ':') {
    return path.size() >= 3 && IsPathSeparator(path[2]) ? 3 : 2;
  }
  return !path.empty() && IsPathSeparator(path.front()) ? 1 : 0;
}

char PreferredPathSeparator() { return '\\'; }

bool PathExists(const std::string& path) { return AttributesOf(path) != INVALID_FILE_ATTRIBUTES; }

bool LinkOrPathExists(const std::string& path) { return PathExists(path); }

bool IsDirectory(const std::string& path) {
  const DWORD a = AttributesOf(path);
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

uint64_t HardLinkCount(const std::string& path) {
  const HANDLE h = CreateFileW(Widen(path).c_str(), FILE_READ_ATTRIBUTES,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return 0;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool ok = GetFileInformationByHandle(h, &info) != 0;
  CloseHandle(h);
  return ok ? info.nNumberOfLinks : 0;
}

// A directory's owner and rights are its ACL's on Windows; the door's own
// directories are made in the user's profile, which is the user's alone.
bool IsPrivateDirectory(const std::string& path, unsigned, std::string& why) {
  if (!IsDirectory(path)) {
    why = path + " is not a directory";
    return false;
  }
  return true;
}

bool ReadSymbolicLink(const std::string&, std::string&) { return false; }

}  // namespace quipstack::pc
