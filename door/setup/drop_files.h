// Readers of the BBS drop files: DOOR.SYS, DORINFOn.DEF, CALLINFO.BBS, the
// WWIV-style chain file and DOOR32.SYS.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "door/setup/bounded_text.h"

void ReadDoorSys();
// DOOR.SYS under another name or in another directory.
void ReadDoorSys(const std::string& path);
void ReadDoor32Sys(const std::string& path);
// The drop file a path names: a DOOR32.SYS by its name (in any case), or a
// directory holding one (else its DOOR.SYS); any other file reads as
// DOOR.SYS.
void ReadDropFileAt(const std::string& path);
void ReadDorinfo(const Text& file_name);
void ReadCallinfo();
void ReadChainFile(const Text& file_name);

