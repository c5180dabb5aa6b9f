// The protocol between a door and the sysop's consoles (qsmon), over the
// door's Unix-domain socket. Small and versioned; everything about it is in
// this header.
//
// Every message is a 4-byte header and a payload:
//
//   byte 0     type
//   byte 1     0 (reserved)
//   bytes 2-3  payload length, little-endian
//
// Types 01h-3Fh go from a console to the door, 40h-7Fh from the door to a
// console. Each type has its exact length (or, for the door's messages, a
// bound); anything else is a broken peer, which is dropped.
//
// Console to door:
//   01h Hello   2 bytes: the protocol version, then the mode (0 watch, 1 take
//               part: keys are sent). Must come first, once.
//   02h Key     2 bytes: a BIOS key as INT 16h gives it, little-endian
//               (low byte the character, high byte the scan code). Only in
//               mode 1.
//
// Door to console:
//   40h Welcome 1 byte: the protocol version the door speaks. Sent after a
//               Hello of the same version; a console of another version is
//               told so and the connection ends.
//   41h Info    UTF-8 text, lines "name=value\n": node, caller, speed,
//               left (the time field of the status bar), activity. Sent
//               after the Welcome.
//   42h Screen  4 bytes rows, columns, cursor row, cursor column, then
//               rows x columns cells of 2 bytes (code page 437 character,
//               PC attribute), row by row: 1 to 61 rows (a caller's 60
//               and the status bar), 1 to 132 columns. The whole screen
//               every time: a console that falls behind loses nothing but
//               pictures.
//   43h Bell    no payload: the door rang the local bell.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quipstack::pc::monitor {

inline constexpr uint8_t kVersion = 1;
inline constexpr size_t kHeaderSize = 4;
// The largest screen a Screen message carries: a headless door's screen
// grows to a tall caller's 60 rows and its status bar.
inline constexpr int kMostScreenRows = 61;
inline constexpr int kMostScreenColumns = 132;

enum class Type : uint8_t {
  kHello = 0x01,
  kKey = 0x02,
  kWelcome = 0x40,
  kInfo = 0x41,
  kScreen = 0x42,
  kBell = 0x43,
};

enum class Mode : uint8_t { kWatch = 0, kTakePart = 1 };

// The largest payload of each type; 0 where a type has none. Client types
// have exactly this length.
size_t PayloadLimit(Type type);
bool ExactLength(Type type);
// Whether a byte names a type of this version, and which way it goes.
bool KnownType(uint8_t type);
bool FromConsole(Type type);

struct Message {
  Type type;
  std::string payload;
};

// Appends one message to a byte queue.
void Append(std::string& out, Type type, std::string_view payload);

// Cuts a byte stream into messages. It keeps at most one message's bytes; a
// header that no message of the expected direction may have makes it
// broken for good.
class Reader {
 public:
  explicit Reader(bool from_console) : from_console_(from_console) {}
  void Feed(std::string_view bytes);
  // The next whole message, if one has arrived; nothing once broken.
  std::optional<Message> Next();
  bool Broken() const { return broken_; }
  // Bytes received and not yet handed out as messages.
  size_t Pending() const { return pending_.size() - start_; }

 private:
  bool from_console_;
  bool broken_ = false;
  std::string pending_;
  size_t start_ = 0;  // where the next message begins: a flood of small ones is not copied down each time
};

// The door's side of one console: what its bytes ask for. No descriptors,
// no clock: the server feeds bytes in and reads back what to do.
class Peer {
 public:
  // Feeds bytes from the console. Keys it sent arrive in `keys`; replies
  // (the Welcome) in `reply`.
  void Feed(std::string_view bytes, std::vector<uint16_t>& keys, std::string& reply);
  bool Greeted() const { return greeted_; }
  bool Broken() const { return broken_ || reader_.Broken(); }
  bool TakesPart() const { return mode_ == Mode::kTakePart; }

 private:
  Reader reader_{true};
  bool greeted_ = false;
  bool broken_ = false;
  Mode mode_ = Mode::kWatch;
};

// The payload of a Screen message.
struct Frame {
  int rows = 0, columns = 0, cursor_row = 0, cursor_col = 0;
  std::string cells;  // rows x columns x (character, attribute)
};
std::string EncodeFrame(const Frame& frame);
std::optional<Frame> DecodeFrame(std::string_view payload);

// Info lines, name=value.
std::string EncodeInfo(const std::vector<std::pair<std::string, std::string>>& fields);
std::string InfoField(std::string_view payload, std::string_view name);

}  // namespace quipstack::pc::monitor
