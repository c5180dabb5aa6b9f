// Readers of the BBS drop files: DOOR.SYS, DORINFOn.DEF, CALLINFO.BBS and
// the WWIV-style chain file.
#pragma once

#include "door/setup/bounded_text.h"

void ReadDoorSys();
void ReadDorinfo(const Text& file_name);
void ReadCallinfo();
void ReadChainFile(const Text& file_name);
