// What the setup room reports to, and asks of, the rooms above it, without
// reaching up to them: the start-up fills these in (door/door_start.cpp).
#pragma once

#include <cstdint>

#include "door/setup/bounded_text.h"

namespace quipstack {

struct SetupSinks {
  /// A problem for the sysop's local screen only (a drop file that cannot
  /// be opened).
  void (*notice)(const Text& text) = nullptr;
  /// Asks a screen that can grow (a headless door's) for rows up to this
  /// status row; LocalRows says what it became.
  void (*grow_local_rows)(uint8_t status_row) = nullptr;
};

extern SetupSinks SetupReports;

}  // namespace quipstack

#include "door/global_names.h"
