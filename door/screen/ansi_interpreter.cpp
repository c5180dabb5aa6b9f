// Placeholder until the ANSI interpreter lands.
#include "door/screen/ansi_interpreter.h"
void AnsiFeed(uint8_t) {}
void AnsiDispatch(uint8_t) {}
