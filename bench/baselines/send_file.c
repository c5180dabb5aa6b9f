/* Sends a file's bytes to standard output and waits for the caller's key:
 * what opening a wall costs when nothing but its bytes has to move.
 *   send_file FILE */
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const int fd = open(argv[1], O_RDONLY);
  if (fd < 0) return 1;
  const off_t size = lseek(fd, 0, SEEK_END);
  char* bytes = malloc((size_t)size);
  if (!bytes || pread(fd, bytes, (size_t)size, 0) != size) return 1;
  for (off_t done = 0; done < size;) {
    const ssize_t n = write(1, bytes + done, (size_t)(size - done));
    if (n <= 0) return 1;
    done += n;
  }
  char key;
  return read(0, &key, 1) == 1 ? 0 : 1;
}
