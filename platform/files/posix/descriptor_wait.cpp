/*
 * Waits on one descriptor with poll, or counts the bytes it has ready to read; neither function
 * takes any data off it.
 */
#include "platform/files/descriptor_wait.h"

#include <poll.h>
#include <sys/ioctl.h>

namespace quipstack::pc {

DescriptorState WaitForDescriptor(int fd, DescriptorWant want, int timeout_ms) {
  const short events = want == DescriptorWant::kRead    ? POLLIN
                       : want == DescriptorWant::kWrite ? POLLOUT
                                                        : static_cast<short>(POLLIN | POLLOUT);
  pollfd p{fd, events, 0};
  const int n = poll(&p, 1, timeout_ms);
  if (n < 0) return DescriptorState::kInterrupted;
  // POLLHUP and POLLERR land in revents unasked, so a hang-up or an error counts as ready too.
  return n > 0 && p.revents ? DescriptorState::kReady : DescriptorState::kTimedOut;
}

unsigned long DescriptorBytesWaiting(int fd) {
  int waiting = 0;
  return ioctl(fd, FIONREAD, &waiting) == 0 && waiting > 0 ? static_cast<unsigned long>(waiting) : 0;
}

}  // namespace quipstack::pc
