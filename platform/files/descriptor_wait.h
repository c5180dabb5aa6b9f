// Waiting for a descriptor that a library outside the PC owns (the hub's
// connection, say) to be ready, within a time, and how much it holds.
#pragma once

namespace quipstack::pc {

enum class DescriptorWant { kRead, kWrite, kReadOrWrite };
enum class DescriptorState { kTimedOut, kReady, kInterrupted };

// Waits at most timeout_ms for fd to be ready as wanted; kInterrupted when
// a signal (or an error) ended the wait.
DescriptorState WaitForDescriptor(int fd, DescriptorWant want, int timeout_ms);

// How many bytes a socket holds that were received and not yet read (0
// when it cannot tell): what the library will take at its next read.
unsigned long DescriptorBytesWaiting(int fd);

}  // namespace quipstack::pc
