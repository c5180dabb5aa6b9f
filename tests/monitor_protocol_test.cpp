// The door's side of the consoles' protocol as byte tables: what a console's
// bytes make the door do, whole and split at every position.
#include "platform/sysop/monitor_protocol.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pc = quipstack::pc;

namespace {

using pc::monitor::Peer;
using pc::monitor::Type;

// A message is a header of four bytes and then the payload: the type, a reserved zero, and the
// payload's length with its low byte first. The braces build the string byte by byte, so the zero
// does not cut it short.
std::string Msg(uint8_t type, std::string payload) {
  std::string out{static_cast<char>(type), '\0', static_cast<char>(payload.size() & 0xFF),
                  static_cast<char>(payload.size() >> 8)};
  return out + payload;
}
// Mode 1 takes part and mode 0 only watches; the table below uses version 1 as the one the door
// accepts.
std::string Hello(uint8_t version, uint8_t mode) { return Msg(0x01, {static_cast<char>(version), static_cast<char>(mode)}); }
// The low byte goes first, so 0x2E00 travels as 00 2E.
std::string Key(uint16_t key) { return Msg(0x02, {static_cast<char>(key & 0xFF), static_cast<char>(key >> 8)}); }

struct Outcome {
  std::vector<uint16_t> keys;
  bool greeted;
  bool broken;
  std::string reply;
};

// One Peer gets both pieces, so it must keep an unfinished message until the rest arrives.
Outcome FeedPeer(const std::string& bytes, size_t split) {
  Peer peer;
  Outcome o{};
  peer.Feed(std::string_view(bytes).substr(0, split), o.keys, o.reply);
  peer.Feed(std::string_view(bytes).substr(split), o.keys, o.reply);
  o.greeted = peer.Greeted();
  o.broken = peer.Broken();
  return o;
}

TEST(ConsoleProtocolTest, TheDoorTakesKeysOnlyFromAGreetedConsoleThatTakesPart) {
  // The door's answer carries its own version. It goes out even to a hello that is then refused,
  // so that console can see which version the door speaks.
  const std::string welcome = Msg(0x40, "\x01");
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<uint16_t> keys;
    bool greeted, broken;
    std::string reply;
  };
  // A message that breaks the rules sets broken, but one that is merely cut off just waits. The
  // length 0xFFFF is refused from the header alone, without waiting for that many bytes. Literals
  // with a zero inside give their length, or the string would end there.
  const std::vector<Case> cases = {
      {"hello, then Alt-C and Esc", Hello(1, 1) + Key(0x2E00) + Key(0x011B), {0x2E00, 0x011B}, true, false, welcome},
      {"a watcher's hello", Hello(1, 0), {}, true, false, welcome},
      {"a watcher that sends a key", Hello(1, 0) + Key(0x2E00), {}, true, true, welcome},
      {"a key before the hello", Key(0x2E00) + Hello(1, 1), {}, false, true, ""},
      {"another version", Hello(2, 1) + Key(0x2E00), {}, false, true, welcome},
      {"an unknown mode", Hello(1, 7), {}, false, true, welcome},
      {"a second hello", Hello(1, 1) + Hello(1, 1), {}, true, true, welcome},
      {"a door's message from a console", Hello(1, 1) + Msg(0x42, "xxxx"), {}, true, true, welcome},
      {"a key of the wrong length", Hello(1, 1) + Msg(0x02, "abc"), {}, true, true, welcome},
      {"an unknown type", Hello(1, 1) + Msg(0x3F, ""), {}, true, true, welcome},
      {"a reserved byte set", Hello(1, 1) + std::string("\x02\x01\x02\x00" "ab", 6), {}, true, true, welcome},
      {"a huge length", std::string("\x01\x00\xFF\xFF", 4), {}, false, true, ""},
      {"garbage", "GET / HTTP/1.0\r\n\r\n", {}, false, true, ""},
      {"cut off in a key", Hello(1, 1) + Key(0x2E00).substr(0, 3), {}, true, false, welcome},
  };
  for (const Case& c : cases) {
    // Both ends are included, so an empty first or second piece is tried too.
    for (size_t split = 0; split <= c.bytes.size(); ++split) {
      SCOPED_TRACE(std::string(c.what) + ", split at " + std::to_string(split));
      const Outcome o = FeedPeer(c.bytes, split);
      EXPECT_EQ(o.keys, c.keys);
      EXPECT_EQ(o.greeted, c.greeted);
      EXPECT_EQ(o.broken, c.broken);
      EXPECT_EQ(o.reply, c.reply);
    }
  }
}

TEST(ConsoleProtocolTest, AFrameReadsBackAsSentAndABadOneNotAtAll) {
  pc::monitor::Frame f;
  f.rows = 25;
  f.columns = 80;
  f.cursor_row = 24;
  f.cursor_col = 79;
  // Each cell is two bytes, the character and then its attribute, so the frame holds 4000 bytes.
  for (int i = 0; i < 25 * 80; ++i) f.cells += {static_cast<char>(i), static_cast<char>(i >> 3)};
  const std::string payload = pc::monitor::EncodeFrame(f);
  const auto back = pc::monitor::DecodeFrame(payload);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->cells, f.cells);
  EXPECT_EQ(back->cursor_row, 24);
  EXPECT_EQ(back->cursor_col, 79);
  EXPECT_FALSE(pc::monitor::DecodeFrame(payload.substr(0, payload.size() - 1))) << "cut short";
  // The bytes are rows, columns and cursor: 0 rows by 0x50, or 80, columns. The next line has
  // 0x3E, or 62, rows, one more than the tallest screen allowed.
  EXPECT_FALSE(pc::monitor::DecodeFrame(std::string("\x00\x50\x00\x00", 4))) << "no rows";
  EXPECT_FALSE(pc::monitor::DecodeFrame(std::string("\x3E\x50\x00\x00", 4))) << "62 rows";
  // A caller's 60 rows and the status bar: the tallest screen a door shows.
  pc::monitor::Frame tall;
  tall.rows = 61;
  tall.columns = 132;
  // This makes 16104 bytes of cells, so the reader's limit on a message's length must leave room
  // for them.
  tall.cells.assign(61 * 132 * 2, 'x');
  pc::monitor::Reader reader(false);
  std::string wire;
  pc::monitor::Append(wire, pc::monitor::Type::kScreen, pc::monitor::EncodeFrame(tall));
  reader.Feed(wire);
  const auto message = reader.Next();
  ASSERT_TRUE(message) << "the reader took the tallest screen as broken";
  const auto tall_back = pc::monitor::DecodeFrame(message->payload);
  ASSERT_TRUE(tall_back);
  EXPECT_EQ(tall_back->rows, 61);

  // The line end inside the caller's name comes back as a space, and a field that was not sent
  // reads as empty.
  const std::string info = pc::monitor::EncodeInfo({{"caller", "Ann\nLee"}, {"left", "59:59 left"}});
  EXPECT_EQ(pc::monitor::InfoField(info, "caller"), "Ann Lee") << "a line end cannot forge a field";
  EXPECT_EQ(pc::monitor::InfoField(info, "left"), "59:59 left");
  EXPECT_EQ(pc::monitor::InfoField(info, "node"), "");
}

}  // namespace
