/* A caller's line served by the least program that can: wait in poll()
 * with a one-second timeout, as a program keeping a clock would, and echo
 * every byte. Ends when the line hangs up. */
#include <poll.h>
#include <unistd.h>

int main(void) {
  char buf[256];
  for (;;) {
    struct pollfd fd = {0, POLLIN, 0};
    if (poll(&fd, 1, 1000) == 0) continue;
    const ssize_t n = read(0, buf, sizeof buf);
    if (n <= 0 || write(1, buf, (size_t)n) != n) return 0;
  }
}
