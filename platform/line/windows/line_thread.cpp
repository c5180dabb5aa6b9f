#include "platform/line/line_thread.h"

#include <cstddef>

namespace quipstack::pc {

namespace {

constexpr size_t kThreadStack = 64 * 1024;

}  // namespace

// Windows has no signals to hold: the console's events come on a thread of
// their own.
bool StartLineThread(void* (*run)(void*), void* arg, bool detached, pthread_t& thread) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kThreadStack);
  if (detached) pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  const bool started = pthread_create(&thread, &attr, run, arg) == 0;
  pthread_attr_destroy(&attr);
  return started;
}

}  // namespace quipstack::pc
