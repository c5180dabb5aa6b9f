// The kit's formatter: std::format's fields for the types a door prints, the
// colour codes of the format, and mistakes written as they stand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/setup/bounded_text.h"
#include "kit/format.h"

namespace {

using quipstack::kit::ColourByName;
using quipstack::kit::Format;
using quipstack::kit::FormatArg;
using quipstack::kit::FormatInto;
using quipstack::kit::FormatSink;
using quipstack::kit::ScanCodes;
using quipstack::kit::VisibleWidth;

// Checks the formatter by two routes. Format gives the finished plain text, while FormatInto and
// ScanCodes hand their pieces to a sink, here a Recorder that writes them down in order, so that
// one string shows both the sequence and whether a piece came from the format or from an argument.
// Colour names and visible widths are checked directly.
TEST(KitFormat, FieldsFormatAsStdFormatWould) {
  const Text name = "Jane";
  struct Case {
    std::string got, want;
  };
  // A sign counts towards the width, so -42 in {:05} gives -0042, and centring 42 in seven puts
  // the odd fill character on the right. In the bar case the codes taken out are "|16", "|1 ",
  // "|x9", "||0" and the last bar alone, which leaves a, b, c and 7d.
  const Case cases[] = {
      {Format("{} has {} points", "Jane", 42), "Jane has 42 points"},
      {Format("{1} {0}", "a", "b"), "b a"},
      {Format("[{:<6}][{:>6}][{:^6}]", "ab", "ab", "ab"), "[ab    ][    ab][  ab  ]"},
      {Format("[{:*^7}]", 42), "[**42***]"},
      {Format("[{:5}][{:<5}][{:05}][{:+}]", 42, 42, -42, 7), "[   42][42   ][-0042][+7]"},
      {Format("[{:|^5}] a{}b", 1, '|'), "[||1||] a|b"},  // a bar in a field or an argument is shown
      {Format("{:x} {:#X} {:o} {:#b}", 255, 255, 8, 5), "ff 0XFF 10 0b101"},
      {Format("{:.2f} {:8.3f} {}", 3.14159, -2.5, 0.5), "3.14   -2.500 0.5"},
      {Format("{:.3}", std::string("abcdef")), "abc"},
      {Format("{} {}", name, std::string_view("view")), "Jane view"},
      {Format("{} {:d} {}", 'x', 'x', true), "x 120 true"},
      {Format("{}", -9223372036854775807LL - 1), "-9223372036854775808"},
      {Format("{}", 18446744073709551615ULL), "18446744073709551615"},
      {Format("{{}} {{{}}}", 1), "{} {1}"},
      // Colour codes are left out of the plain text.
      {Format("{yellow}Hi{reset} |14there|07", 0), "Hi there"},
      {Format("|16a|1 b|x9c||07d|"), "abc7d"},  // every bar starts a code, as on the wall
      // Mistakes are written as they stand.
      {Format("{} {} {}", 1, 2), "1 2 {}"},
      {Format("{:q} {:.2d}", 1, 2), "{:q} {:.2d}"},
      {Format("{:x}", "text"), "{:x}"},
      {Format("{chartreuse} {", 0), "{chartreuse} {"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

// Records what a format hands to the screen.
class Recorder : public FormatSink {
 public:
  void Literal(std::string_view text) override { out += "L(" + std::string(text) + ")"; }
  void Argument(std::string_view text) override { out += "A(" + std::string(text) + ")"; }
  // to_string promotes the byte to int, so the attribute is recorded as a number and not as a
  // character.
  void Colour(uint8_t attr) override { out += "C(" + std::to_string(attr) + ")"; }
  std::string out;
};

TEST(KitFormat, ColourCodesComeOnlyFromTheFormatNeverFromAnArgument) {
  Recorder r;
  const FormatArg args[] = {FormatArg("|12{red}")};
  FormatInto(r, "{white on blue}Name: {}|07.", args, 1);
  EXPECT_EQ(r.out, "C(31)L(Name: )A(|12{red})C(7)L(.)");
  // A colour the door passes as a value is a colour, whatever its field says.
  Recorder values;
  const FormatArg colours[] = {FormatArg(quipstack::kit::kYellow.On(quipstack::kit::kBlue)), FormatArg("x"),
                               FormatArg(quipstack::kit::kLightRed.Blinking())};
  FormatInto(values, "{}a{}{:>3}b", colours, 3);
  EXPECT_EQ(values.out, "C(30)L(a)A(x)C(140)L(b)");
  EXPECT_EQ(Format("{}a{}", quipstack::kit::kWhite, 1), "a1");
}

TEST(KitFormat, PipeCodesAreReadAsTheWallReadsThem) {
  Recorder format;
  const FormatArg args[] = {FormatArg(1)};
  // The two characters after a bar belong to its code: "|$E" is read as hexadecimal and gives 14,
  // and "||0" gives 0 and leaves "7d" as text. Inside the braces the bar is only a fill character,
  // so 1 becomes "||1".
  FormatInto(format, "|16a|1 b|$Ec||07d{:|>3}|", args, 1);
  EXPECT_EQ(format.out, "C(0)L(a)C(0)L(b)C(14)L(c)C(0)L(7d)A(||1)C(0)");
  Recorder text;
  // Without arguments the same codes give the same colours; -1 kept in a byte is 255.
  ScanCodes(text, "|16a|1 b|$Ec||07d{red}x|-1");
  EXPECT_EQ(text.out, "C(0)L(a)C(0)L(b)C(14)L(c)C(0)L(7d)C(4)L(x)C(255)");
}

TEST(KitFormat, ColourNames) {
  struct Case {
    const char* name;
    // An int and not a byte, because -1 stands for a name that is no colour.
    int colour;
  };
  // The background sits in the high digit and blink adds 0x80, so red on black blink is 4 + 0x80 =
  // 0x84. White is 15 and does not fit the three bits left for a background, so "yellow on white"
  // is refused.
  const Case cases[] = {
      {"yellow", 14},         {"lightgray", 7},      {"darkgrey", 8},         {"white on blue", 0x1F},
      {"red on black blink", 0x84}, {"reset", 7},    {"black on lightgray", 0x70},
      {"on blue", -1},        {"yellow on white", -1},  {"yellow red", -1},  {"Yellow", -1},  {"", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(ColourByName(c.name), c.colour) << c.name;
}

TEST(KitFormat, VisibleWidthCountsWhatTheCallerSees) {
  // "Hi " is 3, "there" is 5, and {x}, being no colour, is shown as written and adds 3.
  EXPECT_EQ(VisibleWidth("|14Hi {white}there{x}"), 11u);
  EXPECT_EQ(VisibleWidth("{}|99"), 2u);
}

}  // namespace
