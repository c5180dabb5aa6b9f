// The caller's terminal below the seam, as pure byte machines: the UTF-8
// translation both ways, the probe's reply parser and verdict, and the
// telnet window size. Each table runs whole and split at every position.
#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/terminal/telnet_codec.h"
#include "platform/terminal/caller_terminal.h"
#include "platform/terminal/cp437.h"
#include "platform/terminal/escape_parser.h"
#include "platform/terminal/terminal_probe.h"
#include "platform/terminal/terminal_translator.h"
#include "platform/terminal/utf8.h"

namespace pc = quipstack::pc;

namespace {

using namespace std::string_literals;

// What goes out before the first byte.
const std::string kBbsColours = "\x1b[0;37;40m";

// Each call starts a new translator, with no column, colour or half sequence left from an earlier
// string, so each result begins with kBbsColours.
std::string Translated(const std::string& door_bytes) {
  pc::Utf8Output out;
  std::string wire;
  for (unsigned char b : door_bytes) out.Put(b, wire);
  return wire;
}

// Keys are collected in a queue because bytes and keys do not pair up: the first byte of a longer
// character yields nothing yet, and a dropped character yields nothing at all.
std::string Decoded(const std::string& caller_bytes) {
  pc::Utf8Input in;
  std::deque<uint8_t> keys;
  for (unsigned char b : caller_bytes) in.Take(b, keys);
  return std::string(keys.begin(), keys.end());
}

// What the escape parser told, one mark per callback: t<byte> text,
// i<byte> inside a sequence, e<byte> a two-byte escape's end, and
// c<final>[params]{numbers} a control sequence, its numbers as Param gives
// them, with "!" when the parameters are no plain numbers.
constexpr pc::EscapeParser::Callbacks kTell = {
    [](void* told, uint8_t b) { *static_cast<std::string*>(told) += "t"s + static_cast<char>(b); },
    [](void* told, uint8_t b) { *static_cast<std::string*>(told) += "i"s + static_cast<char>(b); },
    [](void* told, uint8_t b) { *static_cast<std::string*>(told) += "e"s + static_cast<char>(b); },
    [](void* told, const pc::ControlSequence& s) {
      // An empty parameter list still counts as one missing field, so ESC [ m is written as {-1}
      // and not as {}.
      std::string& t = *static_cast<std::string*>(told);
      t += "c"s + static_cast<char>(s.final_byte) + "[" + std::string(s.params) + "]{";
      for (int i = 0; i < s.ParamCount(); ++i) t += (i ? "," : "") + std::to_string(s.Param(i));
      t += s.OnlyNumbers() ? "}" : "!}";
    },
};

// The first parser takes the bytes before the cut and its copy takes the rest. A cut at 0 or at
// the full length is the unsplit run. Put takes the callbacks as a template argument, so kTell has
// to be constexpr, and hands the string through as the untyped pointer.
std::string Told(const std::string& bytes, size_t cut) {
  pc::EscapeParser first;
  std::string told;
  for (unsigned char b : bytes.substr(0, cut)) first.Put<kTell>(b, &told);
  pc::EscapeParser second = first;  // the parser's whole state is its own: it may be copied midway
  for (unsigned char b : bytes.substr(cut)) second.Put<kTell>(b, &told);
  return told;
}

// A control sequence is told twice over: its bytes one by one as they pass, then the whole at its
// final byte. ESC [ 1 2 ; 4 0 H gives seven i marks and then cH[12;40]{12,40}. A sequence broken
// off by a new ESC gets no c mark.
TEST(EscapeParserTest, EachByteIsToldOnceAsTextOrAsPartOfItsSequence) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string told;
  };
  // Literals are split after a hex escape wherever the next character is a hex digit, since
  // "\x1b7" would be read as one longer escape. In the last case all 20 digits are told as they
  // pass, but only 16 are kept as parameters, and the number stays at 9999.
  const std::vector<Case> cases = {
      {"text and controls", "a\r\xC9", "tat\rt\xC9"},
      {"a two-byte escape", "\x1b" "7x", "i\x1b" "e7tx"},
      {"a control sequence and its numbers", "\x1b[12;40H", "i\x1bi[i1i2i;i4i0cH[12;40]{12,40}"},
      {"empty and missing fields", "\x1b[;5H\x1b[m", "i\x1bi[i;i5cH[;5]{-1,5}i\x1bi[cm[]{-1}"},
      {"a private mark is no number, though its digits count", "\x1b[?25h", "i\x1bi[i?i2i5ch[?25]{25!}"},
      {"five digits are no number, and keep to 9999", "\x1b[12345C", "i\x1bi[i1i2i3i4i5cC[12345]{9999!}"},
      {"an ESC abandons a sequence under way", "\x1b[3\x1b\x1b[2J", "i\x1bi[i3i\x1bi\x1bi[i2cJ[2]{2}"},
      {"high bytes inside a sequence are its own", "\x1b[\xC9m", "i\x1bi[i\xC9" "cm[\xC9]{-1!}"},
      {"parameters past the kept ones", "\x1b[" + std::string(20, '1') + "m",
       "i\x1bi[" + [] { std::string s; for (int i = 0; i < 20; ++i) s += "i1"; return s; }() + "cm[" +
           std::string(16, '1') + "]{9999!}"},
  };
  for (const Case& c : cases) {
    for (size_t cut = 0; cut <= c.bytes.size(); ++cut) EXPECT_EQ(Told(c.bytes, cut), c.told) << c.name << ", cut at " << cut;
  }
}

TEST(Utf8DecoderTest, WholeTextAndByteByByteFollowTheSameRules) {
  // The optional keeps malformed text apart from text that is merely empty.
  struct Case {
    const char* name;
    std::string text;
    std::optional<std::u32string> chars;
  };
  // One bad sequence refuses the whole text, even after a good letter, as in "a" followed by 0x80.
  // C0 AF and E0 80 AF are longer spellings of the slash, U+002F, which has to be one byte. ED A0
  // 80 would be U+D800, the first surrogate, and F4 90 80 80 would be U+110000, one past the last
  // code point.
  const std::vector<Case> cases = {
      {"ASCII", "ok", U"ok"},
      {"two, three and four bytes", "é─😀", U"é─😀"},
      {"the last code point", "\xF4\x8F\xBF\xBF", U"\U0010FFFF"},
      {"overlong", "\xC0\xAF", std::nullopt},
      {"overlong in three bytes", "\xE0\x80\xAF", std::nullopt},
      {"a surrogate", "\xED\xA0\x80", std::nullopt},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", std::nullopt},
      {"a stray continuation", "a\x80", std::nullopt},
      {"cut short by the next", "\xC3" "a", std::nullopt},
      {"cut short by the end", "a\xE2\x94", std::nullopt},
      {"a byte that begins nothing", "\xFF", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(pc::DecodeUtf8(c.text), c.chars) << c.name;
}

TEST(Utf8OutputTest, CharactersBecomeGlyphsAndTheTerminalWrapsAndClearsAsABbsOne) {
  // One character short of a full row, so the next one lands in the last column.
  const std::string row79(79, 'x');
  struct Case {
    const char* name;
    std::string door;
    std::string wire;
  };
  // An 80-column BBS terminal moves to the next row as soon as the last column is filled, while
  // many others wait for one more character, so the translator adds CR LF itself and has to track
  // the column. Examples: 70 right and nine characters make 79, so the z after them would be the
  // 81st cell and follows CR LF. From 79, five left is 74, and the six letters a to f fill the
  // row. Nine tabs reach 72 and seven letters only 79, so nothing is added.
  const std::vector<Case> cases = {
      {"ASCII as it is", "Hello, wall!", "Hello, wall!"},
      {"box, block and dot characters", "\xC9\xCD\xBB\xDB\xB1\xF9", "╔═╗█▒∙"},
      {"high letters", "\x82\x94\xE1", "éöß"},
      {"the glyphs below 32 and 127", "\x01\x03\x1A\x7F", "☺♥→⌂"},
      {"controls pass", "a\r\n\x07\x08\tb", "a\r\n\x07\x08\tb"},
      {"sequences pass as they are (a bright colour gains its bright number)", "\x1b[1;33m\x1b[12;40H\x1b[K\x1b" "7",
       "\x1b[1;33m\x1b[93m\x1b[12;40H\x1b[K\x1b" "7"},
      {"high bytes inside a sequence stay", "\x1b[\xC9m", "\x1b[\xC9m"},
      {"a clear homes the cursor", "\x1b[2J", "\x1b[2J\x1b[H"},
      {"any erase of the display clears all", "\x1b[J\x1b[1J", "\x1b[J\x1b[2J\x1b[H\x1b[1J\x1b[2J\x1b[H"},
      {"a form feed clears and homes", "\x0C", "\x0C\x1b[2J\x1b[H"},
      {"the last column ends the row at once", row79 + "\xDB" "z", row79 + "█\r\nz"},
      {"a move right counts toward the column", "\x1b[70C" "123456789\xC4" "z", "\x1b[70C123456789─\r\nz"},
      {"a move left and a carriage return", row79 + "\x1b[5D" "abcdef", row79 + "\x1b[5Dabcde" "f\r\n"},
      {"an absolute move sets the column", "\x1b[5;79H" "ab", "\x1b[5;79Hab\r\n"},
      {"the column is kept across a saved place", "\x1b[78C\x1b[s\r\x1b[u" "ab", "\x1b[78C\x1b[s\r\x1b[uab\r\n"},
      {"a tab goes to the next stop", "\t\t\t\t\t\t\t\t\t" "abcdefg", "\t\t\t\t\t\t\t\t\tabcdefg"},
      {"tabs stop at the last column", "\t\t\t\t\t\t\t\t\t\t\t" "a", "\t\t\t\t\t\t\t\t\t\t\ta\r\n"},
      {"a clear starts the column again", "abc\x1b[2J" + std::string(80, 'y'),
       "abc\x1b[2J\x1b[H" + std::string(80, 'y') + "\r\n"},
      {"an ESC inside a sequence begins a new one", "\x1b[3\x1b[2J", "\x1b[3\x1b[2J\x1b[H"},
  };
  // The terminal's own colours never show: light grey on black comes first.
  for (const Case& c : cases) EXPECT_EQ(Translated(c.door), kBbsColours + c.wire) << c.name;
}

// Every colour reaches the terminal as the foreground and background it
// means on a BBS terminal: a reset is light grey on black there, not the
// terminal's own colours, and bright is a brighter colour, not only bold.
TEST(Utf8OutputTest, ColoursGoOutAsTheBbsTerminalShowsThem) {
  // The door's own sequence passes first and unchanged; a second one follows only if the colours
  // it leaves in force still have to be spelled out.
  struct Case {
    const char* name;
    std::string door;
    std::string wire;  // after the light grey on black of the first byte
  };
  // Bright foregrounds are the plain numbers plus 60, so 33 becomes 93. The translator remembers
  // state between sequences: after 34, a lone 1 yields 94, and after 1;35 a lone 36 yields 96. A
  // colour the door named itself is not repeated, so 0;44 adds only 37. An empty field counts as
  // 0, so 31;; ends in a reset and gets 37;40. The 5 inside 38;5;196 belongs to the indexed colour
  // and is not read as blink.
  const std::vector<Case> cases = {
      {"a reset", "\x1b[0m", "\x1b[0m\x1b[37;40m"},
      {"an empty reset", "\x1b[m", "\x1b[m\x1b[37;40m"},
      {"a reset to bright white", "\x1b[0;1m", "\x1b[0;1m\x1b[97;40m"},
      {"a reset and a bright foreground", "\x1b[0;1;33m", "\x1b[0;1;33m\x1b[93;40m"},
      {"a reset and a background", "\x1b[0;44m", "\x1b[0;44m\x1b[37m"},
      {"a reset with both", "\x1b[0;5;31;42m", "\x1b[0;5;31;42m"},
      {"dark grey is bright black", "\x1b[1;30m", "\x1b[1;30m\x1b[90m"},
      {"bright on the colour in force", "\x1b[34m\x1b[1m", "\x1b[34m\x1b[1m\x1b[94m"},
      {"a new foreground while bright", "\x1b[1;35m\x1b[36m", "\x1b[1;35m\x1b[95m\x1b[36m\x1b[96m"},
      {"a background alone", "\x1b[1;35m\x1b[46m", "\x1b[1;35m\x1b[95m\x1b[46m"},
      {"blink alone", "\x1b[5m", "\x1b[5m"},
      {"the terminal's own colours asked for", "\x1b[39;49m", "\x1b[39;49m\x1b[37;40m"},
      {"a colour, then an empty field", "\x1b[31;;m", "\x1b[31;;m\x1b[37;40m"},
      {"an indexed colour is a colour", "\x1b[0;38;5;196;48;5;17m", "\x1b[0;38;5;196;48;5;17m"},
      {"other sequences are left", "\x1b[0K\x1b[0;0H", "\x1b[0K\x1b[0;0H"},
      {"a sequence of no numbers passes", "\x1b[?25m", "\x1b[?25m"},
  };
  for (const Case& c : cases) EXPECT_EQ(Translated(c.door), kBbsColours + c.wire) << c.name;
}

TEST(Utf8InputTest, TheCallersUtf8ArrivesAsCodePage437AndNothingStrayGetsThrough) {
  struct Case {
    const char* name;
    std::string caller;
    std::string door;
  };
  // The note, the face and the house are 13, 1 and 127 in code page 437; passed on, they would act
  // as Enter and other control keys, so they are dropped. Characters the page lacks vanish without
  // a substitute, which leaves only the two spaces. A byte that cuts a sequence short is not lost
  // with it: in C3 61 the a survives, and in E2 C3 A9 the C3 begins a new character, the é at
  // 0x82.
  const std::vector<Case> cases = {
      {"ASCII and Enter", "abc\r", "abc\r"},
      {"keys' escape sequences", "\x1b[A\x1bOP\x1b[5~", "\x1b[A\x1bOP\x1b[5~"},
      {"letters code page 437 holds", "é ö ß ½", "\x82 \x94 \xE1 \xAB"},
      {"box lines too", "╔═╗", "\xC9\xCD\xBB"},
      {"a glyph among the control codes is no key", "♪☺⌂x", "x"},
      {"characters code page 437 lacks", "€ 😀 ă", "  "},
      {"overlong forms", "\xC0\xAF\xE0\x80\xAF\xF0\x80\x80\xAFok", "ok"},
      {"surrogates and beyond U+10FFFF", "\xED\xA0\x80\xF4\x90\x80\x80" "k", "k"},
      {"stray continuation bytes", "\x80\xBFq", "q"},
      {"bytes that begin nothing", "\xC1\xF5\xFF" "z", "z"},
      {"a sequence cut short by ASCII", "\xC3" "a\xE2\x94" "b", "ab"},
      {"a sequence cut short by another", "\xE2\xC3\xA9", "\x82"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Decoded(c.caller), c.door) << c.name;
    // Split anywhere, the decoder keeps its place (it takes bytes one by one).
    for (size_t cut = 1; cut < c.caller.size(); ++cut) {
      // One decoder takes both parts, since a character may arrive over two reads. The cut starts
      // at 1 because the unsplit run is checked just above.
      pc::Utf8Input in;
      std::deque<uint8_t> keys;
      for (unsigned char b : c.caller.substr(0, cut)) in.Take(b, keys);
      for (unsigned char b : c.caller.substr(cut)) in.Take(b, keys);
      EXPECT_EQ(std::string(keys.begin(), keys.end()), c.door) << c.name << ", cut at " << cut;
    }
  }
}

TEST(TerminalKindTest, TheSettingNamesOneOfThreeAndAnythingElseIsBbs) {
  // Starts false, so the first check shows that the call itself sets it.
  bool ok = false;
  // A null setting counts as unset: the default, and no error.
  EXPECT_EQ(pc::ParseTerminalKind(nullptr, ok), pc::TerminalKind::kBbs);
  EXPECT_TRUE(ok);
  EXPECT_EQ(pc::ParseTerminalKind("utf8", ok), pc::TerminalKind::kUtf8);
  EXPECT_EQ(pc::ParseTerminalKind("auto", ok), pc::TerminalKind::kAuto);
  EXPECT_EQ(pc::ParseTerminalKind("bbs", ok), pc::TerminalKind::kBbs);
  EXPECT_TRUE(ok);
  // An unknown name gives the same kind as the default, so only ok tells a misspelt setting from a
  // missing one.
  EXPECT_EQ(pc::ParseTerminalKind("vt100", ok), pc::TerminalKind::kBbs);
  EXPECT_FALSE(ok);
}

TEST(CursorReportParserTest, ReportsArePickedOutAndEverythingElseStaysAKey) {
  struct Case {
    const char* name;
    std::string caller;
    std::vector<pc::CursorReport> reports;
    std::string keys;
  };
  // A report needs two numbers, both given, neither zero and neither longer than four digits,
  // because terminals count rows and columns from 1. Whatever fails this comes back as keys, byte
  // for byte and in order, so function and arrow keys survive a probe. With two ESCs in a row, the
  // first is a key and the second begins the report.
  const std::vector<Case> cases = {
      {"two reports", "\x1b[3;10R\x1b[3;11R", {{3, 10}, {3, 11}}, ""},
      {"keys around them", "ab\x1b[1;1Rc\r", {{1, 1}}, "abc\r"},
      {"an arrow key is no report", "\x1b[A\x1b[24;80R", {{24, 80}}, "\x1b[A"},
      {"a function key with numbers", "\x1b[15~", {}, "\x1b[15~"},
      {"half a report is a key", "\x1b[5R\x1b[;3R\x1b[1;R", {}, "\x1b[5R\x1b[;3R\x1b[1;R"},
      {"zero is no position", "\x1b[0;5R", {}, "\x1b[0;5R"},
      {"too many digits", "\x1b[12345;1R", {}, "\x1b[12345;1R"},
      {"a lone Esc, then a report", "\x1b\x1b[2;2R", {{2, 2}}, "\x1b"},
      {"Esc then a letter", "\x1bx", {}, "\x1bx"},
  };
  for (const Case& c : cases) {
    for (size_t cut = 0; cut <= c.caller.size(); ++cut) {
      pc::CursorReportParser parser;
      std::string keys;
      for (unsigned char b : c.caller.substr(0, cut)) parser.Take(b, keys);
      for (unsigned char b : c.caller.substr(cut)) parser.Take(b, keys);
      // Flushing comes before the comparison, so bytes the parser may still be holding as the
      // start of a report are counted as keys.
      parser.Flush(keys);
      EXPECT_EQ(parser.Reports(), c.reports) << c.name << ", cut at " << cut;
      EXPECT_EQ(keys, c.keys) << c.name << ", cut at " << cut;
    }
  }
}

TEST(TerminalProbeTest, TheCursorsMoveDecidesAndNoAnswerIsABbsTerminal) {
  struct Case {
    std::vector<pc::CursorReport> reports;
    pc::TerminalKind kind;
  };
  // Only the column step between the first two reports decides; the third one in the second case
  // changes nothing. One column means the three bytes of the line character were drawn as a single
  // glyph, hence UTF-8. Three columns, from 1 to 4, mean one glyph for each byte. A single report
  // or none leaves the kind at kBbs.
  const std::vector<Case> cases = {
      {{{1, 1}, {1, 2}}, pc::TerminalKind::kUtf8},
      {{{5, 40}, {5, 41}, {40, 100}}, pc::TerminalKind::kUtf8},
      {{{1, 1}, {1, 4}}, pc::TerminalKind::kBbs},
      {{{1, 80}, {2, 1}}, pc::TerminalKind::kBbs},  // wrapped: cannot tell
      {{{1, 1}}, pc::TerminalKind::kBbs},
      {{}, pc::TerminalKind::kBbs},
  };
  for (const Case& c : cases) EXPECT_EQ(pc::DecideTerminal(c.reports).kind, c.kind);
  // Ask for the position, print a character that is three bytes long in UTF-8, and ask again.
  EXPECT_EQ(pc::ProbeQuestion(), "\x1b[6n\xE2\x94\x80\x1b[6n");
  // Goes back to the first reported place and erases to the end of the line, which removes the
  // test character whether it took one cell or three.
  EXPECT_EQ(pc::ProbeCleanup({{3, 7}, {3, 8}}), "\x1b[3;7H\x1b[K");
}

TEST(TelnetWindowSizeTest, TheClientsWindowSizeIsReadFromItsSubnegotiation) {
  struct Case {
    const char* name;
    std::string caller;
    uint16_t columns, rows;
    std::string data;
  };
  // The s suffix is needed because the strings hold zero bytes, at which a plain literal would
  // end. Width and height are two bytes each, high byte first: 01 2C is 256 + 44 = 300. A 255
  // inside the data is sent twice and counts once, so 00 FF FF is 255. A fifth data byte voids the
  // size, and so does a size sent after the client refused the option; both stay at 0.
  const std::vector<Case> cases = {
      {"80 by 40", "\xFF\xFB\x1F\xFF\xFA\x1F\x00\x50\x00\x28\xFF\xF0" "a"s, 80, 40, "a"},
      {"a 255 is doubled", "\xFF\xFB\x1F\xFF\xFA\x1F\x00\xFF\xFF\x00\x30\xFF\xF0"s, 255, 48, ""},
      {"wider than a byte", "\xFF\xFB\x1F\xFF\xFA\x1F\x01\x2C\x00\x32\xFF\xF0"s, 300, 50, ""},
      {"too long is no size", "\xFF\xFB\x1F\xFF\xFA\x1F\x00\x50\x00\x28\x00\xFF\xF0" "b"s, 0, 0, "b"},
      {"a refused NAWS sends nothing that counts", "\xFF\xFC\x1F\xFF\xFA\x1F\x00\x50\x00\x28\xFF\xF0"s, 0, 0, ""},
      {"another option's subnegotiation", "\xFF\xFA\x18\x00\x50\x00\x28\xFF\xF0"s, 0, 0, ""},
  };
  for (const Case& c : cases) {
    for (size_t cut = 0; cut <= c.caller.size(); ++cut) {
      pc::TelnetCodec codec;
      std::string replies;
      // The offer is made before the first byte is received, so the WILL or WONT in the table
      // stands as the client's answer. Replies are collected but not compared.
      codec.Offer(replies);
      std::deque<uint8_t> input;
      for (unsigned char b : c.caller.substr(0, cut)) codec.Receive(b, input, replies);
      for (unsigned char b : c.caller.substr(cut)) codec.Receive(b, input, replies);
      EXPECT_EQ(codec.WindowColumns(), c.columns) << c.name << ", cut at " << cut;
      EXPECT_EQ(codec.WindowRows(), c.rows) << c.name << ", cut at " << cut;
      // Negotiation bytes must not show up as typed keys; only what follows the subnegotiation
      // arrives.
      EXPECT_EQ(std::string(input.begin(), input.end()), c.data) << c.name << ", cut at " << cut;
    }
  }
}

// The filters in the order a port runs them: telnet outside, UTF-8 and the
// probe inside, on the way in as on the way out.
TEST(CallerTerminalTest, TelnetWrapsTheTranslationAndTheProbesKeysArriveDecoded) {
  // Runs the door's bytes through a new terminal of the given kind. The telnet offer goes into a
  // string of its own, so that the result holds only what the door's bytes became.
  auto sent = [](pc::TerminalKind kind, bool telnet, const std::string& door) {
    pc::CallerTerminal terminal(kind);
    std::string wire;
    if (telnet) {
      std::string offer;
      terminal.StartTelnet(offer);
    }
    for (unsigned char b : door) terminal.Send(b, wire);
    return wire;
  };
  EXPECT_EQ(sent(pc::TerminalKind::kBbs, false, "a\xFF\xC9"), "a\xFF\xC9");
  // 255 is telnet's command byte, so as data it has to be doubled; without telnet, as above, it
  // goes out once.
  EXPECT_EQ(sent(pc::TerminalKind::kBbs, true, "a\xFF\xC9"), "a\xFF\xFF\xC9");
  const std::string glyphs = sent(pc::TerminalKind::kUtf8, true, "\xC9\xFF");
  // Searched for and not compared whole, because the opening colours come first.
  EXPECT_NE(glyphs.find("╔\u00A0"), std::string::npos) << glyphs;  // 0xFF shows as a glyph, no IAC at all
  EXPECT_EQ(glyphs.find('\xFF'), std::string::npos);

  // A telnet caller on a terminal the probe finds to be UTF-8: the report
  // is taken out, the keys typed meanwhile arrive decoded once the probe is
  // over, and telnet's doubled 255 (no UTF-8 at all) is dropped.
  const std::string caller = "a\x1b[3;7R\xC3\xA9\xFF\xFF" "b";
  // Taken step by step: the a is held, ESC [3;7R goes to the reports, C3 A9 is held, telnet turns
  // FF FF into one 255, which the UTF-8 decoder later drops, and the b is held. The cuts also fall
  // inside the report, the é and the doubled 255, so each filter has to keep its place between
  // reads.
  for (size_t cut = 0; cut <= caller.size(); ++cut) {
    pc::CallerTerminal terminal(pc::TerminalKind::kAuto);
    std::string offer;
    terminal.StartTelnet(offer);
    // The probe begins before any input is received; from here on keys are held back until
    // EndProbe.
    EXPECT_EQ(terminal.BeginProbe(), pc::ProbeQuestion());
    std::deque<uint8_t> input;
    std::string replies;
    const auto* bytes = reinterpret_cast<const uint8_t*>(caller.data());
    terminal.Receive(bytes, cut, input, replies, 1024);
    // At the first and last cut one of the two calls gets a length of zero, so an empty read has
    // to leave the state as it was.
    terminal.Receive(bytes + cut, caller.size() - cut, input, replies, 1024);
    EXPECT_TRUE(input.empty()) << "cut at " << cut;  // nothing reaches the door while the probe runs
    EXPECT_EQ(terminal.ProbeReports(), (std::vector<pc::CursorReport>{{3, 7}})) << "cut at " << cut;
    // Held keys can be decoded only now, because their meaning depends on the verdict: C3 A9 is
    // one key, 0x82, from a UTF-8 terminal, but would be two from a BBS one.
    terminal.EndProbe(pc::TerminalKind::kUtf8, input);
    EXPECT_EQ(std::string(input.begin(), input.end()), "a\x82" "b") << "cut at " << cut;
    // The verdict replaces kAuto for the rest of the call.
    EXPECT_EQ(terminal.Kind(), pc::TerminalKind::kUtf8);
  }
}

}  // namespace
