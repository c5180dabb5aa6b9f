// Arbitrary bytes from a telnet caller: the codec must keep its answers and
// its memory bounded by what the caller sent, however hostile, answer every
// request with well-formed commands, and refuse an option only once.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <string>

#include "platform/terminal/telnet_codec.h"

namespace pc = quipstack::pc;

namespace {

using pc::TelnetCodec;

bool Offered(uint8_t opt) {
  return opt == TelnetCodec::kOptBinary || opt == TelnetCodec::kOptEcho || opt == TelnetCodec::kOptSga ||
         opt == TelnetCodec::kOptNaws;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TelnetCodec codec;
  std::string offer;
  codec.Offer(offer);
  std::deque<uint8_t> input;
  std::string replies;
  for (size_t i = 0; i < size; ++i) {
    const size_t before = replies.size();
    codec.Receive(data[i], input, replies);
    // Only the byte that completes a request is answered, with one command.
    const size_t added = replies.size() - before;
    if (added != 0 && added != 3) std::abort();
  }
  // Never more data than was sent, never more answer than asked for.
  if (input.size() > size || replies.size() > size) std::abort();
  bool refused_do[256] = {};
  bool refused_will[256] = {};
  for (size_t i = 0; i < replies.size(); i += 3) {
    const auto iac = static_cast<uint8_t>(replies[i]);
    const auto verb = static_cast<uint8_t>(replies[i + 1]);
    const auto opt = static_cast<uint8_t>(replies[i + 2]);
    if (iac != TelnetCodec::kIac || verb < TelnetCodec::kWill) std::abort();
    if (Offered(opt)) continue;
    // An option the door does not have is refused once, however often asked.
    if (verb == TelnetCodec::kWill || verb == TelnetCodec::kDo) std::abort();
    bool& seen = verb == TelnetCodec::kWont ? refused_do[opt] : refused_will[opt];
    if (seen) std::abort();
    seen = true;
  }
  return 0;
}
