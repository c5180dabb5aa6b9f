#include "platform/sysop/monitor_client.h"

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

}  // namespace quipstack::pc::monitor
