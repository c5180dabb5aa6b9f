// Placeholder until key input lands.
#include "door/input/key_input.h"
bool KeyWaiting() { return false; }
void TickTime() {}
uint8_t GetKey() { return 0; }
