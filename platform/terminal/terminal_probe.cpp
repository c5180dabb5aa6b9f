#include "platform/terminal/terminal_probe.h"

#include "platform/pc_codes.h"

namespace quipstack::pc {

namespace {

// U+2500, a box line: one column on a UTF-8 terminal, three glyphs on a
// code page 437 one.
constexpr char kGlyph[] = "\xE2\x94\x80";
constexpr int kGlyphBytes = 3;
// Longer than any "ESC [ row;col" a terminal sends.
constexpr size_t kLongestReport = 2 + 4 + 1 + 4;

}  // namespace

// What the parser's callbacks need of one byte.
struct CursorReportParser::Step {
  CursorReportParser& self;
  std::string& keys;
};

constexpr EscapeParser::Callbacks CursorReportParser::kCallbacks = {&Key, &Inside, &Escape, &Control};

void CursorReportParser::Take(uint8_t b, std::string& keys) {
  Step step{*this, keys};
  parser_.Put<kCallbacks>(b, &step);
}

void CursorReportParser::GiveUp(std::string& keys) {
  keys += held_;
  held_.clear();
}

void CursorReportParser::Flush(std::string& keys) {
  GiveUp(keys);
  given_up_ = false;
  parser_.Reset();
}

void CursorReportParser::Key(void* step, uint8_t b) { static_cast<Step*>(step)->keys.push_back(static_cast<char>(b)); }

void CursorReportParser::Inside(void* step, uint8_t b) {
  CursorReportParser& self = static_cast<Step*>(step)->self;
  std::string& keys = static_cast<Step*>(step)->keys;
  if (b == kEsc) {
    // A new sequence: what was held of one that never ended is keys.
    self.GiveUp(keys);
    self.given_up_ = false;
    self.held_.push_back(static_cast<char>(b));
  } else if (self.given_up_) {
    keys.push_back(static_cast<char>(b));
  } else if (self.held_.size() < kLongestReport) {
    self.held_.push_back(static_cast<char>(b));
  } else {
    // Too long for a report: a key's sequence, or noise.
    self.GiveUp(keys);
    self.given_up_ = true;
    keys.push_back(static_cast<char>(b));
  }
}

void CursorReportParser::Escape(void* step, uint8_t final_byte) {
  CursorReportParser& self = static_cast<Step*>(step)->self;
  std::string& keys = static_cast<Step*>(step)->keys;
  self.GiveUp(keys);
  keys.push_back(static_cast<char>(final_byte));
}

// "row;col" with both numbers 1..9999; any other sequence is a key's (an
// arrow, a function key).
void CursorReportParser::Control(void* step, const ControlSequence& sequence) {
  CursorReportParser& self = static_cast<Step*>(step)->self;
  std::string& keys = static_cast<Step*>(step)->keys;
  const bool report = !self.given_up_ && sequence.final_byte == 'R' && sequence.OnlyNumbers() &&
                      sequence.ParamCount() == 2 && sequence.Param(0) > 0 && sequence.Param(1) > 0;
  if (report) {
    self.reports_.push_back(CursorReport{sequence.Param(0), sequence.Param(1)});
    self.held_.clear();
  } else {
    self.GiveUp(keys);
    keys.push_back(static_cast<char>(sequence.final_byte));
  }
  self.given_up_ = false;
}

std::string ProbeQuestion() { return std::string("\x1b[6n") + kGlyph + "\x1b[6n"; }

std::string SizeQuestion() { return "\x1b[999;999H\x1b[6n"; }

std::string ProbeCleanup(const std::vector<CursorReport>& reports) {
  if (reports.empty()) return "\r\x1b[K";
  return "\x1b[" + std::to_string(reports[0].row) + ";" + std::to_string(reports[0].col) + "H\x1b[K";
}

ProbeVerdict DecideTerminal(const std::vector<CursorReport>& reports) {
  if (reports.size() < 2) return {TerminalKind::kBbs, "no answer to the position request"};
  const CursorReport& before = reports[0];
  const CursorReport& after = reports[1];
  const int moved = after.col - before.col;
  const std::string seen = "the cursor moved " + std::to_string(moved) + " column(s) for one character of " +
                           std::to_string(kGlyphBytes) + " bytes";
  if (after.row == before.row && moved == 1) return {TerminalKind::kUtf8, seen};
  return {TerminalKind::kBbs, seen};
}

}  // namespace quipstack::pc
