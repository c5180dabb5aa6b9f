// For the library's own tests, not installed: points inside ReplaceFile and
// OpenDoorFile where a test can kill or stop the process or change the
// files under it.
#pragma once

namespace quipstack::pc {

// When set, runs after ReplaceFile has written the first half of the
// temporary file and before the rest.
extern void (*ReplaceFileMidwayHook)();

// When set, runs after OpenDoorFile has looked at every part of the path
// and before it opens the file.
extern void (*DoorFileLookedHook)();

}  // namespace quipstack::pc
