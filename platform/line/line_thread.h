// The threads the line starts beside the door's own (the writer of full
// buffers, the carrier watch, a reader of a handle that cannot be read
// overlapped): each holds every signal, so that SIGHUP and SIGTERM still
// end the main thread's waits, and has a small stack.
#pragma once

#include <pthread.h>

namespace quipstack::pc {

// Starts run(arg) on such a thread, detached or not; false when none could
// be had.
bool StartLineThread(void* (*run)(void*), void* arg, bool detached, pthread_t& thread);

// Every signal held while it lives, on the thread that made it, and the
// mask put back after (a POSIX machine's, in posix/line_signals.cpp;
// Windows has no signals to hold, its console's events come on a thread of
// their own).
class SignalsHeld {
 public:
  SignalsHeld();
  ~SignalsHeld();
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  alignas(8) unsigned char before_[128];  // the mask before: a sigset_t
};

}  // namespace quipstack::pc
