// The scripted PC's screen memory itself, for the library's own tests (a
// door's tests read the screen through ScriptedPC's ScreenRow, CharAt and
// AttrAt): ScriptedPC::video is the video buffer of the local screen.
#pragma once

#include "platform/scripted_pc.h"
#include "platform/sysop/video_buffer.h"

namespace quipstack::pc {

struct ScriptedPC::Screen : VideoBuffer {};

}  // namespace quipstack::pc
