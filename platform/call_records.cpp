/*
 * Packs a call's facts into registers and one byte record, and unpacks them again. The texts carry
 * no tags, only lengths, so the encoder and the decoder must keep the same order.
 */
#include "platform/call_records.h"

#include <algorithm>

namespace quipstack::pc {

namespace {

constexpr size_t kMostRecord = 0xFFFF;  // DX holds its length

void PutText(std::string& buffer, std::string_view text) {
  // The text's own two length bytes are counted first; a text too long for the rest is cut, not
  // refused.
  const size_t room = kMostRecord - std::min(kMostRecord, buffer.size() + 2);
  const size_t n = std::min(text.size(), room);
  buffer += static_cast<char>(n & 0xFF);
  buffer += static_cast<char>(n >> 8);
  buffer.append(text.substr(0, n));
}

bool TakeText(std::string_view& rest, std::string& text) {
  if (rest.size() < 2) return false;
  // Each byte goes through uint8_t so that one of 0x80 or more is not widened as a negative: 2C 01
  // gives 300.
  const size_t n = static_cast<uint8_t>(rest[0]) | static_cast<size_t>(static_cast<uint8_t>(rest[1])) << 8;
  rest.remove_prefix(2);
  if (rest.size() < n) return false;
  text.assign(rest.substr(0, n));
  rest.remove_prefix(n);
  return true;
}

std::string_view RecordOf(const Registers& r) {
  if (!r.buffer) return {};
  return std::string_view(static_cast<const char*>(r.buffer), r.dx);
}

}  // namespace

void EncodeCallStart(const CallStart& start, Registers& r, std::string& buffer) {
  buffer.clear();
  PutText(buffer, start.caller);
  PutText(buffer, start.speed);
  PutText(buffer, start.drop_file);
  r.SetAH(kCallRecordService);
  r.SetAL(kCallStarted);
  r.bx = static_cast<uint16_t>(start.node);
  r.cx = static_cast<uint16_t>(start.time_limit_minutes);
  r.dx = static_cast<uint16_t>(buffer.size());
  // Set last, as appending to the buffer can move its bytes.
  r.buffer = buffer.data();
}

bool DecodeCallStart(const Registers& r, CallStart& start) {
  std::string_view rest = RecordOf(r);
  start.node = r.bx;
  start.time_limit_minutes = r.cx;
  // Bytes left over fail the record too; on false, start may already be partly filled.
  return TakeText(rest, start.caller) && TakeText(rest, start.speed) && TakeText(rest, start.drop_file) &&
         rest.empty();
}

std::string_view CallEndText(const Registers& r) { return RecordOf(r); }

}  // namespace quipstack::pc
