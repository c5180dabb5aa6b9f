// A modem line's DCD, watched on a thread of its own: the kernel wakes the
// thread when the carrier changes (TIOCMIWAIT), and the thread wakes the
// door's wait through a pipe, so a dropped carrier ends the call at once
// instead of at the door's next look at the line. A device that has no such
// call (a pty, some USB adapters) ends the thread at once; the door then
// sees DCD at its next look, as it always did. The thread holds every
// signal, owns what it uses (a copy of the tty's descriptor, the pipe's
// writing end) and is never waited for: the process's end ends it.
#pragma once

namespace quipstack::pc {

class CarrierWatch {
 public:
  CarrierWatch() = default;
  ~CarrierWatch();
  CarrierWatch(const CarrierWatch&) = delete;
  CarrierWatch& operator=(const CarrierWatch&) = delete;

  // Starts watching the tty; false when no thread could be had.
  bool Start(int tty_fd);
  // Readable when DCD may have changed; -1 when nothing is watched.
  int WakeFd() const { return wake_fd_; }
  // Takes the wake-ups that have come, before DCD is read again.
  void Drain();

 private:
  int wake_fd_ = -1;
};

}  // namespace quipstack::pc
