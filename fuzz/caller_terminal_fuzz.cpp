// What a caller's terminal may send, and what the door may send it: the
// UTF-8 input decoder and the probe's reply parser take anything (fake
// position reports included), and the output translation's glyphs decode
// back to the door's bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <string>

#include "platform/terminal/escape_parser.h"
#include "platform/terminal/terminal_probe.h"
#include "platform/terminal/terminal_translator.h"

namespace pc = quipstack::pc;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The caller's bytes through the decoder: ASCII always passes, nothing
  // grows, and every other byte out is a code page 437 character above ASCII.
  pc::Utf8Input in;
  std::deque<uint8_t> keys;
  size_t ascii_in = 0;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] < 0x80) ++ascii_in;
    in.Take(data[i], keys);
  }
  size_t ascii_out = 0;
  for (uint8_t k : keys) ascii_out += k < 0x80;
  if (keys.size() > size || ascii_out != ascii_in) std::abort();

  // The same bytes as the probe's replies: every byte is a key or part of a
  // report, and a report holds a place on a screen.
  pc::CursorReportParser parser;
  std::string typed;
  for (size_t i = 0; i < size; ++i) parser.Take(data[i], typed);
  parser.Flush(typed);
  if (typed.size() + parser.Reports().size() * 6 > size) std::abort();  // "ESC[r;cR" is six bytes at least
  for (const pc::CursorReport& r : parser.Reports()) {
    if (r.row < 1 || r.row > 9999 || r.col < 1 || r.col > 9999) std::abort();
  }
  (void)pc::DecideTerminal(parser.Reports());

  // The same bytes as the door's output: the high characters among them,
  // sent as text, come back as themselves through the decoder.
  pc::Utf8Output out;
  std::string wire;
  for (size_t i = 0; i < size; ++i) out.Put(data[i], wire);
  std::string text;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] >= 0x80) text.push_back(static_cast<char>(data[i]));
  }
  pc::Utf8Output text_out;
  std::string glyphs;
  for (unsigned char b : text) text_out.Put(b, glyphs);
  // What the translation adds of its own (the BBS colours, the rows' ends
  // of the last column) is left out; the rest is the glyphs.
  struct Back {
    pc::Utf8Input in;
    std::deque<uint8_t> decoded;
  } back;
  static constexpr pc::EscapeParser::Callbacks kGlyphsOnly = {
      [](void* b, uint8_t c) {
        if (c != '\r' && c != '\n') static_cast<Back*>(b)->in.Take(c, static_cast<Back*>(b)->decoded);
      },
      [](void*, uint8_t) {}, [](void*, uint8_t) {}, [](void*, const pc::ControlSequence&) {}};
  pc::EscapeParser glyph_parser;
  for (unsigned char b : glyphs) glyph_parser.Put<kGlyphsOnly>(b, &back);
  if (std::string(back.decoded.begin(), back.decoded.end()) != text) std::abort();
  return 0;
}
