// qskeys: shows, on the local screen, what the door would see of each key
// the sysop presses: the BIOS (character, scan code) pair. Above the key log
// stand every code page 437 glyph and every PC colour, so a sysop can check
// that their terminal draws the door's screen right. Esc twice ends it.
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>

#include "platform/pc.h"
#include "platform/machine/real_pc.h"
#include "tools/shared/exit_codes.h"
#include "tools/shared/version.h"

namespace {

constexpr int kGlyphTop = 2;    // 8 rows of 32 glyphs
constexpr int kColourTop = 11;  // 8 backgrounds by 16 foregrounds
constexpr int kBlinkRow = 19;
constexpr int kLogTop = 21;

void PutCell(int row, int col, uint8_t ch, uint8_t attr) {
  pc::Registers r;
  r.SetAH(0x02);
  r.SetDH(static_cast<uint8_t>(row));
  r.SetDL(static_cast<uint8_t>(col));
  pc::Intr(0x10, r);
  pc::Registers w;
  w.SetAH(0x09);
  w.SetAL(ch);
  w.SetBL(attr);
  w.cx = 1;
  pc::Intr(0x10, w);
}

void PutText(int row, int col, const std::string& text, uint8_t attr) {
  for (unsigned char ch : text) PutCell(row, col++, ch, attr);
}

int LastRow() {
  pc::Registers f;
  f.ax = 0x1130;
  f.SetDL(24);
  pc::Intr(0x10, f);
  return f.DL();
}

void DrawCharts(int last_row) {
  // Cleared by scrolling, not by a mode set, which would give back 25 rows.
  pc::Registers clear;
  clear.SetAH(0x06);
  clear.SetAL(0);
  clear.SetBH(0x07);
  clear.SetDH(static_cast<uint8_t>(last_row));
  clear.SetDL(79);
  pc::Intr(0x10, clear);
  PutText(0, 0, " qskeys: each key as the door sees it (character, scan code). Esc twice ends. ", 0x1F);
  for (int i = 0; i < 256; ++i) {
    const int row = kGlyphTop + i / 32;
    if (i % 32 == 0) {
      char label[8];
      std::snprintf(label, sizeof label, "%02Xh", i);
      PutText(row, 0, label, 0x08);
    }
    PutCell(row, 4 + 2 * (i % 32), static_cast<uint8_t>(i), 0x07);
  }
  for (int bg = 0; bg < 8; ++bg) {
    for (int fg = 0; fg < 16; ++fg) {
      const auto attr = static_cast<uint8_t>(bg << 4 | fg);
      char label[4];
      std::snprintf(label, sizeof label, "%02X", attr);
      PutText(kColourTop + bg, 4 + 3 * fg, label, attr);
    }
  }
  PutText(kBlinkRow, 4, "blink", 0x8E);
  PutText(kBlinkRow, 10, "blink", 0xCF);
}

std::string Describe(uint16_t key) {
  const unsigned ch = key & 0xFF;
  const unsigned scan = key >> 8;
  char text[80];
  std::snprintf(text, sizeof text, "character %3u (%02Xh)   scan code %3u (%02Xh)", ch, ch, scan, scan);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  static pc::RealPC machine;
  pc::SetMachine(&machine);
  pc::SetCommandLine(argc, argv);
  if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
    std::fputs(ToolVersionLine("qskeys").c_str(), stdout);
    return kExitOk;
  }
  if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs("Usage: qskeys\n"
               "       qskeys --help | --version\n\n"
               "Shows on this terminal every code page 437 glyph and PC colour the way the\n"
               "Quipstack door draws them, then the BIOS character and scan code of each\n"
               "key pressed, as the door sees them. Esc twice ends it.\n",
               stdout);
    return kExitOk;
  }
  if (!machine.HasSysopTerminal()) {
    std::fputs("qskeys needs a terminal on its standard input and output\n", stderr);
    return kExitUsage;
  }
  const int last_row = LastRow();
  DrawCharts(last_row);
  std::deque<std::string> log;
  bool esc_before = false;
  // Ends with its terminal too: no key can come any more.
  while (machine.HasSysopTerminal()) {
    pc::Registers peek;
    peek.SetAH(0x01);
    pc::Intr(0x16, peek);
    if (peek.zf) continue;  // the PC sleeps inside the poll while nothing comes
    pc::Registers read;
    read.SetAH(0x00);
    pc::Intr(0x16, read);
    log.push_back(Describe(read.ax));
    while (static_cast<int>(log.size()) > last_row - kLogTop + 1) log.pop_front();
    for (size_t i = 0; i < log.size(); ++i) {
      PutText(kLogTop + static_cast<int>(i), 0, log[i] + std::string(80 - log[i].size(), ' '), 0x0E);
    }
    const bool esc = read.AL() == 27;
    if (esc && esc_before) break;
    esc_before = esc;
  }
  pc::Halt(0);
}
