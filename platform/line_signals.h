// SIGHUP and SIGTERM from the BBS end the call as a lost carrier does: the
// handler only sets a flag, which the driver's status call and waits read,
// and a loop over a file's bytes for the caller ends early on it.
#pragma once

#include <csignal>

namespace pc {

void InstallLineSignalHandlers();

// Set by the handler; read through HangupSignalled.
extern volatile std::sig_atomic_t g_line_hangup;

// Asked for every byte the door sends, so it is a plain read of the flag.
inline bool HangupSignalled() { return g_line_hangup != 0; }

}  // namespace pc
