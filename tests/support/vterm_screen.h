// A real terminal emulator (libvterm) standing in for the caller's terminal:
// feed it the bytes the door sends, read back each cell as a code page 437
// character and a PC attribute.
//
// It behaves as the DOS-style BBS terminal the door writes for:
// - a character written in the last column takes the cursor to the next row
//   at once (libvterm would hold the wrap back until the next character);
// - a form feed and ESC[2J clear the screen and home the cursor;
// - bytes below 32 other than bell, backspace, tab, line feed, carriage
//   return and escape, and byte 127, are drawn as their code page 437 glyphs;
// - ESC[s and ESC[u save and restore the cursor's place.
//
// Made as a plain VT terminal instead, it is libvterm as it comes, with
// UTF-8 and the deferred wrap at the last column, fed the bytes unchanged:
// an xterm-like caller's terminal.
#pragma once

#ifdef QS_HAVE_VTERM

#include <cstdint>
#include <string>
#include <string_view>

struct VTerm;
struct VTermScreen;
struct VTermState;

class VtermScreen {
 public:
  struct Cell {
    uint8_t ch;
    uint8_t attr;
    bool operator==(const Cell&) const = default;
  };

  enum class Kind { kBbs, kPlainVt };
  explicit VtermScreen(int rows, int columns = 80, Kind kind = Kind::kBbs);
  ~VtermScreen();
  VtermScreen(const VtermScreen&) = delete;
  VtermScreen& operator=(const VtermScreen&) = delete;

  void Feed(std::string_view bytes);

  // Colours as the terminal draws them: red, green, blue.
  struct Rgb {
    uint8_t r, g, b;
    bool operator==(const Rgb&) const = default;
  };
  struct Colours {
    Rgb fg, bg;
    bool own_fg, own_bg;  // the terminal's own colour, not one it was sent
  };
  // The terminal's own colours, as its user chose them (black on white).
  void SetOwnColours(Rgb fg, Rgb bg);
  Colours ColoursAt(int row, int col) const;

  int Rows() const { return rows_; }
  int Columns() const { return columns_; }
  Cell At(int row, int col) const;
  // The characters of a row with trailing blanks removed.
  std::string RowText(int row) const;
  int CursorRow() const;
  int CursorCol() const;

  // Code page 437 to Unicode and back (0 when the code point has no byte).
  static uint32_t ToUnicode(uint8_t ch);
  static uint8_t FromUnicode(uint32_t code_point);

 private:
  enum class Parse { kText, kEscape, kControlSequence };

  void Push(std::string_view bytes);
  void PushGlyph(uint8_t ch);
  void EndControlSequence(uint8_t final_byte);

  int rows_;
  int columns_;
  Kind kind_;
  VTerm* vt_;
  VTermScreen* screen_;
  VTermState* state_;
  Parse parse_ = Parse::kText;
  std::string sequence_;  // the parameters of the sequence being read
  int saved_row_ = 0;     // the place kept by ESC[s
  int saved_col_ = 0;
};

#endif  // QS_HAVE_VTERM
