// The wall file as the sysop's tools see it: read and checked, and changed
// only through the door's own rewrite under the wall's lock.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/wall_store.h"

// The most a caller can type, and so the most the sysop may put on the wall.
inline constexpr size_t kLongestNewLine = 77;
// The wall's file as the door finds it: the name given, in whatever case it
// has on the disk, and where a symbolic link to it leads.
std::string WallFilePath(std::string_view given);

// Why these bytes are not a wall that a door or a sysop wrote (a binary
// file); empty when they are one. A wall is text: no NUL, no control codes
// but tab, line ends and ESC, and nothing after an end-of-file Ctrl-Z but
// more of them.
std::string WhyNotAWall(std::string_view bytes);

struct WallRead {
  bool missing = false;  // no file there
  std::string error;     // why it could not be read or is no wall, or empty
  std::vector<OneLiner> lines;
};
// The wall's lines as the door reads them, without the lock: the door
// replaces the file whole, so a reader sees the old wall or the new one.
WallRead ReadWall(const std::string& path);

// A line the sysop typed (UTF-8, or code page 437 bytes), under a caller's
// rules: not empty, at most 77 characters, every one of them in code page
// 437 and none a control code.
std::optional<OneLiner> SysopLine(std::string_view typed, std::string& error);

enum class EditOutcome { kWrite, kKeep, kRefuse };
// A change to the lines of the wall as it is under the lock; kRefuse with a
// message in `message`.
using SysopEdit = std::function<EditOutcome(std::vector<OneLiner>& lines, std::string& message)>;
// Runs edit under the wall's lock on the lines the file holds now and, on
// kWrite, writes them back the door's way (temporary file, sync, rename,
// permissions and links kept). A missing wall is refused unless `create`
// (edit then starts from no lines); a file that is no wall, or a read-only
// one that edit would change, is refused before anything is written. False
// with the reason in `message` when nothing was written for a refusal or an
// error.
bool EditWall(const std::string& path, bool create, const SysopEdit& edit, std::string& message);

// What a DOS error number of the wall's code means to a sysop.
std::string DosErrorText(int error);
