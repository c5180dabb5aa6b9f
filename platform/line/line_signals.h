// The BBS ending the call from outside (SIGHUP or SIGTERM on a POSIX
// machine, a console's close or break event on Windows) ends it as a lost
// carrier does: the handler only sets a flag, which the driver's status call
// and waits read, and which the machine shows the library as the BIOS's
// break flag (pc.h). How each machine installs its handler and makes its
// waits end on it is in posix/ and windows/.
#pragma once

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

}  // namespace quipstack::pc
