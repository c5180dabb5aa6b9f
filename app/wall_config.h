// The wall's configuration record, "quipstak.cfg": its codec, and the
// file the door reads it from.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "door/setup/bounded_text.h"

inline constexpr size_t kWallConfigSize = 122;
inline constexpr const char* kConfigFileName = "quipstak.cfg";

struct WallConfig {
  BoundedText<50> Title;
  BoundedText<30> AskText;
  BoundedText<30> InputHeading;
  uint8_t PromptChar = '>';
  bool RandomColours = false;
  bool CentreHeader = false;
  bool PipeCodes = false;
  bool CentreLines = false;
  int16_t LineCount = 10;
  int16_t LineColour = 7;
};

// The program-wide instance.
extern WallConfig Config;

// The record from its 122 bytes: little-endian, length-prefixed texts (a
// length beyond a field's room is cut to it), any non-zero boolean true.
WallConfig DecodeWallConfig(const uint8_t* bytes);
// The 122 bytes of a record; unused room in the texts is zero.
std::string EncodeWallConfig(const WallConfig& config);

// Fills Config from "quipstak.cfg", or ends the program with its message
// (missing file, exit code 0) or run-time error 100 (short file).
void LoadConfig();
// Closes the configuration file that LoadConfig keeps open (for tests that
// start the wall more than once in one process).
void CloseConfigFile();
