/// @file
/// Formatted text in the manner of C++20's std::format, with colour codes:
///
///   kit::Print("{yellow}{:<12}{white}{:>5} points\n", name, score);
///   kit::Print("|11Welcome back, {}!|07\n", Door.UserName);
///
/// The replacement fields are those of std::format: {} takes the next
/// argument, {1} the second, and after a colon come [[fill]align][sign][#][0]
/// [width][.precision][type] (align <, > or ^; types d x X o b c s f e g).
/// {{ and }} are braces. A field that cannot be formatted (no such argument,
/// a field format that does not fit the type) is written as it stands, so a mistake
/// shows on the screen instead of ending the door.
///
/// Colour codes are taken from the format only, never from an argument:
/// - a colour by name in braces: {yellow}, {lightcyan on blue}, {white on red
///   blink}, {reset}. The names are the sixteen PC colours (black, blue,
///   green, cyan, red, magenta, brown, lightgray, darkgray, lightblue,
///   lightgreen, lightcyan, lightred, lightmagenta, yellow, white; grey for
///   gray is fine); after "on" one of the first eight. A name the kit does
///   not know is written as it stands.
/// - pipe codes, read as the wall reads its lines (door/screen/pipe_codes.h):
///   a | and the two characters after it. |00 to |15 set the colour of that
///   number on black, a higher number its remainder by 16 (|16 is black, |99
///   cyan), $ and hex digits or a sign count (|$E is yellow), and two
///   characters that are no number set black. Every | outside a replacement
///   field starts a code; to show one, write it as an argument: {} with '|'.
/// Each code sets the whole colour (foreground, background and blink). A
/// kit::Colour given as an argument ({} with kit::kYellow) sets its colour
/// too: it is the door's own value, never text someone typed.
#pragma once

#include <array>
#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "kit/colour.h"

namespace quipstack::kit {

/// One argument of a format, held by reference for the length of the call.
class FormatArg {
 public:
  /// What the argument holds.
  enum class Kind : uint8_t { kNone, kSigned, kUnsigned, kFloat, kChar, kBool, kText, kColour };

  FormatArg() = default;
  /// A yes or no: "true" or "false".
  FormatArg(bool v) : kind_(Kind::kBool), unsigned_(v) {}      // NOLINT: arguments convert freely
  /// One character.
  FormatArg(char v) : kind_(Kind::kChar), unsigned_(static_cast<unsigned char>(v)) {}  // NOLINT
  /// A signed whole number.
  template <std::signed_integral T>
    requires(!std::same_as<T, char>)
  FormatArg(T v) : kind_(Kind::kSigned), signed_(v) {}  // NOLINT
  /// An unsigned whole number.
  template <std::unsigned_integral T>
    requires(!std::same_as<T, bool>)
  FormatArg(T v) : kind_(Kind::kUnsigned), unsigned_(v) {}  // NOLINT
  /// A number with a fraction.
  template <std::floating_point T>
  FormatArg(T v) : kind_(Kind::kFloat), float_(static_cast<double>(v)) {}  // NOLINT
  /// A C string (nullptr: the empty text).
  FormatArg(const char* v) : kind_(Kind::kText), text_(v ? v : "") {}  // NOLINT
  /// A colour: its field sets the colour and writes nothing.
  FormatArg(Colour v) : kind_(Kind::kColour), unsigned_(v.Attribute()) {}  // NOLINT
  /// Strings, string views and the library's texts.
  template <typename T>
    requires(std::is_convertible_v<const T&, std::string_view> && !std::is_same_v<std::decay_t<T>, const char*> &&
             !std::is_same_v<std::decay_t<T>, char*>)
  FormatArg(const T& v) : kind_(Kind::kText), text_(static_cast<std::string_view>(v)) {}  // NOLINT

  Kind kind() const { return kind_; }                             ///< what it holds
  long long as_signed() const { return signed_; }                 ///< a kSigned value
  unsigned long long as_unsigned() const { return unsigned_; }    ///< a kUnsigned, kChar, kBool or kColour value
  double as_float() const { return float_; }                      ///< a kFloat value
  std::string_view as_text() const { return text_; }              ///< a kText value

 private:
  Kind kind_ = Kind::kNone;
  long long signed_ = 0;
  unsigned long long unsigned_ = 0;
  double float_ = 0;
  std::string_view text_;
};

/// Where a format's pieces go: literal text of the format, text that came
/// from an argument, and colour codes.
class FormatSink {
 public:
  virtual ~FormatSink() = default;
  virtual void Literal(std::string_view text) = 0;   ///< text of the format itself
  virtual void Argument(std::string_view text) = 0;  ///< text made from an argument
  virtual void Colour(uint8_t attr) = 0;             ///< a colour code, as a PC attribute
};

/// Runs a format over its arguments into a sink.
void FormatInto(FormatSink& sink, std::string_view format, const FormatArg* args, size_t count);

/// The colour a name stands for ("yellow", "white on blue"); -1 for none.
int ColourByName(std::string_view name);

/// The text a format makes, with its colour codes left out: for logs, files
/// and widths.
std::string FormatPlain(std::string_view format, const FormatArg* args, size_t count);

/// The text a format makes of its arguments, colour codes left out:
/// kit::Format("{} of {}", 3, 10) gives "3 of 10".
template <typename... Args>
std::string Format(std::string_view format, const Args&... args) {
  const std::array<FormatArg, sizeof...(Args)> list{FormatArg(args)...};
  return FormatPlain(format, list.data(), list.size());
}

/// Reads a text that is no format (braces stand for themselves) for its
/// colour codes: the text between them goes to the sink's Literal, each code
/// to its Colour.
void ScanCodes(FormatSink& sink, std::string_view text_with_codes);

/// The columns a text with colour codes takes on the screen.
size_t VisibleWidth(std::string_view text_with_codes);

}  // namespace quipstack::kit
