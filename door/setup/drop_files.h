// Readers of the BBS drop files: DOOR.SYS, DORINFOn.DEF, CALLINFO.BBS, the
// WWIV-style chain file and DOOR32.SYS.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "door/setup/bounded_text.h"

namespace quipstack {

/// Reads DOOR.SYS from the current directory into the door's state, or shows
/// a notice and changes nothing.
void ReadDoorSys();
/// DOOR.SYS under another name or in another directory.
void ReadDoorSys(const std::string& path);
/// Reads the DOOR32.SYS at the path, or shows a notice and changes nothing.
void ReadDoor32Sys(const std::string& path);
/// The drop file a path names: a DOOR32.SYS by its name (in any case), or a
/// directory holding one (else its DOOR.SYS); any other file reads as
/// DOOR.SYS.
void ReadDropFileAt(const std::string& path);
/// Reads a DORINFOn.DEF by its name, or shows a notice and changes nothing.
void ReadDorinfo(const Text& file_name);
/// Reads CALLINFO.BBS from the current directory, or shows a notice and
/// changes nothing.
void ReadCallinfo();
/// Reads a WWIV chain file by its name, or shows a notice and changes
/// nothing.
void ReadChainFile(const Text& file_name);

/// The rows rule of the switch, the drop files and the caller's terminal:
/// the rows asked for, or the local text area's when that is fewer. A caller
/// who wants more rows than the whole local screen has first has the screen
/// asked to grow to them and the status row.
int16_t RowsWithinLocalScreen(int16_t rows);

}  // namespace quipstack

#include "door/global_names.h"
