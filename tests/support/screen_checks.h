// Reading the door's screen model and comparing it with the local screen, for
// the tests of the output path.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "door/door.h"
#include "door/setup/door_internals.h"
#include "platform/scripted_pc.h"
#include "platform/scripted_screen.h"
#include "platform/sysop/video_buffer.h"

// The model's line of a caller row (0 = TopLine), or none.
inline const ScreenLine* ModelLine(int row) {
  const ScreenLine* line = Internals.TopLine;
  for (int i = 0; i < row && line != nullptr; ++i) line = line->Next;
  return line;
}

inline std::string ModelRow(int row) {
  const ScreenLine* line = ModelLine(row);
  if (line == nullptr) return {};
  return std::string(reinterpret_cast<const char*>(line->Chars), 80);
}

inline std::string ModelRowTrimmed(int row) {
  std::string s = ModelRow(row);
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

inline uint8_t ModelAttr(int row, int col) { return ModelLine(row)->Attrs[col]; }

// Every cell of the model equals the local screen's cell at the same row
// (the two screens' rows coincide: no offset).
inline void ExpectModelMatchesLocal(const pc::ScriptedPC& pc) {
  ASSERT_TRUE(Door.ScreenModelReady);
  for (int row = 0; row < Door.UserRows; ++row) {
    const ScreenLine* line = ModelLine(row);
    for (int col = 0; col < 80; ++col) {
      const pc::Cell& cell = pc.video.At(row, col);
      if (cell.ch != line->Chars[col] || cell.attr != line->Attrs[col]) {
        ADD_FAILURE() << "row " << row << " col " << col << ": model '" << line->Chars[col] << "'/"
                      << int(line->Attrs[col]) << ", local '" << cell.ch << "'/" << int(cell.attr);
        return;
      }
    }
  }
  EXPECT_EQ(Door.LocalCol, Door.CursorCol);
  EXPECT_EQ(Door.LocalRow, Door.CursorRow);
  EXPECT_EQ(pc.video.CursorRow(), Door.LocalRow);
  EXPECT_EQ(pc.video.CursorCol(), Door.LocalCol);
}

// Puts the cursor somewhere and writes a text there, through the door.
inline void WriteAt(uint8_t row, uint8_t col, const std::string& text) {
  PlaceCursor(row, col);
  for (char c : text) PutPrintable(static_cast<uint8_t>(c));
}

// An ANSI file of tests/fixtures/ansi up to its end-of-file mark (Ctrl-Z),
// where the picture ends and its description begins; empty when missing.
inline std::string ReadAnsiFixture(const std::string& name) {
  std::ifstream in(std::string(QS_SOURCE_DIR) + "/tests/fixtures/ansi/" + name, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return bytes.substr(0, bytes.find('\x1a'));
}

inline void FeedAnsi(const std::string& bytes) {
  for (char c : bytes) AnsiFeed(static_cast<uint8_t>(c));
}
