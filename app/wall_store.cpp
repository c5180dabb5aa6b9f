#include "app/wall_store.h"

#include <algorithm>
#include <cstring>
#include <cerrno>
#include <cstdio>

#include "app/program.h"
#include "app/wall_config.h"
#include "platform/files/door_files.h"
#include "platform/files/files.h"
#include "platform/files/linked_lock.h"
#include "platform/files/paths.h"
#include "platform/files/unique_file.h"
#include "platform/pc.h"
#include "platform/pc_codes.h"
#include "platform/sysop/door_log.h"

std::vector<OneLiner> LineTable(51);
int16_t LineIndex = 1;

namespace {

constexpr int64_t kSmallestBlock = 512;
constexpr int64_t kLargestBlock = 1 << 20;
constexpr const char* kLineEnd = "\r\n";
// How long a door waits for another to finish with the wall.
constexpr int kLockWaitMs = 10000;

std::string LockFileFor(const std::string& data_file) { return data_file + kLockFileSuffix; }

void LockOrEnd(pc::ExclusiveLock& lock, const std::string& data_file) {
  if (const int err = lock.Acquire(LockFileFor(data_file), kLockWaitMs, data_file)) pc::RunError(err);
}

// A wall hard-linked into other directories is rewritten in place, and the
// doors there lock their own lock files: the lock every name shares is taken
// as well. A door that cannot reach it does not save: the log says why.
int LockLinked(pc::ExclusiveLock& lock, const std::string& data_file) {
  std::string why;
  const int err = pc::LockLinkedFile(lock, data_file, kLockWaitMs, why);
  if (err) pc::LogMessage("quipstack: " + why + "; the wall is not changed\n");
  return err;
}

}  // namespace

std::string SeedLine() { return std::string("Quipstack by ") + kAuthorCredit; }

std::string DataFilePath() {
  std::string path;
  std::string why;
  if (!pc::ResolveDoorFile(pc::ExistingFileName(kDataFileName), path, why)) {
    pc::LogMessage("quipstack: " + why + "; the wall is not used\n");
    pc::RunError(pc::kAccessDenied);
  }
  return path;
}

void CreateDataFile(const std::string& path) {
  pc::ExclusiveLock lock;
  LockOrEnd(lock, path);
  // Another door may have created it while this one waited for the lock;
  // and a wall that exists but cannot be read is not replaced by a blank one.
  if (pc::PathExists(path)) return;
  std::string contents;
  for (int k = 1; k <= Config.LineCount - 1; ++k) {
    contents += kBlankLine;
    contents += kLineEnd;
  }
  contents += SeedLine() + kLineEnd;
  if (const int err = pc::ReplaceFile(path, contents)) pc::RunError(err);
}

DataFileReader::DataFileReader(std::FILE* file) : file_(file) {
  // The whole file and one byte more, so that the first read also meets its
  // end; a small wall takes a small block.
  const int64_t size = pc::OpenFileSize(file);
  const int64_t want = size < 0 ? kLargestBlock : std::min<int64_t>(size + 1, kLargestBlock);
  block_.resize(static_cast<size_t>(std::max<int64_t>(want, kSmallestBlock)));
}

bool DataFileReader::Fill() {
  pos_ = end_ = 0;
  if (file_ended_) return false;
  end_ = std::fread(block_.data(), 1, block_.size(), file_);
  if (end_ < block_.size()) {
    if (std::ferror(file_)) pc::RunError(pc::kDiskReadError);
    file_ended_ = true;
  }
  return end_ > 0;
}

void DataFileReader::LookForLineEnds() {
  endings_ = Endings::kLf;
  // Mostly the first block holds the answer and is kept for the reading;
  // otherwise the reading starts again where the first block began.
  long start = -1;
  while (Fill()) {
    const char* first = block_.data();
    const char* at = std::find_if(first, first + end_, [](char c) { return c == '\r' || c == pc::kCtrlZ; });
    if (at != first + end_) {
      if (*at == '\r') endings_ = Endings::kCr;
      break;
    }
    if (file_ended_) break;
    if (start < 0) {
      start = std::ftell(file_) - static_cast<long>(end_);
      if (start < 0) pc::RunError(pc::kDiskReadError);
    }
  }
  if (start < 0) {
    pos_ = 0;
    return;
  }
  std::clearerr(file_);
  if (std::fseek(file_, start, SEEK_SET) != 0) pc::RunError(pc::kDiskReadError);
  pos_ = end_ = 0;
  file_ended_ = false;
}

size_t DataFileReader::LinesAhead() const {
  const int end = endings_ == Endings::kCr ? '\r' : '\n';
  size_t lines = 0;
  const char* last = block_.data() + end_;
  for (const char* at = block_.data() + pos_; at < last; ++lines) {
    at = static_cast<const char*>(std::memchr(at, end, static_cast<size_t>(last - at)));
    if (!at) break;
    ++at;
  }
  return lines;
}

bool DataFileReader::ReadLine(OneLiner& line) {
  if (endings_ == Endings::kNotSeen) LookForLineEnds();
  line.clear();
  if (ended_ || (pos_ == end_ && !Fill()) || block_[pos_] == pc::kCtrlZ) {
    ended_ = true;
    return false;
  }
  // The line's characters are taken a run at a time, up to its end, a
  // Ctrl-Z or the end of the file; beyond 80 characters nothing is kept.
  const char line_end = endings_ == Endings::kLf ? '\n' : '\r';
  for (;;) {
    const char* first = block_.data() + pos_;
    const char* last = block_.data() + end_;
    const char* at = first;
    while (at != last && *at != line_end && *at != pc::kCtrlZ) ++at;
    line += std::string_view(first, static_cast<size_t>(at - first));
    pos_ = static_cast<size_t>(at - block_.data());
    if (at != last) break;
    if (!Fill()) {
      ended_ = true;
      return true;
    }
  }
  if (block_[pos_++] == pc::kCtrlZ) {
    ended_ = true;
    return true;
  }
  // An LF right after the CR belongs to the line end.
  if (line_end == '\r' && (pos_ < end_ || Fill()) && block_[pos_] == '\n') ++pos_;
  return true;
}

int RewriteWall(const std::string& path, const WallEdit& edit, size_t newest) {
  pc::ExclusiveLock lock;
  if (const int err = lock.Acquire(LockFileFor(path), kLockWaitMs, path)) return err;
  pc::ExclusiveLock linked_lock;
  if (const int err = LockLinked(linked_lock, path)) return err;

  // The file as it is now, not as it was when the wall was shown: lines that
  // other doors added meanwhile stay. Only the newest lines that will be kept
  // are held.
  // Read straight into the table the edit gets; when it holds twice the
  // lines kept, the older half goes, so a long wall with a short LineCount
  // holds little while one that keeps every line is never copied.
  std::vector<OneLiner> lines;
  if (pc::UniqueFile file{pc::OpenDoorStream(path, "rb")}) {
    DataFileReader reader(file.Get());
    OneLiner line;
    while (reader.ReadLine(line)) {
      if (newest == 0) continue;
      if (lines.size() == lines.capacity()) {
        if (lines.size() >= newest) {
          // The newest - 1 latest stay; the line just read makes newest.
          lines.erase(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(newest - 1));
        }
        const size_t want = std::max({lines.size() + reader.LinesAhead() + 1, lines.size() * 2, size_t{16}});
        lines.reserve(newest < SIZE_MAX / 2 ? std::min(want, 2 * newest) : want);
      }
      lines.push_back(line);
    }
    if (!file.Close()) return pc::kDiskReadError;
    if (lines.size() > newest) lines.erase(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(newest));
  } else if (errno != ENOENT) {
    // A wall that is there but cannot be read is not overwritten.
    return pc::DosErrorFromErrno(errno, pc::kDiskReadError);
  }

  if (const int refused = edit(lines)) return refused;
  std::string contents;
  size_t size = 0;
  for (const OneLiner& line : lines) size += line.size() + 2;
  contents.reserve(size);
  for (const OneLiner& line : lines) {
    contents += line.view();
    contents += kLineEnd;
  }
  return pc::ReplaceFile(path, contents);
}

void SaveLines(const Text& new_line) {
  const size_t keep = Config.LineCount > 0 ? static_cast<size_t>(Config.LineCount) : 0;
  const int err = RewriteWall(DataFilePath(), [&](std::vector<OneLiner>& lines) {
    LineTable.assign(1, OneLiner{});
    LineTable.reserve(lines.size() + 2);
    LineTable.insert(LineTable.end(), lines.begin(), lines.end());
    LineTable.push_back(OneLiner(new_line));
    LineIndex = static_cast<int16_t>(LineTable.size() - 1);
    const size_t first = LineTable.size() - std::min(keep, LineTable.size() - 1);
    lines.assign(LineTable.begin() + static_cast<std::ptrdiff_t>(first), LineTable.end());
    return 0;
  }, keep > 1 ? keep - 1 : 0);
  if (err) {
    // The caller's words are not lost with the save: the sysop finds them in
    // the log and can add them by hand once the wall can be written.
    pc::LogMessage("quipstack: the caller's line was not saved (DOS error " + std::to_string(err) +
                   "), so it is kept here: " + std::string(new_line.view()) + "\n");
    pc::RunError(err);
  }
}
