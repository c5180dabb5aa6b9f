// SIGHUP and SIGTERM from the BBS end the call as a lost carrier does: the
// handler only sets a flag, which the driver's status call and waits read,
// and a loop over a file's bytes for the caller ends early on it.
#pragma once

#include <poll.h>

#include <atomic>

namespace quipstack::pc {

void InstallLineSignalHandlers();

// Set by the handler; read through HangupSignalled, by the door's thread and
// the line's writer thread alike, so it is an atomic (lock-free, as a signal
// handler needs) rather than a volatile that only one thread may read.
extern std::atomic<int> g_line_hangup;
static_assert(std::atomic<int>::is_always_lock_free);

// Asked for every byte the door sends: a relaxed load is a plain read, and
// nothing else is published through the flag.
inline bool HangupSignalled() { return g_line_hangup.load(std::memory_order_relaxed) != 0; }

// poll() that a hang-up signal always ends: the handler also makes a pipe
// readable that every such wait includes, so a signal that comes after the
// flag was looked at and before the wait began still ends it (and no signal
// mask changes around each wait). 0 at once when the flag is already set,
// and when the signal ended the wait without interrupting it; timeout_ms -1
// waits without end. errno is the wait's own.
int PollUnlessHungUp(pollfd* fds, unsigned long count, int timeout_ms);

}  // namespace quipstack::pc
