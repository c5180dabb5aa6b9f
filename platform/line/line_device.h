// The handles of a caller's line on the machine the door is built for: a
// POSIX machine's descriptors (posix/line_device.h) or Windows' handles
// (windows/line_device.h). Only that machine's files of this room look
// inside; the driver passes the line to the functions of line_io.h.
#pragma once

#if defined(_WIN32)
#include "platform/line/windows/line_device.h"
#else
#include "platform/line/posix/line_device.h"
#endif
