/*
 * Converts text between the wall's CP437 and the hub's UTF-8, and builds the wall line for what a
 * hub sends back. WallLineFromHub leads the incoming path: it decodes the text, returns the BBS's
 * own lines without a form, and fits others into a form with their origin. Control characters are
 * dropped in both directions, and characters without a CP437 byte become question marks. Malformed
 * UTF-8 is not rejected; its printable ASCII part survives.
 */
#include "app/hub/hub_text.h"

#include <optional>

#include "platform/terminal/cp437.h"

namespace hub {

namespace {

constexpr char kBoxVertical = '\xB3';
constexpr std::string_view kTextField = "{text}";
constexpr std::string_view kBbsField = "{bbs}";
// The least of the text that a form must leave room for.
constexpr size_t kLeastText = 20;

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsNameChar(char c) {
  return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '_';
}

size_t Count(std::string_view text, std::string_view what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

std::string Replaced(std::string_view text, std::string_view what, std::string_view with) {
  std::string out;
  size_t from = 0;
  // The search goes on behind the match in the source, so inserted text is not scanned again: a
  // line that itself holds {text} or {bbs} keeps it as typed.
  for (size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, from)) {
    out.append(text.substr(from, at - from));
    out.append(with);
    from = at + what.size();
  }
  out.append(text.substr(from));
  return out;
}

// The first `room` bytes of a checked text, less a pipe code that the cut
// would split.
std::string CutAt(const std::string& text, size_t room) {
  if (text.size() <= room) return text;
  // Looking back two bytes is enough. With room 6, abcd|12 would end in |1, so the cut moves back
  // to abcd, while a complete code ending at the cut has its bar three bytes back and stays.
  size_t end = room;
  for (size_t back = 1; back <= 2 && back <= end; ++back) {
    if (text[end - back] == '|') {
      end -= back;
      break;
    }
  }
  return text.substr(0, end);
}

}  // namespace

bool IsBbsName(std::string_view name) {
  if (name.empty() || name.size() > kLongestBbsName || name[0] == '-' || name[0] == '_') return false;
  for (char c : name) {
    if (!IsNameChar(c)) return false;
  }
  return true;
}

std::string WhyNotAForm(std::string_view form) {
  if (Count(form, kTextField) != 1) return "the form must hold {text} exactly once";
  for (unsigned char c : form) {
    if (IsControl(c)) return "the form holds a control character";
  }
  // Measured with the longest possible name, so a form that passes leaves at least 20 characters
  // whatever the origin, and the subtraction in WallLineFromHub cannot wrap below zero.
  const std::string fixed = Replaced(Replaced(form, kTextField, ""), kBbsField, std::string(kLongestBbsName, 'x'));
  if (fixed.size() + kLeastText > kMaxLineLength) {
    return "the form leaves less than " + std::to_string(kLeastText) + " of a line's " +
           std::to_string(kMaxLineLength) + " characters for the text";
  }
  return {};
}

std::string HubTextFromWall(std::string_view cp437) {
  std::string out;
  out.reserve(cp437.size() + 8);
  for (unsigned char c : cp437) {
    if (c < 0x80) {
      if (!IsControl(c)) out += static_cast<char>(c);
    } else {
      pc::AppendUtf8(out, pc::Cp437Glyph(c));
    }
  }
  return out;
}

std::string WallTextFromHub(std::string_view utf8) {
  std::string out;
  const std::optional<std::u32string> decoded = pc::DecodeUtf8(utf8);
  if (!decoded) {
    for (unsigned char c : utf8) {
      if (c >= 0x80) {
        out += '?';
      } else if (!IsControl(c)) {
        out += static_cast<char>(c);
      }
    }
    return out;
  }
  for (char32_t ch : *decoded) {
    if (ch < 0x80) {
      if (!IsControl(static_cast<unsigned char>(ch))) out += static_cast<char>(ch);
      continue;
    }
    if (ch < 0xA0) continue;  // the C1 control codes
    const std::optional<uint8_t> byte = pc::Cp437FromUnicode(ch);
    if (!byte) {
      out += '?';
    } else if (!IsControl(*byte)) {
      out += static_cast<char>(*byte);
    }
  }
  return out;
}

std::string WithCheckedPipes(std::string_view text) {
  std::string out(text);
  for (size_t i = 0; i < out.size(); ++i) {
    if (out[i] != '|') continue;
    // A bar followed by two digits is a code and is skipped whole, so |07 stays while the bar of
    // |7 becomes the box character.
    if (i + 2 < out.size() && IsDigit(out[i + 1]) && IsDigit(out[i + 2])) {
      i += 2;
    } else {
      out[i] = kBoxVertical;
    }
  }
  return out;
}

std::string ShownOrigin(std::string_view origin) {
  std::string out;
  for (char c : origin) {
    if (IsNameChar(c) && out.size() < kLongestBbsName) out += c;
  }
  return out.empty() ? "?" : out;
}

OneLiner WallLineFromHub(std::string_view text_utf8, std::string_view origin, bool own, std::string_view form) {
  const std::string text = WallTextFromHub(text_utf8);
  if (own) return OneLiner(text);
  if (!WhyNotAForm(form).empty()) form = kDefaultForm;
  // The origin goes in first because its length decides the room. For a form {text} -{bbs} and
  // origin Ab, ten characters less the six of {text} leave four, which come off the line length.
  const std::string with_origin = Replaced(form, kBbsField, ShownOrigin(origin));
  const size_t room = kMaxLineLength - (with_origin.size() - kTextField.size());
  return OneLiner(Replaced(with_origin, kTextField, CutAt(WithCheckedPipes(text), room)));
}

}  // namespace hub
