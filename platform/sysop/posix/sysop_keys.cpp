#define NCURSES_WIDECHAR 1
#include "platform/sysop/sysop_keys.h"

#include <ncursesw/curses.h>

#include "platform/pc_codes.h"
#include "platform/sysop/key_codes.h"

namespace quipstack::pc {

namespace {

// Key codes of our own for xterm-style sequences the terminal description
// may lack.
constexpr int kOwnKeyBase = 0x1000;
struct ExtraKey {
  const char* sequence;
  uint8_t scan;
};
constexpr ExtraKey kExtraKeys[] = {
    {"\x1b[1;5H", 119}, {"\x1b[1;5F", 117}, {"\x1b[5;5~", 132}, {"\x1b[6;5~", 118}, {"\x1b[1;5D", 115},
    {"\x1b[1;5C", 116}, {"\x1b[1;5A", 141}, {"\x1b[1;5B", 145}, {"\x1b[7^", 119},   {"\x1b[8^", 117},
    {"\x1b[1~", 71},    {"\x1b[4~", 79},    {"\x1b[7~", 71},    {"\x1b[8~", 79},    {"\x1b[H", 71},
    {"\x1b[F", 79},     {"\x1bOH", 71},     {"\x1bOF", 79},     {"\x1b[A", 72},     {"\x1b[B", 80},
    {"\x1b[C", 77},     {"\x1b[D", 75},     {"\x1bOA", 72},     {"\x1bOB", 80},     {"\x1bOC", 77},
    {"\x1bOD", 75},     {"\x1b[5~", 73},    {"\x1b[6~", 81},    {"\x1b[2~", 82},    {"\x1b[3~", 83},
    {"\x1bOP", 59},     {"\x1bOQ", 60},     {"\x1bOR", 61},     {"\x1bOS", 62},     {"\x1b[11~", 59},
    {"\x1b[12~", 60},   {"\x1b[13~", 61},   {"\x1b[14~", 62},   {"\x1b[15~", 63},   {"\x1b[17~", 64},
    {"\x1b[18~", 65},   {"\x1b[19~", 66},   {"\x1b[20~", 67},   {"\x1b[21~", 68},
};

}  // namespace

void SysopKeyboard::Start() {
  set_escdelay(25);  // a lone ESC must not wait long for the rest of a sequence
  keypad(stdscr, TRUE);
  nodelay(stdscr, TRUE);
  meta(stdscr, TRUE);
  int next_code = kOwnKeyBase;
  for (const auto& k : kExtraKeys) {
    int code = key_defined(k.sequence);
    if (code <= 0) {
      if (code < 0) continue;  // a prefix of another key: leave the terminal's own
      code = next_code++;
      define_key(k.sequence, code);
    }
    extra_keys_.emplace_back(code, k.scan);
  }
}

void SysopKeyboard::Push(uint8_t ch, uint8_t scan) {
  if (!keys_.Push(static_cast<uint16_t>(scan << 8 | ch))) beep();  // as the BIOS at a full buffer
}

void SysopKeyboard::DecodeFunctionKey(int code) {
  struct Named {
    int code;
    uint8_t ch, scan;
  };
  static const Named kNamed[] = {
      {KEY_UP, 0, 72},    {KEY_DOWN, 0, 80},  {KEY_LEFT, 0, 75},   {KEY_RIGHT, 0, 77},   {KEY_HOME, 0, 71},
      {KEY_END, 0, 79},   {KEY_PPAGE, 0, 73}, {KEY_NPAGE, 0, 81},  {KEY_IC, 0, 82},      {KEY_DC, 0, 83},
      {KEY_A1, 0, 71},    {KEY_A3, 0, 73},    {KEY_B2, 0, 76},     {KEY_C1, 0, 79},      {KEY_C3, 0, 81},
      {KEY_BTAB, 0, 15},  {KEY_BACKSPACE, 8, 14}, {KEY_ENTER, 13, 28}, {KEY_F(11), 0, 133}, {KEY_F(12), 0, 134},
  };
  for (const auto& k : kNamed) {
    if (k.code == code) return Push(k.ch, k.scan);
  }
  if (code >= KEY_F(1) && code <= KEY_F(10)) return Push(0, static_cast<uint8_t>(59 + code - KEY_F(1)));
  if (code >= KEY_F(13) && code <= KEY_F(22)) return Push(0, static_cast<uint8_t>(84 + code - KEY_F(13)));
  if (code >= KEY_F(25) && code <= KEY_F(34)) return Push(0, static_cast<uint8_t>(94 + code - KEY_F(25)));
  if (code >= KEY_F(49) && code <= KEY_F(58)) return Push(0, static_cast<uint8_t>(104 + code - KEY_F(49)));
  for (const auto& [extra, scan] : extra_keys_) {
    if (extra == code) return Push(0, scan);
  }
  // Resizes, mouse events and keys a PC keyboard lacks are dropped.
}

bool SysopKeyboard::Pump() {
  bool resized = false;
  wint_t c = 0;
  int rc = wget_wch(stdscr, &c);
  while (rc != ERR) {
    if (rc == KEY_CODE_YES && c == KEY_RESIZE) {
      resized = true;
      rc = wget_wch(stdscr, &c);
      continue;
    }
    if (rc == KEY_CODE_YES) {
      DecodeFunctionKey(static_cast<int>(c));
      rc = wget_wch(stdscr, &c);
      continue;
    }
    if (c != kEsc) {
      DecodeChar(static_cast<char32_t>(c));
      rc = wget_wch(stdscr, &c);
      continue;
    }
    // ESC: a letter or digit right behind it is an Alt key; nothing behind
    // it (ncurses has waited the escape delay) is a plain Esc.
    wint_t next = 0;
    const int rc2 = wget_wch(stdscr, &next);
    const auto alt = rc2 == OK ? AltKeyOf(static_cast<char32_t>(next)) : std::nullopt;
    if (alt) {
      Push(0, static_cast<uint8_t>(*alt >> 8));
    } else {
      Push(kEsc, 1);
      rc = rc2;
      c = next;
      continue;
    }
    rc = wget_wch(stdscr, &c);
  }
  return resized;
}

}  // namespace quipstack::pc
