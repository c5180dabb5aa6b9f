/*
 * The name is glibc's own string, not the caller's to free.
 */
#include "platform/files/program_name.h"

#include <cerrno>

namespace quipstack::pc {

const char* ProgramName() { return program_invocation_short_name; }

}  // namespace quipstack::pc
