// Opening the door's files on Windows: CreateFileW with the name in UTF-16,
// shared for reading, writing and deleting, so that another door's save
// (a replace, a rename over the file) never fails while this one reads;
// only regular files are used. The handle becomes a C run-time descriptor,
// as the door's code takes it.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/files/door_files.h"
#include "platform/files/files_log.h"
#include "platform/files/program_name.h"
#include "platform/files/windows/wide_names.h"

namespace quipstack::pc {

namespace {

int Refuse(const std::string& why, std::string* refused) {
  static std::string last;
  if (refused) {
    *refused = why;
  } else if (why != last) {
    FilesLog(std::string(ProgramName()) + ": " + why + "; not used\n");
    last = why;
  }
  errno = EACCES;
  return -1;
}

int ErrnoOf(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
      return ENOENT;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
      return ENOTDIR;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_WRITE_PROTECT:
      return EROFS;
    default:
      return EACCES;  // denied, shared away, locked
  }
}

}  // namespace

// A link is a reparse point the file system follows for everyone alike: the
// name is used as it stands.
bool ResolveDoorFile(const std::string& name, std::string& path, std::string&) {
  path = name;
  return true;
}

// Rights are the directory's inherited ACL on Windows.
mode_t DirectoryGrants(const std::string&) { return 0777; }
mode_t NewFileMode(const std::string&, mode_t wanted) { return wanted; }

int OpenDoorFile(const std::string& name, int flags, mode_t mode, std::string* refused) {
  const int access_mode = flags & (O_RDONLY | O_WRONLY | O_RDWR);
  DWORD access = GENERIC_READ;
  if (access_mode == O_WRONLY) access = GENERIC_WRITE;
  if (access_mode == O_RDWR) access = GENERIC_READ | GENERIC_WRITE;
  // Appending with the right to append alone puts every write at the end
  // in one step, as O_APPEND does: the doors of several nodes can share
  // one log.
  if ((flags & O_APPEND) && access_mode != O_RDONLY) {
    access = (access_mode == O_RDWR ? GENERIC_READ : 0) | FILE_APPEND_DATA | SYNCHRONIZE | FILE_READ_ATTRIBUTES;
  }
  DWORD disposition = OPEN_EXISTING;
  if (flags & O_CREAT) {
    if (flags & O_EXCL) disposition = CREATE_NEW;
    else disposition = (flags & O_TRUNC) ? CREATE_ALWAYS : OPEN_ALWAYS;
  } else if (flags & O_TRUNC) {
    disposition = TRUNCATE_EXISTING;
  }
  // A file made read-only by its mode is marked so, as DOS would.
  const DWORD attributes = (flags & O_CREAT) && !(mode & 0200) ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL;
  const HANDLE h = CreateFileW(Widen(name).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, disposition, attributes, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    // A directory opened as a file is no file either.
    if (error == ERROR_ACCESS_DENIED && (GetFileAttributesW(Widen(name).c_str()) & FILE_ATTRIBUTE_DIRECTORY) &&
        GetFileAttributesW(Widen(name).c_str()) != INVALID_FILE_ATTRIBUTES) {
      return Refuse(name + " is not a regular file (a device or a directory)", refused);
    }
    errno = ErrnoOf(error);
    return -1;
  }
  if (GetFileType(h) != FILE_TYPE_DISK) {
    CloseHandle(h);
    return Refuse(name + " is not a regular file (a device or a directory)", refused);
  }
  int crt = _O_BINARY | (access_mode == O_WRONLY ? _O_WRONLY : access_mode == O_RDWR ? _O_RDWR : _O_RDONLY);
  if (flags & O_APPEND) crt |= _O_APPEND;
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), crt);
  if (fd < 0) {
    CloseHandle(h);
    errno = EMFILE;
    return -1;
  }
  return fd;
}

bool TruncateStream(std::FILE* file, long size) {
  return std::fflush(file) == 0 && size >= 0 && _chsize_s(_fileno(file), size) == 0;
}

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const unsigned chunk = static_cast<unsigned>(size < (1u << 30) ? size : (1u << 30));
    const int n = _write(fd, data, chunk);
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace quipstack::pc
