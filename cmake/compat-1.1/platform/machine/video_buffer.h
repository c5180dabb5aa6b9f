// "platform/machine/video_buffer.h" as a door written for 1.1 includes it. Deprecated: the scripted
// PC keeps its screen memory to itself, and a door's tests read the local
// screen through pc::ScriptedPC's ScreenRow, ScreenRowTrimmed, CharAt and
// AttrAt (<quipstack/platform/scripted_pc.h>), or through the scripted call
// of <quipstack/kit/testing/scripted_call.h>.
#pragma once

#include <quipstack/platform/scripted_pc.h>
#include <quipstack/platform/global_pc_name.h>
