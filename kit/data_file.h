/// @file
/// A door's own data file that the doors of several nodes read and change:
/// every change is made under the lock file beside it and written through a
/// whole new file renamed over the old one, as the wall keeps its own, so a
/// reader never sees half a file and no node's change is lost.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace quipstack::kit {

/// A door's data file shared by the doors of every node: read whole, changed
/// whole under its lock.
class DataFile {
 public:
  /// The file by name, relative to the door's directory or absolute. A name
  /// that differs only in case from the file on the disk finds it; a symbolic
  /// link the sysop made (to share one file between nodes' directories) is
  /// followed, one planted by another user is not.
  explicit DataFile(std::string name);

  /// The lock file that guards it: the file's name and ".lck".
  std::string LockName() const;

  /// The whole file as it is now, "" when it is not there yet; nothing when
  /// it is there but cannot be read (errno says why).
  std::optional<std::string> Read() const;

  /// Under the lock: reads the file ("" when not there yet), hands the
  /// contents to change, and when change gives true writes what it left
  /// there as the whole new file. 0 on success (also when change gave false),
  /// else a DOS error number: 5 when the lock could not be had within
  /// timeout_ms or the file may not be written (or, for a file hard-linked
  /// into several directories, when its shared lock cannot be reached: the
  /// log says why), 2 or 3 for a path that is not
  /// there, 100 when the file could not be read (it is then left as it was),
  /// 101 when the new file could not be written (the old one stays).
  int Update(const std::function<bool(std::string& contents)>& change, int timeout_ms = 10000) const;

 private:
  std::string name_;
};

}  // namespace quipstack::kit
