// The waits of a POSIX machine that a hang-up signal always ends.
#pragma once

#include <poll.h>

#include "platform/line/line_signals.h"

namespace quipstack::pc {

// poll() that a hang-up signal always ends: the handler also makes a pipe
// readable that every such wait includes, so a signal that comes after the
// flag was looked at and before the wait began still ends it (and no signal
// mask changes around each wait). 0 at once when the flag is already set,
// and when the signal ended the wait without interrupting it; timeout_ms -1
// waits without end. errno is the wait's own.
int PollUnlessHungUp(pollfd* fds, unsigned long count, int timeout_ms);

}  // namespace quipstack::pc
