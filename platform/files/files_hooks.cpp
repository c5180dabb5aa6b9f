/*
 * Holds the two hook pointers, null until a test sets them.
 */
#include "platform/files/files_hooks.h"

namespace quipstack::pc {

void (*ReplaceFileMidwayHook)() = nullptr;
void (*DoorFileLookedHook)() = nullptr;

}  // namespace quipstack::pc
