// Paints either screen again from the screen model.
#pragma once

namespace quipstack {

/// Paints the local screen again from the model, leaving the local cursor on
/// the caller's row and column.
void RedrawLocal();
/// Paints the caller's screen again from the model (Ctrl-R, and after a
/// chat).
void RedrawRemote();

}  // namespace quipstack

#include "door/global_names.h"
