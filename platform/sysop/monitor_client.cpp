/*
 * Queues hello and key messages in one outgoing buffer, tries to flush them at once, and hands
 * back the door's messages as the reader cuts them from the stream. A message that would overflow
 * the queue is refused whole, so a cut-off message never upsets the framing. Messages already
 * received come out before the end of the connection is reported.
 */
#include "platform/sysop/monitor_client.h"

#include "platform/clock/monotonic_clock.h"

namespace quipstack::pc::monitor {

namespace {

// Keys for a door that does not read them: past this they are dropped.
constexpr size_t kOutLimit = 4096;

}  // namespace

bool Client::Send(Type type, std::string_view payload) {
  if (ended_) return false;
  if (out_.size() + kHeaderSize + payload.size() > kOutLimit) return false;
  Append(out_, type, payload);
  return Flush();
}

bool Client::Hello(Mode mode) {
  const char payload[2] = {static_cast<char>(kVersion), static_cast<char>(mode)};
  return Send(Type::kHello, std::string_view(payload, 2));
}

bool Client::SendKey(uint16_t key) {
  const char payload[2] = {static_cast<char>(key & 0xFF), static_cast<char>(key >> 8)};
  return Send(Type::kKey, std::string_view(payload, 2));
}

std::optional<Message> Client::Next(int timeout_ms) {
  const int64_t deadline = MonotonicNs() + static_cast<int64_t>(timeout_ms) * 1000000;
  bool read_once = false;
  for (;;) {
    if (auto m = reader_.Next()) return m;
    if (reader_.Broken()) ended_ = true;
    if (ended_ || !channel_.Valid()) return std::nullopt;
    if (timeout_ms == 0) {
      if (read_once || !ReadOnce()) return std::nullopt;
      read_once = true;
      continue;
    }
    int wait_ms = -1;
    if (timeout_ms > 0) {
      const int64_t left = deadline - MonotonicNs();
      if (left <= 0) return std::nullopt;
      // Rounded up: with 0.3 ms left it waits 1 ms, where rounding down would give 0 and spin
      // until the deadline.
      wait_ms = static_cast<int>((left + 999999) / 1000000);
    }
    if (WaitReadable(wait_ms)) ReadOnce();
  }
}

}  // namespace quipstack::pc::monitor
