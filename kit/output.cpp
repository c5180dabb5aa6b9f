#include "kit/output.h"

#include <algorithm>

#include "door/screen/screen_model.h"
#include "door/screen/terminal_output.h"

namespace quipstack::kit {

namespace {

constexpr uint8_t kShownForControl = '?';

// C0 and DEL; and 80h-9Fh too. On the PC those are code page 437 letters
// (Ç ü é ... ƒ), and a UTF-8 line gets them as such, but a "bbs" line sends
// the bytes as they are, and a terminal there that takes them as C1
// controls acts on them: 9Bh is an 8-bit CSI. The kit cannot tell the line,
// so text from outside shows none of them.
bool IsControl(uint8_t b) { return b < 32 || b == 127 || (b >= 0x80 && b <= 0x9F); }

void WriteShownAsText(std::string_view text) {
  for (const char c : text) {
    const auto b = static_cast<uint8_t>(c);
    PutChar(IsControl(b) ? kShownForControl : b);
  }
}

// The format's own text acts: "\n" is a new line, the other controls act as
// PutChar has them act.
void WriteActing(std::string_view text) {
  for (const char c : text) {
    if (c == '\n') {
      NewLine();
    } else {
      PutChar(static_cast<uint8_t>(c));
    }
  }
}

class CallerSink : public FormatSink {
 public:
  // True for a door's own format, false for text from elsewhere, whose controls must not act.
  explicit CallerSink(bool literal_acts) : literal_acts_(literal_acts) {}
  void Literal(std::string_view text) override {
    if (literal_acts_) {
      WriteActing(text);
    } else {
      WriteShownAsText(text);
    }
  }
  void Argument(std::string_view text) override { WriteShownAsText(text); }
  void Colour(uint8_t attr) override { SetColour(attr); }

 private:
  bool literal_acts_;
};

}  // namespace

void PrintArgs(std::string_view format, const FormatArg* args, size_t count) {
  CallerSink sink(true);
  FormatInto(sink, format, args, count);
}

void WriteSafe(std::string_view text) { WriteShownAsText(text); }

void WriteWithCodes(std::string_view text) {
  CallerSink sink(false);
  ScanCodes(sink, text);
}

std::string Fit(std::string_view text, size_t width, Align align) {
  if (text.size() >= width) return std::string(text.substr(0, width));
  const size_t gap = width - text.size();
  // An odd gap leaves the extra blank on the right: 5 characters centred in 10 get 2 before and 3
  // after.
  const size_t before = align == Align::kRight ? gap : align == Align::kCentre ? gap / 2 : 0;
  return std::string(before, ' ') + std::string(text) + std::string(gap - before, ' ');
}

void WriteColumns(std::initializer_list<std::string_view> cells, std::initializer_list<size_t> widths,
                  std::initializer_list<Align> aligns) {
  const size_t n = std::min(cells.size(), widths.size());
  std::string row;
  for (size_t i = 0; i < n; ++i) {
    if (i > 0) row += ' ';
    const Align align = i < aligns.size() ? *(aligns.begin() + i) : Align::kLeft;
    row += Fit(*(cells.begin() + i), *(widths.begin() + i), align);
  }
  // Trailing blanks would only take the cursor on; the row ends where it ends.
  while (!row.empty() && row.back() == ' ') row.pop_back();
  // Each control character becomes exactly one '?', so the widths Fit gave still hold.
  WriteShownAsText(row);
  NewLine();
}

}  // namespace quipstack::kit
