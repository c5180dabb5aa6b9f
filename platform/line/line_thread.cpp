#include "platform/line/line_thread.h"

#include <cstddef>

namespace quipstack::pc {

namespace {

constexpr size_t kThreadStack = 64 * 1024;

}  // namespace

bool StartLineThread(void* (*run)(void*), void* arg, bool detached, pthread_t& thread) {
  // The thread inherits the mask it is started with.
  const SignalsHeld held;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kThreadStack);
  if (detached) pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  const bool started = pthread_create(&thread, &attr, run, arg) == 0;
  pthread_attr_destroy(&attr);
  return started;
}

}  // namespace quipstack::pc
