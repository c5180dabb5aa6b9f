// The PC's own messages for the sysop: what the serial driver and the rest
// of the PC have to say outside the video buffer. Today they go to standard
// error, held back while the sysop's terminal holds the screen there.
#pragma once

#include <string>

namespace pc {

// Says one message (ending in a newline) on standard error, or keeps it for
// later while messages are held.
void LogMessage(const std::string& text);
// While the sysop's terminal holds the screen, messages wait; releasing
// prints them.
void HoldLogMessages(bool hold);

}  // namespace pc
