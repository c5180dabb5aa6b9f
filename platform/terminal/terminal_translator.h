// The caller's terminal when it is an xterm-like UTF-8 terminal rather than
// a BBS one. On the way out, code page 437 characters become the UTF-8 of
// their glyphs and the terminal is made to behave as a BBS terminal does
// (a clear homes the cursor, a character in the last column takes the cursor
// to the next row at once); control bytes and escape sequences pass as they
// are. On the way in, UTF-8 becomes code page 437. Pure byte machines: no
// descriptors, no clock.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "platform/terminal/escape_parser.h"
#include "platform/terminal/utf8.h"

namespace quipstack::pc {

// What the caller's terminal is, as the driver's FOSSIL_TERMINAL setting
// names it: "bbs" (code page 437 and a BBS terminal's wrap), "utf8", or
// "auto" (ask the terminal, see terminal_probe.h).
enum class TerminalKind { kBbs, kUtf8, kAuto };
// The setting's value; an unknown value is bbs, with ok false.
TerminalKind ParseTerminalKind(const char* value, bool& ok);

// The door's bytes on their way to a UTF-8 terminal. A BBS terminal's own
// colours are light grey on black and its bright is a brighter colour; a
// UTF-8 terminal's are whatever its user chose (often black on white), and
// its bold need not be brighter. So the colours it would fall back on never
// show: the first byte goes out after light grey on black, a colour reset is
// followed by the light grey or black it means on a BBS terminal, and a
// bright foreground is also sent as the bright colour itself (dark grey,
// bright black, is no black on black).
class Utf8Output {
 public:
  // One byte the door sends; what the terminal needs is appended to out.
  void Put(uint8_t b, std::string& out);

 private:
  struct Step;
  static const EscapeParser::Callbacks kCallbacks;
  static void Text(void* step, uint8_t b);
  static void Inside(void* step, uint8_t b);
  static void Escape(void* step, uint8_t final_byte);
  static void Control(void* step, const ControlSequence& sequence);
  void Character(uint8_t b, std::string& out);
  void EndSequence(const ControlSequence& sequence, std::string& out);
  // After a colour sequence: the BBS terminal's colour in place of the
  // terminal's own where the sequence left that, and the bright colour
  // where it made the foreground bright.
  void KeepBbsColours(const ControlSequence& sequence, std::string& out);

  EscapeParser parser_;
  int col_ = 0;  // the terminal's cursor column, 0..79
  int saved_col_ = 0;
  bool pen_set_ = false;  // light grey on black has gone out
  // The terminal's colours as the door's sequences left them: ANSI colour
  // numbers 0..7, kOwn for the terminal's own, kOther for one the door
  // never sends (an indexed or RGB colour), left as it is.
  static constexpr int kOwn = -1, kOther = -2;
  int fg_ = 7, bg_ = 0;
  bool bright_ = false;
};

// The caller's UTF-8 on its way to the door: a character that code page 437
// holds (above ASCII) arrives as its byte, any other is dropped; malformed,
// overlong and cut-off sequences are dropped whole; ASCII, and so every
// escape sequence of the caller's keys, passes unchanged.
class Utf8Input {
 public:
  void Take(uint8_t b, std::deque<uint8_t>& input);

 private:
  Utf8Decoder decoder_;
};

}  // namespace quipstack::pc
