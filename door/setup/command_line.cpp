// Placeholder until the opening lands.
#include "door/setup/command_line.h"
#include "platform/pc.h"
void OpenDoor(const Text&) {}
void ParseCommandLine() {}
void ShowUsage() { pc::Halt(0); }
