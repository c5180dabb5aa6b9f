// SIGHUP and SIGTERM from the BBS end the call as a lost carrier does: the
// handler only sets a flag, which the driver's status call and waits read,
// and a loop over a file's bytes for the caller ends early on it.
#pragma once

#include <poll.h>

#include <csignal>

namespace pc {

void InstallLineSignalHandlers();

// Set by the handler; read through HangupSignalled.
extern volatile std::sig_atomic_t g_line_hangup;

// Asked for every byte the door sends, so it is a plain read of the flag.
inline bool HangupSignalled() { return g_line_hangup != 0; }

// poll() that a hang-up signal always ends: the handler also makes a pipe
// readable that every such wait includes, so a signal that comes after the
// flag was looked at and before the wait began still ends it (and no signal
// mask changes around each wait). 0 at once when the flag is already set,
// and when the signal ended the wait without interrupting it; timeout_ms -1
// waits without end. errno is the wait's own.
int PollUnlessHungUp(pollfd* fds, unsigned long count, int timeout_ms);

}  // namespace pc
