// FOSSIL_TERMINAL=auto: the caller's terminal is asked, before the door
// writes anything, whether it is a UTF-8 terminal and how big it is.
//
//   ESC[6n  U+2500 (three bytes of UTF-8)  ESC[6n    where is the cursor,
//                                                    before and after
//   ESC[999;999H ESC[6n                              the far corner: the size
//   ESC[<row>;<col>H ESC[K                           back, and erase the glyph
//
// A cursor that moved by one column is a UTF-8 terminal, by three a
// terminal that showed the bytes one by one (code page 437); no answer in
// time is a BBS terminal too. The driver does the waiting; this file is the
// exchange's bytes and the parser of the replies, which picks them out from
// keys the caller types meanwhile.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/terminal/escape_parser.h"
#include "platform/terminal/terminal_translator.h"

namespace quipstack::pc {

struct CursorReport {
  int row;  // 1-based, as the terminal says it
  int col;
  bool operator==(const CursorReport&) const = default;
};

// Picks cursor position reports (ESC [ row ; col R) out of what the caller
// sends; every other byte is kept, in order, as the caller's keys.
class CursorReportParser {
 public:
  void Take(uint8_t b, std::string& keys);
  // What is held of a sequence that may still become a report goes to keys.
  void Flush(std::string& keys);
  const std::vector<CursorReport>& Reports() const { return reports_; }

 private:
  struct Step;
  static const EscapeParser::Callbacks kCallbacks;
  static void Key(void* step, uint8_t b);
  static void Inside(void* step, uint8_t b);
  static void Escape(void* step, uint8_t final_byte);
  static void Control(void* step, const ControlSequence& sequence);
  void GiveUp(std::string& keys);

  EscapeParser parser_;
  std::string held_;  // ESC, '[' and the parameters so far
  bool given_up_ = false;  // the sequence under way is no report: its bytes are keys
  std::vector<CursorReport> reports_;
};

// The first bytes of the probe: two position requests around one glyph.
std::string ProbeQuestion();
// The question for the size, once the terminal has answered the first.
std::string SizeQuestion();
// Puts the cursor back where the first report found it and erases what the
// glyph drew; without a report, erases the row from its start.
std::string ProbeCleanup(const std::vector<CursorReport>& reports);

struct ProbeVerdict {
  TerminalKind kind;  // kBbs or kUtf8
  std::string why;    // for the log
};
// The decision from the first two reports (fewer: no answer).
ProbeVerdict DecideTerminal(const std::vector<CursorReport>& reports);

}  // namespace quipstack::pc
