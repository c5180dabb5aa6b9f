// Placeholder until the drop-file readers land.
#include "door/setup/drop_files.h"
void ReadDoorSys() {}
void ReadDorinfo(const Text&) {}
void ReadCallinfo() {}
void ReadChainFile(const Text&) {}
