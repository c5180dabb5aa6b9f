// "platform/line_signals.h" was installed with 1.1 only because platform/pc.h needed it:
// it held the real PC's own records for the calls of every byte, which are
// the PC's business and no door's. Deprecated and empty but for the seam: a
// door includes <quipstack/door.h>.
#pragma once

#include <quipstack/platform/pc.h>
#include <quipstack/platform/global_pc_name.h>
