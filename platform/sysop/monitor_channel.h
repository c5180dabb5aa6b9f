// How a door and the sysop's consoles reach each other on the machine the
// door is built for: a POSIX machine's Unix-domain sockets
// (posix/monitor_channel.h) or Windows' named pipes
// (windows/monitor_channel.h), and who a user is there. The protocol, the
// list and the trust decisions above them are the same on both.
#pragma once

#if defined(_WIN32)
#include "platform/sysop/windows/monitor_channel.h"
#else
#include "platform/sysop/posix/monitor_channel.h"
#endif
