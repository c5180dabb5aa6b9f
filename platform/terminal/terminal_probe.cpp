#include "platform/terminal/terminal_probe.h"

namespace pc {

namespace {

constexpr uint8_t kEsc = 27;
// U+2500, a box line: one column on a UTF-8 terminal, three glyphs on a
// code page 437 one.
constexpr char kGlyph[] = "\xE2\x94\x80";
constexpr int kGlyphBytes = 3;
// Longer than any "row;col" a terminal sends.
constexpr size_t kLongestReport = 2 + 4 + 1 + 4;

// "row;col" with both numbers 1..9999.
std::optional<CursorReport> ParseReport(const std::string& params) {
  int numbers[2] = {0, 0};
  int field = 0;
  int digits = 0;
  for (char c : params) {
    if (c == ';') {
      if (field == 1 || digits == 0) return std::nullopt;
      field = 1;
      digits = 0;
    } else if (c >= '0' && c <= '9') {
      if (++digits > 4) return std::nullopt;
      numbers[field] = numbers[field] * 10 + (c - '0');
    } else {
      return std::nullopt;
    }
  }
  if (field != 1 || digits == 0 || numbers[0] == 0 || numbers[1] == 0) return std::nullopt;
  return CursorReport{numbers[0], numbers[1]};
}

}  // namespace

void CursorReportParser::GiveUp(std::string& keys) {
  keys += held_;
  held_.clear();
  state_ = State::kKeys;
}

void CursorReportParser::Flush(std::string& keys) { GiveUp(keys); }

void CursorReportParser::Take(uint8_t b, std::string& keys) {
  const char c = static_cast<char>(b);
  switch (state_) {
    case State::kKeys:
      break;
    case State::kEscape:
      if (b == '[') {
        held_ += c;
        state_ = State::kCsi;
        return;
      }
      GiveUp(keys);
      break;
    case State::kCsi:
      if (b == 'R') {
        if (const auto report = ParseReport(held_.substr(2))) {
          reports_.push_back(*report);
          held_.clear();
          state_ = State::kKeys;
          return;
        }
        held_ += c;
        GiveUp(keys);
        return;
      }
      if (((b >= '0' && b <= '9') || b == ';') && held_.size() < kLongestReport) {
        held_ += c;
        return;
      }
      GiveUp(keys);  // a key's sequence (an arrow, a function key)
      break;
  }
  // Not part of a report so far: a new one may begin here.
  if (b == kEsc) {
    held_ = c;
    state_ = State::kEscape;
  } else {
    keys += c;
  }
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

}  // namespace pc
