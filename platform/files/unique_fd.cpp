/*
 * Turns close's result into a bool, leaving errno for the caller.
 */
#include "platform/files/unique_fd.h"

#include <unistd.h>

namespace quipstack::pc {

bool CloseDescriptor(int fd) { return close(fd) == 0; }

}  // namespace quipstack::pc
