// The wall's configuration record, "quipstak.cfg", and the program's start
// and end.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "door/setup/bounded_text.h"

inline constexpr size_t kWallConfigSize = 122;
inline constexpr const char* kConfigFileName = "quipstak.cfg";
inline constexpr const char* kAuthorCredit = "the Quipstack developers";
inline constexpr const char* kProgramName = "Quipstack";
// The project's version, from the build (CMakeLists.txt).
#ifndef QS_VERSION
#define QS_VERSION "1.1"
#endif
inline constexpr const char* kProgramVersion = QS_VERSION;
inline constexpr const char* kDoorTitle = "OneLiners";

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
// Clears the screens, shows the exit credit and ends with exit code 0.
[[noreturn]] void EndWithCredit();
// The main sequence after the PC and InitDoor have started.
[[noreturn]] void RunWall();
