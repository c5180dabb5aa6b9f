// The threads the line starts beside the door's own (the writer of full
// buffers, the carrier watch): each holds every signal, so that SIGHUP and
// SIGTERM still end the main thread's waits, and has a small stack.
#pragma once

#include <pthread.h>

namespace quipstack::pc {

// Starts run(arg) on such a thread, detached or not; false when none could
// be had.
bool StartLineThread(void* (*run)(void*), void* arg, bool detached, pthread_t& thread);

}  // namespace quipstack::pc
