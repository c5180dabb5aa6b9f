/* The least a door can do before its caller sees something: start and
 * write one byte to standard output. Built static and dynamic. */
#include <unistd.h>

int main(void) { return write(1, "x", 1) == 1 ? 0 : 1; }
