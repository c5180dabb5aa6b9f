/*
 * Gives tools outside the door's own run a checked way to read and change the wall. Reading and
 * editing both judge the raw bytes with WhyNotAWall and take their lines from the store's
 * DataFileReader, so they are split just as the door splits them. Store code that halts on an
 * error does so under a HeadlessPC here; the pc::Halted is caught and its exit code becomes text
 * through DosErrorText.
 */
#include "app/wall_edit.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/sysop_text.h"
#include "platform/files/door_files.h"
#include "platform/files/files.h"
#include "platform/files/linked_lock.h"
#include "platform/files/unique_file.h"
#include "platform/headless_pc.h"
#include "platform/pc.h"
#include "platform/pc_codes.h"

namespace {

constexpr char kCtrlZ = static_cast<char>(pc::kCtrlZ);
// Both are negative, so neither can be mistaken for a DOS error number coming back through the
// same int. Being non-zero, they also make RewriteWall return before it writes.
constexpr int kRefused = -1;
constexpr int kKept = -2;

std::string Hex(unsigned char c) {
  char text[8];
  std::snprintf(text, sizeof text, "%02Xh", c);
  return text;
}

}  // namespace

std::string WallFilePath(std::string_view given) { return pc::RealFileName(pc::ExistingFileName(given)); }

std::string WhyNotAWall(std::string_view bytes) {
  // Without a Ctrl-Z this is npos, which no index reaches, so the whole file is then checked as
  // text.
  const size_t end = bytes.find(kCtrlZ);
  for (size_t i = 0; i < bytes.size(); ++i) {
    // Unsigned, so that characters from 0x80 up do not turn negative where char is signed and
    // count as control codes below.
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (i >= end) {
      if (c != kCtrlZ) {
        return "it goes on after an end-of-file mark (Ctrl-Z at byte " + std::to_string(end) +
               "), which the door never reads";
      }
    } else if (c == 0) {
      return "it holds a NUL byte (at byte " + std::to_string(i) + "): it looks like a binary file";
    } else if (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != 0x1B) {
      return "it holds the control code " + Hex(c) + " (at byte " + std::to_string(i) +
             "): it looks like a binary file";
    }
  }
  return {};
}

WallRead ReadWall(const std::string& path) {
  WallRead read;
  std::string bytes;
  if (!pc::ReadDoorFile(path, bytes)) {
    read.missing = errno == ENOENT;
    read.error = read.missing ? "there is no wall at " + path + " (the door makes one at its first call)"
                              : "cannot read " + path + ": " + std::strerror(errno);
    return read;
  }
  if (const std::string why = WhyNotAWall(bytes); !why.empty()) {
    read.error = path + " is not a wall: " + why;
    return read;
  }
  pc::ReadyLinkedLock(path);  // as the door does when it shows the wall
  const pc::UniqueFile file(pc::OpenDoorStream(path, "rb"));
  if (!file) {
    read.error = "cannot read " + path + ": " + std::strerror(errno);
    return read;
  }
  pc::HeadlessPC machine;  // a failed read ends in a run-time error
  try {
    DataFileReader reader(file.Get());
    OneLiner line;
    while (reader.ReadLine(line)) read.lines.push_back(line);
  } catch (const pc::Halted& halted) {
    read.error = "cannot read " + path + ": " + DosErrorText(halted.exit_code);
    // Lines read before the failure are dropped, so an error never comes with part of a wall.
    read.lines.clear();
  }
  return read;
}

std::optional<OneLiner> SysopLine(std::string_view typed, std::string& error) {
  const auto bytes = Cp437FromSysop(typed, "the line", error);
  if (!bytes) return std::nullopt;
  if (bytes->empty()) {
    error = "the line is empty";
    return std::nullopt;
  }
  // The length is counted after conversion, so a letter typed as two UTF-8 bytes counts once. The
  // limit of 77 lies below OneLiner's 80, so nothing is cut.
  if (bytes->size() > kLongestNewLine) {
    error = "the line is " + std::to_string(bytes->size()) + " characters long; a caller can type at most " +
            std::to_string(kLongestNewLine);
    return std::nullopt;
  }
  return OneLiner(*bytes);
}

bool EditWall(const std::string& path, bool create, const SysopEdit& edit, std::string& message) {
  pc::HeadlessPC machine;  // a failed read ends in a run-time error
  int result = 0;
  try {
    // The third argument stays at its default, so edit gets every line, however small LineCount
    // is.
    result = RewriteWall(path, [&](std::vector<OneLiner>& lines) {
      // Under the lock the file is as every door will find it.
      std::string bytes;
      // The lines are already split by now, but the reader stops at a Ctrl-Z and cuts long lines,
      // so only the raw bytes can show a file that is no wall.
      if (!pc::ReadDoorFile(path, bytes)) {
        if (errno != ENOENT) {
          message = "cannot read " + path + ": " + std::strerror(errno);
          return kRefused;
        }
        if (!create) {
          message = "there is no wall at " + path + " (the door makes one at its first call)";
          return kRefused;
        }
      } else if (const std::string why = WhyNotAWall(bytes); !why.empty()) {
        message = path + " is not a wall: " + why + "; nothing changed";
        return kRefused;
      }
      switch (edit(lines, message)) {
        case EditOutcome::kKeep:
          return kKept;
        case EditOutcome::kRefuse:
          return kRefused;
        case EditOutcome::kWrite:
          break;
      }
      // Asked only after edit has chosen kWrite, so an edit that keeps a read-only wall as it is
      // still succeeds.
      if (pc::IsReadOnlyFile(path)) {
        message = path + " is read-only (no write permission), so the door cannot add to it either; nothing changed";
        return kRefused;
      }
      return 0;
    });
  } catch (const pc::Halted& halted) {
    result = halted.exit_code;
  }
  if (result == 0 || result == kKept) return true;
  // For kRefused the message was already set, by the checks above or by edit, and must not be
  // overwritten.
  if (result != kRefused) message = "cannot change " + path + ": " + DosErrorText(result) + "; nothing changed";
  return false;
}

std::string DosErrorText(int error) {
  switch (error) {
    case pc::kFileNotFound:
      return "file not found";
    case pc::kPathNotFound:
      return "its directory is not there";
    case pc::kAccessDenied:
      return "access denied (the wall, its directory, its lock file, or another program holding the lock "
             "for more than 10 seconds)";
    case pc::kDiskReadError:
      return "read error";
    case pc::kDiskWriteError:
      return "write error (is the disk full?)";
    default:
      return "DOS error " + std::to_string(error);
  }
}
