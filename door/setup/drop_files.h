// Readers of the BBS drop files: DOOR.SYS, DORINFOn.DEF, CALLINFO.BBS and
// the WWIV-style chain file.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "door/setup/bounded_text.h"

void ReadDoorSys();
void ReadDorinfo(const Text& file_name);
void ReadCallinfo();
void ReadChainFile(const Text& file_name);

// A number as drop files and switches write it: leading spaces, an optional
// sign, decimal digits or '$' and hexadecimal digits, and nothing after.
// Nothing when the text is no such number or lies outside 32 bits.
std::optional<int32_t> ReadLongNumber(std::string_view text);
// The same number kept as its low 16 bits, as the fields take it.
std::optional<int16_t> ReadNumber(std::string_view text);
