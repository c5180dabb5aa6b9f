// The event a console's close or break event sets beside the hang-up flag,
// so that every wait of the door's on Windows ends on it.
#pragma once

namespace quipstack::pc {

// A manual-reset event (a HANDLE), set once the BBS ends the call.
void* HangupEvent();

}  // namespace quipstack::pc
