#include "platform/line/carrier_watch.h"

namespace quipstack::pc {

// A COM port's DCD is read at each look at the line instead: nothing to
// watch on a thread.
CarrierWatch::~CarrierWatch() = default;

bool CarrierWatch::Start(int) { return false; }

void CarrierWatch::Drain() {}

}  // namespace quipstack::pc
