// Placeholder until the hot keys land.
#include "door/input/sysop_keys.h"
void SysopKey() {}
uint8_t ReadKey() { return 0; }
