// Arbitrary bytes from a sysop's console, in arbitrary pieces: the door's
// side of the protocol must never crash, take keys it should not, or come
// back from a broken peer; and whatever a door sends, a console reads
// without harm.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/sysop/monitor_protocol.h"

namespace pc = quipstack::pc;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  // The first byte sets the size of the pieces the socket hands over.
  const size_t piece = 1 + data[0] % 16;
  pc::monitor::Peer peer;
  bool was_broken = false;
  for (size_t at = 0; at < bytes.size(); at += piece) {
    std::vector<uint16_t> keys;
    std::string reply;
    peer.Feed(bytes.substr(at, piece), keys, reply);
    if (was_broken && (!peer.Broken() || !keys.empty() || !reply.empty())) std::abort();
    if (!keys.empty() && !(peer.Greeted() && peer.TakesPart())) std::abort();
    if (!reply.empty() && reply.size() % 5 != 0) std::abort();  // only Welcomes
    was_broken = peer.Broken();
  }

  pc::monitor::Reader reader(false);
  reader.Feed(bytes);
  while (auto m = reader.Next()) {
    if (m->type == pc::monitor::Type::kScreen) {
      if (const auto f = pc::monitor::DecodeFrame(m->payload)) {
        if (f->cells.size() != static_cast<size_t>(f->rows * f->columns * 2)) std::abort();
      }
    }
    if (m->type == pc::monitor::Type::kInfo) (void)pc::monitor::InfoField(m->payload, "caller");
  }
  return 0;
}
