// The door's files as streams, on both machines: an fopen mode made into
// OpenDoorFile's flags, and a whole file read.
#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/files/door_files.h"
#include "platform/files/unique_fd.h"
#include "platform/files/unique_file.h"

namespace quipstack::pc {

std::FILE* OpenDoorStream(const std::string& name, const char* mode) {
  const std::string m = mode;
  const bool plus = m.find('+') != std::string::npos;
  int flags = 0;
  const char* stream_mode = "rb";
  // An empty mode opens for reading, as does one starting with a letter other than w or a.
  switch (m.empty() ? 'r' : m[0]) {
    case 'w':
      // With x, O_EXCL takes the place of O_TRUNC, so "wbx" fails on an existing file instead of
      // emptying it; stream_mode omits the x because the open has already settled that.
      flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | (m.find('x') != std::string::npos ? O_EXCL : O_TRUNC);
      stream_mode = plus ? "w+b" : "wb";
      break;
    case 'a':
      flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
      stream_mode = plus ? "a+b" : "ab";
      break;
    default:
      flags = plus ? O_RDWR : O_RDONLY;
      stream_mode = plus ? "r+b" : "rb";
      break;
  }
  UniqueFd fd(OpenDoorFile(name, flags));
  if (!fd.Valid()) return nullptr;
  std::FILE* f = ::fdopen(fd.Get(), stream_mode);
  if (!f) {
    // Reset closes the descriptor and may change errno, so the caller gets fdopen's error back.
    const int err = errno;
    fd.Reset();
    errno = err;
    return nullptr;
  }
  fd.Release();  // the stream's now
  return f;
}

bool ReadDoorFile(const std::string& name, std::string& bytes) {
  bytes.clear();
  UniqueFile file(OpenDoorStream(name, "rb"));
  if (!file) return false;
  char buffer[65536];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file.Get())) > 0;) bytes.append(buffer, n);
  // A zero count from fread means either end of file or an error; only ferror tells them apart.
  const bool failed = std::ferror(file.Get()) != 0;
  // Kept across Close, which may overwrite the read's errno.
  const int err = errno;
  file.Close();
  errno = err;
  return !failed;
}

}  // namespace quipstack::pc
