// The sysop's terminal as an ordinary xterm-like UTF-8 terminal of 80x25
// (libvterm): feed it what the door drew there, read back what it shows,
// each cell turned back into its code page 437 byte.
#pragma once

#ifdef QS_HAVE_VTERM

#include <string>
#include <vector>

struct VTerm;
struct VTermScreen;

class SysopScreen {
 public:
  SysopScreen();
  ~SysopScreen();
  SysopScreen(const SysopScreen&) = delete;
  SysopScreen& operator=(const SysopScreen&) = delete;

  void Feed(const std::string& bytes);
  // A row as code page 437 bytes ('?' where a glyph has none), trailing
  // blanks removed.
  std::string RowText(int row) const;
  // Whether any row shows the text.
  bool Shows(const std::string& text) const;

  // What a fresh terminal shows after the bytes, row by row.
  static std::vector<std::string> RowsAfter(const std::string& bytes);

 private:
  VTerm* vt_;
  VTermScreen* screen_;
};

#endif  // QS_HAVE_VTERM
