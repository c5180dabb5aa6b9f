/*
 * Turns messages into bytes and back for both ends of a monitor connection, with no input or
 * output of its own. Append writes a header and its payload; Reader collects fed bytes and judges
 * each header before it waits for the payload. Peer runs a Reader for the door and keeps the order
 * of a console's messages: one Hello first, then keys only if it takes part. The Frame and Info
 * helpers build and read the payloads themselves.
 */
#include "platform/sysop/monitor_protocol.h"

namespace quipstack::pc::monitor {

namespace {

// 4 + 61 * 132 * 2 = 16108 bytes, which fits the header's 16-bit length.
constexpr size_t kMaxScreen = 4 + kMostScreenRows * kMostScreenColumns * 2;
constexpr size_t kMaxInfo = 1024;

}  // namespace

size_t PayloadLimit(Type type) {
  switch (type) {
    case Type::kHello:
    case Type::kKey:
      return 2;
    case Type::kWelcome:
      return 1;
    case Type::kInfo:
      return kMaxInfo;
    case Type::kScreen:
      return kMaxScreen;
    case Type::kBell:
      return 0;
  }
  return 0;
}

bool ExactLength(Type type) { return type != Type::kInfo && type != Type::kScreen; }

bool KnownType(uint8_t type) {
  switch (static_cast<Type>(type)) {
    case Type::kHello:
    case Type::kKey:
    case Type::kWelcome:
    case Type::kInfo:
    case Type::kScreen:
    case Type::kBell:
      return true;
  }
  return false;
}

bool FromConsole(Type type) { return static_cast<uint8_t>(type) < 0x40; }

// The length has two bytes, low one first, so a payload may be at most 65535 bytes; 300 goes out
// as 2Ch 01h.
void Append(std::string& out, Type type, std::string_view payload) {
  out += static_cast<char>(type);
  out += '\0';
  out += static_cast<char>(payload.size() & 0xFF);
  out += static_cast<char>(payload.size() >> 8);
  out.append(payload);
}

void Reader::Feed(std::string_view bytes) {
  if (broken_) return;
  pending_.erase(0, start_);
  start_ = 0;
  pending_.append(bytes);
}

std::optional<Message> Reader::Next() {
  if (broken_ || Pending() < kHeaderSize) return std::nullopt;
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(pending_[start_ + i]); };
  const size_t length = byte(2) | static_cast<size_t>(byte(3)) << 8;
  const Type type = static_cast<Type>(byte(0));
  // Judged from the header alone, so a wrong length is refused before any of its payload is waited
  // for. A Key must say exactly 2, and a console's reader refuses it by its direction.
  const bool fits = KnownType(byte(0)) && byte(1) == 0 && FromConsole(type) == from_console_ &&
                    (ExactLength(type) ? length == PayloadLimit(type) : length <= PayloadLimit(type));
  if (!fits) {
    broken_ = true;
    pending_.clear();
    start_ = 0;
    return std::nullopt;
  }
  // start_ has not moved, so the next call reads the same header again once more bytes have come.
  if (Pending() < kHeaderSize + length) return std::nullopt;
  Message m{type, pending_.substr(start_ + kHeaderSize, length)};
  start_ += kHeaderSize + length;
  return m;
}

void Peer::Feed(std::string_view bytes, std::vector<uint16_t>& keys, std::string& reply) {
  if (Broken()) return;
  reader_.Feed(bytes);
  while (auto m = reader_.Next()) {
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(m->payload[i]); };
    if (m->type == Type::kHello) {
      // The reader lets a Hello or a Key through only with exactly 2 payload bytes, so byte(0) and
      // byte(1) exist. A second Hello ends the connection without another Welcome.
      if (greeted_ || byte(0) != kVersion || byte(1) > 1) {
        broken_ = true;  // a console of another version is told which one this is
        if (!greeted_) Append(reply, Type::kWelcome, std::string(1, static_cast<char>(kVersion)));
        return;
      }
      greeted_ = true;
      mode_ = static_cast<Mode>(byte(1));
      Append(reply, Type::kWelcome, std::string(1, static_cast<char>(kVersion)));
    } else if (m->type == Type::kKey && greeted_ && mode_ == Mode::kTakePart) {
      // Low byte first: 0Dh 1Ch becomes 1C0Dh, which is Enter.
      keys.push_back(static_cast<uint16_t>(byte(0) | byte(1) << 8));
    } else {
      broken_ = true;  // a key before the Hello, or from a console that only watches
      return;
    }
  }
}

std::string EncodeFrame(const Frame& f) {
  std::string out;
  out.reserve(4 + f.cells.size());
  for (int v : {f.rows, f.columns, f.cursor_row, f.cursor_col}) out += static_cast<char>(v);
  out += f.cells;
  return out;
}

std::optional<Frame> DecodeFrame(std::string_view p) {
  if (p.size() < 4) return std::nullopt;
  Frame f;
  f.rows = static_cast<uint8_t>(p[0]);
  f.columns = static_cast<uint8_t>(p[1]);
  f.cursor_row = static_cast<uint8_t>(p[2]);
  f.cursor_col = static_cast<uint8_t>(p[3]);
  if (f.rows < 1 || f.rows > kMostScreenRows || f.columns < 1 || f.columns > kMostScreenColumns) return std::nullopt;
  // An exact match, so the cells can be indexed by row and column: 25 rows of 80 must come as 4004
  // bytes.
  if (p.size() != 4 + static_cast<size_t>(f.rows * f.columns * 2)) return std::nullopt;
  f.cells = std::string(p.substr(4));
  return f;
}

std::string EncodeInfo(const std::vector<std::pair<std::string, std::string>>& fields) {
  std::string out;
  for (const auto& [name, value] : fields) {
    std::string v = value;
    // A newline ends a field, so one left in a value would begin a line that InfoField reads as a
    // field of its own.
    for (char& c : v) {
      if (c == '\n') c = ' ';
    }
    out += name + "=" + v + "\n";
  }
  // A longer payload would make the console's reader refuse the message and break for good.
  return out.substr(0, kMaxInfo);
}

std::string InfoField(std::string_view payload, std::string_view name) {
  size_t at = 0;
  while (at < payload.size()) {
    size_t end = payload.find('\n', at);
    if (end == std::string_view::npos) end = payload.size();
    const std::string_view line = payload.substr(at, end - at);
    if (line.size() > name.size() && line.substr(0, name.size()) == name && line[name.size()] == '=') {
      return std::string(line.substr(name.size() + 1));
    }
    at = end + 1;
  }
  return {};
}

}  // namespace quipstack::pc::monitor
