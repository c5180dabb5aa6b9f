#include "kit/data_file.h"

#include <cerrno>
#include <cstdio>
#include <utility>

#include "kit/call.h"
#include "kit/data_file_hooks.h"
#include "platform/files/door_files.h"
#include "platform/files/files.h"
#include "platform/files/linked_lock.h"
#include "platform/files/paths.h"
#include "platform/pc.h"

namespace quipstack::kit {

namespace testing_hooks {
void (*DataFileBeforeWrite)() = nullptr;
}  // namespace testing_hooks

namespace {

constexpr const char* kLockSuffix = ".lck";

// Where the name leads on the disk, or nothing (said in the PC's log) when
// it leads through a link the door does not follow.
std::optional<std::string> Resolve(const std::string& name) {
  std::string path;
  std::string why;
  if (!pc::ResolveDoorFile(pc::ExistingFileName(name), path, why)) {
    Log("data file " + name + ": " + why);
    return std::nullopt;
  }
  return path;
}

// The whole file, "" when it is not there; nothing on a read error.
std::optional<std::string> ReadWhole(const std::string& path) {
  std::FILE* file = pc::OpenDoorStream(path, "rb");
  if (file == nullptr) {
    if (errno == ENOENT) return std::string();
    return std::nullopt;
  }
  std::string contents;
  char block[8192];
  for (size_t n; (n = std::fread(block, 1, sizeof block, file)) > 0;) contents.append(block, n);
  const bool failed = std::ferror(file) != 0;
  if (std::fclose(file) != 0 || failed) {
    errno = EIO;
    return std::nullopt;
  }
  return contents;
}

}  // namespace

DataFile::DataFile(std::string name) : name_(std::move(name)) {}

std::string DataFile::LockName() const {
  const auto path = Resolve(name_);
  return (path ? *path : name_) + kLockSuffix;
}

std::optional<std::string> DataFile::Read() const {
  const auto path = Resolve(name_);
  if (!path) {
    errno = EACCES;
    return std::nullopt;
  }
  // The owner's (or root's) door makes a hard-linked file's shared lock
  // ready for its other writers.
  pc::ReadyLinkedLock(*path);
  return ReadWhole(*path);
}

int DataFile::Update(const std::function<bool(std::string& contents)>& change, int timeout_ms) const {
  const auto path = Resolve(name_);
  if (!path) return pc::kAccessDenied;
  pc::ExclusiveLock lock;
  if (const int err = lock.Acquire(*path + kLockSuffix, timeout_ms, *path)) return err;
  // A file hard-linked into other nodes' directories is rewritten in place,
  // and the doors there lock their own lock files: the lock every name
  // shares is taken too, or nothing is written.
  pc::ExclusiveLock linked_lock;
  std::string why;
  if (const int err = pc::LockLinkedFile(linked_lock, *path, timeout_ms, why)) {
    Log("data file " + name_ + ": " + why + "; not changed");
    return err;
  }
  std::optional<std::string> contents = ReadWhole(*path);
  // A file that is there but cannot be read is never replaced.
  if (!contents) return pc::DosErrorFromErrno(errno, pc::kDiskReadError);
  if (!change(*contents)) return 0;
  if (testing_hooks::DataFileBeforeWrite) testing_hooks::DataFileBeforeWrite();
  return pc::ReplaceFile(*path, *contents);
}

}  // namespace quipstack::kit
