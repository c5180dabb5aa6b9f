#include "platform/terminal/terminal_translator.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "platform/pc_codes.h"
#include "platform/terminal/cp437.h"

namespace quipstack::pc {

namespace {

constexpr uint8_t kBell = 7, kBackspace = 8, kTab = 9, kLineFeed = 10, kFormFeed = 12, kReturn = 13;

// What a BBS terminal does on a clear and a VT-style one leaves out.
constexpr char kClearAndHome[] = "\x1b[2J\x1b[H";
constexpr char kHome[] = "\x1b[H";
// A BBS terminal's colours: light grey on black.
constexpr char kBbsColours[] = "\x1b[0;37;40m";

}  // namespace

TerminalKind ParseTerminalKind(const char* value, bool& ok) {
  ok = true;
  if (value == nullptr || std::strcmp(value, "bbs") == 0 || *value == '\0') return TerminalKind::kBbs;
  if (std::strcmp(value, "utf8") == 0 || std::strcmp(value, "utf-8") == 0) return TerminalKind::kUtf8;
  if (std::strcmp(value, "auto") == 0) return TerminalKind::kAuto;
  ok = false;
  return TerminalKind::kBbs;
}

// ---- the way out ------------------------------------------------------------

// What the parser's callbacks need of one byte's translation.
struct Utf8Output::Step {
  Utf8Output& self;
  std::string& out;
};

constexpr EscapeParser::Callbacks Utf8Output::kCallbacks = {&Text, &Inside, &Escape, &Control};

void Utf8Output::Put(uint8_t b, std::string& out) {
  if (!pen_set_) {
    // Before anything is drawn or cleared.
    out += kBbsColours;
    pen_set_ = true;
  }
  Step step{*this, out};
  parser_.Put<kCallbacks>(b, &step);
}

void Utf8Output::Text(void* step, uint8_t b) {
  Utf8Output& self = static_cast<Step*>(step)->self;
  std::string& out = static_cast<Step*>(step)->out;
  switch (b) {
    case kBell:
    case kLineFeed:
      out.push_back(static_cast<char>(b));
      return;
    case kBackspace:
      out.push_back(static_cast<char>(b));
      self.col_ = std::max(self.col_ - 1, 0);
      return;
    case kTab:
      out.push_back(static_cast<char>(b));
      self.col_ = std::min<int>((self.col_ / 8 + 1) * 8, kLastCol);
      return;
    case kReturn:
      out.push_back(static_cast<char>(b));
      self.col_ = 0;
      return;
    case kFormFeed:
      // A VT-style terminal takes a form feed for a line feed.
      out.push_back(static_cast<char>(b));
      out += kClearAndHome;
      self.col_ = 0;
      return;
    default:
      self.Character(b, out);
      return;
  }
}

// Every byte of a sequence goes out as it is.
void Utf8Output::Inside(void* step, uint8_t b) { static_cast<Step*>(step)->out.push_back(static_cast<char>(b)); }

void Utf8Output::Escape(void* step, uint8_t final_byte) {
  static_cast<Step*>(step)->out.push_back(static_cast<char>(final_byte));
}

void Utf8Output::Control(void* step, const ControlSequence& sequence) {
  std::string& out = static_cast<Step*>(step)->out;
  out.push_back(static_cast<char>(sequence.final_byte));
  static_cast<Step*>(step)->self.EndSequence(sequence, out);
}

void Utf8Output::Character(uint8_t b, std::string& out) {
  AppendUtf8(out, Cp437Glyph(b));
  if (++col_ > kLastCol) {
    // A BBS terminal is on the next row now; a VT-style one waits for the
    // next character before it wraps.
    out += "\r\n";
    col_ = 0;
  }
}

void Utf8Output::EndSequence(const ControlSequence& sequence, std::string& out) {
  const int count = std::max(sequence.Param(0), 1);
  switch (sequence.final_byte) {
    case 'C': col_ = std::min<int>(col_ + count, kLastCol); break;
    case 'D': col_ = std::max(col_ - count, 0); break;
    case 'H':
    case 'f': col_ = std::clamp<int>(sequence.Param(1) - 1, 0, kLastCol); break;
    case 'J':
      // A BBS terminal clears all of the screen and homes the cursor,
      // whatever the parameter.
      out += sequence.params == "2" ? kHome : kClearAndHome;
      col_ = 0;
      break;
    case 'm': KeepBbsColours(sequence, out); break;
    case 's': saved_col_ = col_; break;
    case 'u': col_ = saved_col_; break;
    default: break;
  }
}

void Utf8Output::KeepBbsColours(const ControlSequence& sequence, std::string& out) {
  if (!sequence.OnlyNumbers()) return;  // not one the door makes: it passes as it is
  // Walks the fields as the terminal does.
  bool fg_changed = false;
  const int fields = sequence.ParamCount();
  for (int i = 0; i < fields; ++i) {
    const int n = std::max(sequence.Param(i), 0);  // an empty field is a reset
    if (n == 0) {
      fg_ = bg_ = kOwn;
      bright_ = false;
    } else if (n == 1 || n == 22) {
      bright_ = n == 1;
    } else if ((n >= 30 && n <= 37) || n == 39) {
      fg_ = n == 39 ? kOwn : n - 30;
    } else if ((n >= 40 && n <= 47) || n == 49) {
      bg_ = n == 49 ? kOwn : n - 40;
    } else if ((n >= 90 && n <= 97) || n == 38) {
      fg_ = kOther;
    } else if ((n >= 100 && n <= 107) || n == 48) {
      bg_ = kOther;
    }
    if (n == 38 || n == 48) {
      const int kind = sequence.Param(i + 1);
      i += kind == 5 ? 2 : kind == 2 ? 4 : 0;  // the colour's own fields
    }
    fg_changed |= n == 0 || n == 1 || (n >= 30 && n <= 39);
  }
  const bool own_fg = fg_ == kOwn, own_bg = bg_ == kOwn;
  if (own_fg) fg_ = 7;
  if (own_bg) bg_ = 0;
  std::string parts;
  if (fg_ >= 0 && (own_fg || (bright_ && fg_changed))) {
    parts += bright_ ? '9' : '3';
    parts += static_cast<char>('0' + fg_);
  }
  if (own_bg) parts += parts.empty() ? "40" : ";40";
  if (!parts.empty()) out += "\x1b[" + parts + "m";
}

// ---- the way in -------------------------------------------------------------

void Utf8Input::Take(uint8_t b, std::deque<uint8_t>& input) {
  char32_t ch = 0;
  if (decoder_.Take(b, ch) != Utf8Decoder::Step::kChar) return;
  if (ch < 0x80) {
    input.push_back(static_cast<uint8_t>(ch));
    return;
  }
  // Only characters above ASCII: a glyph that code page 437 keeps among
  // its control codes (the note that is byte 13) must not become a key.
  if (const std::optional<uint8_t> byte = Cp437FromUnicode(ch); byte && *byte >= 0x80) input.push_back(*byte);
}

}  // namespace quipstack::pc
