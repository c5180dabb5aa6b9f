/*
 * Defines the hang-up flag, clear at start, that HangupSignalled reads.
 */
#include "platform/line/line_signals.h"

namespace quipstack::pc {

std::atomic<int> g_line_hangup{0};

}  // namespace quipstack::pc
