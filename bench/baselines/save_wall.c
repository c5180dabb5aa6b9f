/* What saving a wall cannot do without: read the file, write it to a
 * temporary beside it without its first line and with the new line at the
 * end, flush that to the disk, rename it over the old file and flush the
 * directory; then say so to the caller, as the door says goodbye.
 *   save_wall FILE LINE */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const int fd = open(argv[1], O_RDONLY);
  if (fd < 0) return 1;
  const off_t size = lseek(fd, 0, SEEK_END);
  const size_t line = strlen(argv[2]);
  char* bytes = malloc((size_t)size + line + 2);
  if (!bytes || pread(fd, bytes, (size_t)size, 0) != size) return 1;
  close(fd);
  const char* keep = memchr(bytes, '\n', (size_t)size);
  keep = keep ? keep + 1 : bytes + size;
  memcpy(bytes + size, argv[2], line);
  memcpy(bytes + size + line, "\r\n", 2);
  const size_t length = (size_t)(bytes + size + line + 2 - keep);
  char temp[4096];
  snprintf(temp, sizeof temp, "%s.tmp", argv[1]);
  const int out = open(temp, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (out < 0 || write(out, keep, length) != (ssize_t)length || fsync(out) != 0 || close(out) != 0) return 1;
  if (rename(temp, argv[1]) != 0) return 1;
  const int dir = open(".", O_RDONLY | O_DIRECTORY);
  if (dir < 0 || fsync(dir) != 0) return 1;
  close(dir);
  return write(1, "saved\r\n", 7) == 7 ? 0 : 1;
}
