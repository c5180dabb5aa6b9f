// How the wall's lines are laid out on the 80-column screen: where each
// starts and which colours its pipe codes give it. The door draws this
// model, and the sysop's listing and the web export show it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/wall_config.h"
#include "app/wall_store.h"
#include "door/screen/pipe_codes.h"

inline constexpr int kWallColumns = 80;
// The colour a pipe-coded line starts in, before its first code.
inline constexpr uint8_t kPipeLineColour = 13;

// Column (from 0) at which a text of n characters (0..80) is centred.
uint8_t CentringColumn(size_t n);
// The width a pipe-coded line is centred by: codes followed by at least one
// more character do not count, a code at the very end does.
size_t PipeTextWidth(std::string_view text);
// A plain line as shown: pipe codes removed.
std::string WithoutPipeCodes(std::string_view text);

// A colour and what is written in it.
struct ShownRun {
  std::string text;  // code page 437 bytes
  uint8_t attr = 7;
};

// One line of the wall as the door draws it.
struct ShownLine {
  OneLiner text;  // as the file holds it
  int column = 0;  // where the first character goes
  std::vector<ShownRun> runs;
};

// A line laid out with this configuration, a run for each colour the door
// sets, centred with CentreLines. A plain line, without its codes, is one
// run in LineColour, or in `random_colour` with RandomColours, from column
// 1. A pipe-coded line starts in colour 13 from column 0 and acts on every
// code as PipeRunReader reads it: a run of its own, empty when another code
// or the line's end follows.
ShownLine LayOutPlainLine(const OneLiner& text, const WallConfig& config, uint8_t random_colour);
ShownLine LayOutPipeLine(const OneLiner& text, const WallConfig& config);
// The same into `shown`, reusing its room: the door lays out line after
// line of a big wall without asking for memory for each.
void LayOutPlainLine(const OneLiner& text, const WallConfig& config, uint8_t random_colour, ShownLine& shown);
void LayOutPipeLine(const OneLiner& text, const WallConfig& config, ShownLine& shown);
// The one of the two that PipeCodes asks for.
ShownLine LayOutLine(const OneLiner& text, const WallConfig& config, uint8_t random_colour);

// The same line as a screen shows it: no empty run, and no two runs of one
// colour side by side.
void MergeRuns(ShownLine& line);
