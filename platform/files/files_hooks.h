// For the library's own tests, not installed: a point inside ReplaceFile
// where a test can kill or stop the process.
#pragma once

namespace quipstack::pc {

// When set, runs after ReplaceFile has written the first half of the
// temporary file and before the rest.
extern void (*ReplaceFileMidwayHook)();

}  // namespace quipstack::pc
