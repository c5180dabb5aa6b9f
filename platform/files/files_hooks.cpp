#include "platform/files/files_hooks.h"

namespace quipstack::pc {

void (*ReplaceFileMidwayHook)() = nullptr;

}  // namespace quipstack::pc
