#include "platform/sysop/sysop_terminal.h"

#include <algorithm>

namespace quipstack::pc {

int RowsToReprint(const std::vector<Cell>& shown, int rows, int columns, int terminal_rows) {
  int last = std::min(rows, terminal_rows) - 2;
  auto blank = [&](int row) {
    for (int col = 0; col < columns; ++col) {
      const Cell& c = shown[static_cast<size_t>(row * columns + col)];
      if ((c.ch != ' ' && c.ch != 0 && c.ch != 0xFF) || (c.attr & 0x70)) return false;
    }
    return true;
  };
  while (last >= 0 && blank(last)) --last;
  return last + 1;
}

}  // namespace quipstack::pc
