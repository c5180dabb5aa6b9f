#include "kit/format.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>

#include "door/screen/pipe_codes.h"

namespace quipstack::kit {

namespace {

struct ColourName {
  std::string_view name;
  uint8_t colour;
};

constexpr ColourName kColourNames[] = {
    {"black", 0},        {"blue", 1},         {"green", 2},       {"cyan", 3},
    {"red", 4},          {"magenta", 5},      {"brown", 6},       {"lightgray", 7},
    {"lightgrey", 7},    {"darkgray", 8},     {"darkgrey", 8},    {"lightblue", 9},
    {"lightgreen", 10},  {"lightcyan", 11},   {"lightred", 12},   {"lightmagenta", 13},
    {"yellow", 14},      {"white", 15},
};

std::optional<uint8_t> NamedColour(std::string_view word) {
  for (const ColourName& c : kColourNames) {
    if (c.name == word) return c.colour;
  }
  return std::nullopt;
}

// The next word of a colour name, and the rest after it.
std::string_view NextWord(std::string_view& rest) {
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  // find gives npos when no space follows; the min turns that into the end of the text, so the
  // last word comes out whole and rest becomes empty.
  const size_t end = std::min(rest.find(' '), rest.size());
  const std::string_view word = rest.substr(0, end);
  rest.remove_prefix(end);
  return word;
}

// How a replacement field asks for its value: [[fill]align][sign][#][0][width][.precision][type].
struct FieldFormat {
  char fill = ' ';
  char align = 0;  // '<', '>', '^' or 0 for the type's own
  char sign = '-';
  bool alternate = false;
  bool zero = false;
  size_t width = 0;
  std::optional<size_t> precision;
  char type = 0;
};

bool IsAlign(char c) { return c == '<' || c == '>' || c == '^'; }

// Takes a decimal number off the front of s. On failure (no digit, or a value over 1000) both s
// and out stay as they were. The limit is tested after each digit, so value cannot pass 10009 and
// never overflows, however many digits follow.
bool ReadCount(std::string_view& s, size_t& out) {
  size_t value = 0;
  size_t i = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
    value = value * 10 + static_cast<size_t>(s[i] - '0');
    if (value > 1000) return false;  // no field is wider than a few screens
    ++i;
  }
  if (i == 0) return false;
  out = value;
  s.remove_prefix(i);
  return true;
}

// Reads the parts strictly in their order, each one optional, and gives nothing if anything is
// left over. Whether the type letter suits the argument is not decided here but by the formatter
// that gets the result.
std::optional<FieldFormat> ParseFieldFormat(std::string_view s) {
  FieldFormat asked;
  // The second character is tested first, so an align sign can itself be the fill: "<>5" fills
  // with '<' and aligns right.
  if (s.size() >= 2 && IsAlign(s[1])) {
    asked.fill = s[0];
    asked.align = s[1];
    s.remove_prefix(2);
  } else if (!s.empty() && IsAlign(s[0])) {
    asked.align = s[0];
    s.remove_prefix(1);
  }
  if (!s.empty() && (s[0] == '+' || s[0] == '-' || s[0] == ' ')) {
    asked.sign = s[0];
    s.remove_prefix(1);
  }
  if (!s.empty() && s[0] == '#') {
    asked.alternate = true;
    s.remove_prefix(1);
  }
  if (!s.empty() && s[0] == '0') {
    asked.zero = true;
    s.remove_prefix(1);
  }
  // A leading 0 has already been taken as the zero flag, so "05" means zero padding to width 5.
  if (!s.empty() && s[0] >= '1' && s[0] <= '9' && !ReadCount(s, asked.width)) return std::nullopt;
  if (!s.empty() && s[0] == '.') {
    s.remove_prefix(1);
    size_t precision = 0;
    // A point needs digits after it: ".0" is a precision of 0, a bare "." fails the whole field.
    if (!ReadCount(s, precision)) return std::nullopt;
    asked.precision = precision;
  }
  if (s.size() == 1) {
    asked.type = s[0];
    s.remove_prefix(1);
  }
  if (!s.empty()) return std::nullopt;
  return asked;
}

// Pads a formatted value to the asked's width. Numbers align right and may
// pad with zeros after their sign and prefix; everything else aligns left.
std::string Pad(std::string body, const FieldFormat& asked, bool numeric, size_t prefix_length) {
  // The width is a minimum: a longer value is never cut.
  if (body.size() >= asked.width) return body;
  const size_t gap = asked.width - body.size();
  // An explicit align switches the zero flag off. Zeros go in behind the sign and prefix: -42 with
  // "06" has prefix_length 1 and a gap of 3, which gives -00042.
  if (numeric && asked.zero && asked.align == 0) {
    body.insert(prefix_length, gap, '0');
    return body;
  }
  const char align = asked.align != 0 ? asked.align : (numeric ? '>' : '<');
  // When centring, an odd gap leaves the extra fill on the right: "ab" in width 5 gets one before
  // and two after.
  const size_t before = align == '>' ? gap : align == '^' ? gap / 2 : 0;
  return std::string(before, asked.fill) + body + std::string(gap - before, asked.fill);
}

// Takes the size and the sign apart, so that one path serves signed and unsigned values over their
// full range. Sign and prefix are built first and their length handed to Pad: 255 with "#010x" has
// the body "0x" and the number "ff", and six zeros go between them.
std::optional<std::string> FormatInteger(unsigned long long magnitude, bool negative, const FieldFormat& asked) {
  int base = 10;
  std::string_view prefix;
  switch (asked.type) {
    case 0: case 'd': break;
    case 'x': base = 16; prefix = "0x"; break;
    case 'X': base = 16; prefix = "0X"; break;
    case 'o': base = 8; prefix = "0"; break;
    case 'b': base = 2; prefix = "0b"; break;
    case 'B': base = 2; prefix = "0B"; break;
    case 'c': {
      if (negative || magnitude > 255) return std::nullopt;
      return Pad(std::string(1, static_cast<char>(magnitude)), asked, false, 0);
    }
    default: return std::nullopt;
  }
  if (asked.precision) return std::nullopt;
  // Room for the longest case, a 64-bit value in base 2, which takes 64 digits.
  char digits[72];
  const auto result = std::to_chars(digits, digits + sizeof digits, magnitude, base);
  std::string body;
  if (negative) {
    body += '-';
  } else if (asked.sign != '-') {
    body += asked.sign;
  }
  if (asked.alternate && magnitude != 0) body += prefix;
  const size_t prefix_length = body.size();
  std::string number(digits, result.ptr);
  if (asked.type == 'X') {
    // to_chars writes hex digits in lower case only, so 'X' raises them here.
    for (char& c : number) c = static_cast<char>(c >= 'a' && c <= 'f' ? c - 'a' + 'A' : c);
  }
  return Pad(body + number, asked, true, prefix_length);
}

// Writes the magnitude with to_chars and puts the sign on itself, so that Pad can place zeros
// between sign and digits.
std::optional<std::string> FormatFloat(double value, const FieldFormat& asked) {
  std::chars_format format = std::chars_format::general;
  switch (asked.type) {
    case 0: case 'g': break;
    case 'f': format = std::chars_format::fixed; break;
    case 'e': format = std::chars_format::scientific; break;
    default: return std::nullopt;
  }
  char digits[400];
  // A negative zero is not less than 0; signbit is what lets it keep its minus.
  const bool negative = value < 0 || (value == 0 && std::signbit(value));
  const double magnitude = negative ? -value : value;
  std::to_chars_result result;
  if (asked.precision) {
    result = std::to_chars(digits, digits + sizeof digits, magnitude, format, static_cast<int>(*asked.precision));
  } else if (asked.type == 0) {
    // With neither type nor precision to_chars gives the shortest text that reads back as the same
    // value, so 0.1 stays 0.1.
    result = std::to_chars(digits, digits + sizeof digits, magnitude);
  } else {
    // A type without a precision gets 6: 1.5 with 'f' is 1.500000.
    result = std::to_chars(digits, digits + sizeof digits, magnitude, format, 6);
  }
  // The buffer holds the largest double in fixed form with 6 decimals (316 characters). A
  // precision that asks for more than fits ends here, and the field counts as one that cannot be
  // formatted.
  if (result.ec != std::errc()) return std::nullopt;
  std::string body;
  if (negative) {
    body += '-';
  } else if (asked.sign != '-') {
    body += asked.sign;
  }
  const size_t prefix_length = body.size();
  return Pad(body + std::string(digits, result.ptr), asked, true, prefix_length);
}

std::optional<std::string> FormatArgument(const FormatArg& arg, const FieldFormat& asked) {
  using Kind = FormatArg::Kind;
  switch (arg.kind()) {
    case Kind::kNone:
    case Kind::kColour:  // no text: FormatInto sets it
      return std::nullopt;
    case Kind::kSigned: {
      const long long v = arg.as_signed();
      const unsigned long long magnitude =
          v < 0 ? static_cast<unsigned long long>(-(v + 1)) + 1 : static_cast<unsigned long long>(v);
      return FormatInteger(magnitude, v < 0, asked);
    }
    case Kind::kUnsigned:
      return FormatInteger(arg.as_unsigned(), false, asked);
    case Kind::kFloat:
      return FormatFloat(arg.as_float(), asked);
    case Kind::kChar:
      if (asked.type == 0 || asked.type == 'c') {
        if (asked.sign != '-' || asked.alternate || asked.zero || asked.precision) return std::nullopt;
        return Pad(std::string(1, static_cast<char>(arg.as_unsigned())), asked, false, 0);
      }
      return FormatInteger(arg.as_unsigned(), false, asked);
    case Kind::kBool:
      if (asked.type == 0 || asked.type == 's') {
        return Pad(arg.as_unsigned() != 0 ? "true" : "false", asked, false, 0);
      }
      return FormatInteger(arg.as_unsigned(), false, asked);
    case Kind::kText: {
      if ((asked.type != 0 && asked.type != 's') || asked.sign != '-' || asked.alternate || asked.zero) return std::nullopt;
      std::string_view text = arg.as_text();
      if (asked.precision) text = text.substr(0, *asked.precision);
      return Pad(std::string(text), asked, false, 0);
    }
  }
  return std::nullopt;
}

// The colour names ({yellow}) in a text without pipe codes: the text
// between them to the sink's Literal, each name to its Colour.
void ScanNamedCodes(FormatSink& sink, std::string_view text) {
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '{') continue;
    const size_t close = text.find('}', i + 1);
    if (close == std::string_view::npos) break;
    const int colour = ColourByName(text.substr(i + 1, close - i - 1));
    // The scan goes on right after this brace, not after the closing one, so a colour name further
    // in is still found: "{x{yellow}" gives the literal "{x" and then the colour.
    if (colour < 0) continue;
    if (i > start) sink.Literal(text.substr(start, i - start));
    sink.Colour(static_cast<uint8_t>(colour));
    i = close;
    start = close + 1;
  }
  if (start < text.size()) sink.Literal(text.substr(start));
}

// Gathers literal and argument text in the caller's string and drops the colours. It holds only a
// reference, so the string must outlive the sink.
class PlainSink : public FormatSink {
 public:
  explicit PlainSink(std::string& out) : out_(out) {}
  void Literal(std::string_view text) override { out_ += text; }
  void Argument(std::string_view text) override { out_ += text; }
  void Colour(uint8_t) override {}

 private:
  std::string& out_;
};

}  // namespace

// Builds a PC attribute byte: foreground in the low four bits, background in the next three, blink
// in the top one. "white on red blink" is 15 + 4 * 16 + 128 = 207. The foreground or "reset" (7)
// must come first; an unknown word, a second foreground or an empty name gives -1.
int ColourByName(std::string_view name) {
  std::string_view rest = name;
  int colour = -1;
  int background = 0;
  bool blink = false;
  for (std::string_view word = NextWord(rest); !word.empty(); word = NextWord(rest)) {
    if (word == "reset") {
      if (colour >= 0) return -1;
      colour = 7;
    } else if (word == "on") {
      const auto back = NamedColour(NextWord(rest));
      // A background has only three bits, so just the colours 0 to 7 can follow "on".
      if (!back || *back > 7 || colour < 0) return -1;
      background = *back;
    } else if (word == "blink") {
      if (colour < 0) return -1;
      blink = true;
    } else if (const auto fore = NamedColour(word); fore && colour < 0) {
      colour = *fore;
    } else {
      return -1;
    }
  }
  if (colour < 0) return -1;
  return colour | (background << 4) | (blink ? 0x80 : 0);
}

void FormatInto(FormatSink& sink, std::string_view format, const FormatArg* args, size_t count) {
  size_t next_arg = 0;
  size_t literal_start = 0;
  auto flush = [&](size_t end) {
    if (end > literal_start) sink.Literal(format.substr(literal_start, end - literal_start));
  };
  size_t i = 0;
  while (i < format.size()) {
    const char c = format[i];
    if (const auto code = PipeCodeAt(format.substr(i))) {
      flush(i);
      sink.Colour(code->attr);
      i += code->length;
      literal_start = i;
      continue;
    }
    if (c == '}') {
      // "}}" is one brace; a lone one is written as it stands.
      if (i + 1 < format.size() && format[i + 1] == '}') {
        flush(i + 1);
        i += 2;
        literal_start = i;
        continue;
      }
      ++i;
      continue;
    }
    if (c != '{') {
      ++i;
      continue;
    }
    if (i + 1 < format.size() && format[i + 1] == '{') {
      flush(i + 1);
      i += 2;
      literal_start = i;
      continue;
    }
    const size_t close = format.find('}', i + 1);
    if (close == std::string_view::npos) break;  // the rest is written as it stands
    const std::string_view field = format.substr(i + 1, close - i - 1);
    if (!field.empty() && ((field[0] >= 'a' && field[0] <= 'z') || (field[0] >= 'A' && field[0] <= 'Z'))) {
      const int colour = ColourByName(field);
      if (colour >= 0) {
        flush(i);
        sink.Colour(static_cast<uint8_t>(colour));
        literal_start = close + 1;
      }
      i = close + 1;
      continue;
    }
    // {[index][:asked]}
    std::string_view rest = field;
    size_t index = next_arg;
    bool ok = true;
    if (!rest.empty() && rest[0] >= '0' && rest[0] <= '9') {
      ok = ReadCount(rest, index);
    } else {
      ++next_arg;
    }
    std::optional<FieldFormat> asked;
    if (ok && (rest.empty() || rest[0] == ':')) {
      asked = ParseFieldFormat(rest.empty() ? rest : rest.substr(1));
    }
    if (asked && index < count && args[index].kind() == FormatArg::Kind::kColour) {
      flush(i);
      sink.Colour(static_cast<uint8_t>(args[index].as_unsigned()));
      i = close + 1;
      literal_start = i;
      continue;
    }
    std::optional<std::string> text;
    if (asked && index < count) text = FormatArgument(args[index], *asked);
    if (text) {
      flush(i);
      sink.Argument(*text);
      literal_start = close + 1;
    }
    i = close + 1;
  }
  flush(format.size());
}

std::string FormatPlain(std::string_view format, const FormatArg* args, size_t count) {
  std::string out;
  PlainSink sink(out);
  FormatInto(sink, format, args, count);
  return out;
}

void ScanCodes(FormatSink& sink, std::string_view text) {
  PipeRunReader reader(text, 0);
  bool after_code = false;  // the first run is the text before any code
  for (PipeRun run; reader.Next(run); after_code = true) {
    if (after_code) sink.Colour(run.attr);
    ScanNamedCodes(sink, run.text);
  }
}

// Counts the bytes left once the codes are out, one column for each: "|11Hi {yellow}you" is 6
// wide.
size_t VisibleWidth(std::string_view text_with_codes) {
  std::string out;
  PlainSink sink(out);
  ScanCodes(sink, text_with_codes);
  return out.size();
}

}  // namespace quipstack::kit
