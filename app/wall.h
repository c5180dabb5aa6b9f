// The one-liners: "quipstak.dat", oldest first, and how they are shown.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "door/setup/bounded_text.h"

inline constexpr const char* kDataFileName = "quipstak.dat";

// The lines as read, counted from 1 (entry 0 unused); grows past 50 when the
// file or LineCount asks for it.
extern std::vector<BoundedText<80>> LineTable;
extern int16_t LineIndex;

// Column (from 0) at which a text of n characters (0..80) is centred.
uint8_t CentringColumn(size_t n);
// The colour number of a pipe code's (at most) two characters.
uint8_t PipeColourNumber(std::string_view code);

void ShowWall();
void ShowPlainLine(const BoundedText<80>& text);
void ShowPipeLine(const BoundedText<80>& text);
void SaveLines(const Text& new_line);
