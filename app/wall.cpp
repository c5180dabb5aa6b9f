#include "app/wall.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <limits>

#include "app/header_screen.h"
#include "app/wall_config.h"
#include "app/wall_layout.h"
#include "door/screen/screen_model.h"
#include "door/screen/terminal_output.h"
#include "door/setup/door_state.h"
#include "platform/files/door_files.h"
#include "platform/files/linked_lock.h"
#include "platform/files/unique_file.h"
#include "platform/pc.h"

namespace {

// LineIndex must still hold the entry after the last line shown.
constexpr int16_t kLastEntry = std::numeric_limits<int16_t>::max();

void CloseOrEnd(pc::UniqueFile& file) {
  if (!file.Close()) pc::RunError(pc::kDiskReadError);
}

// Draws a laid-out line run by run, setting each run's colour as the line's
// codes do. A line that is placed starts at its column on the row below;
// otherwise it goes on from the cursor, and a new line follows it.
void DrawLine(const ShownLine& line, bool placed, bool new_line_after) {
  for (size_t r = 0; r < line.runs.size(); ++r) {
    SetColour(line.runs[r].attr);
    // On the caller's last row the move keeps the row, so later lines are
    // drawn over one another there rather than scrolling the header away.
    if (r == 0 && placed) GotoXY(static_cast<uint8_t>(line.column), static_cast<uint8_t>(Door.CursorRow + 1));
    WriteText(line.runs[r].text);
  }
  if (new_line_after) NewLine();
}

// The line being drawn; its room serves the next.
ShownLine g_shown;

}  // namespace

void ShowPlainLine(const OneLiner& text) {
  uint8_t colour = 0;
  if (Config.RandomColours) {
    // Black and dark grey would hardly show; 15 is never drawn.
    do {
      colour = static_cast<uint8_t>(RandomBelow(15));
    } while (colour == 0 || colour == 8);
  }
  LayOutPlainLine(text, Config, colour, g_shown);
  DrawLine(g_shown, true, false);
}

void ShowPipeLine(const OneLiner& text) {
  LayOutPipeLine(text, Config, g_shown);
  DrawLine(g_shown, Config.CentreLines, !Config.CentreLines);
}

void ShowWall() {
  std::string path = DataFilePath();
  // The owner's (or root's) door makes a hard-linked wall's shared lock
  // ready for its other writers before anyone saves.
  pc::ReadyLinkedLock(path);
  pc::UniqueFile file(pc::OpenDoorStream(path, "rb"));
  const bool created = !file;
  if (created) CreateDataFile(path);
  LineIndex = 1;
  ShowHeader();
  if (created) {
    file = pc::UniqueFile(pc::OpenDoorStream(path, "rb"));
    if (!file) pc::RunError(pc::DosErrorFromErrno(errno, pc::kFileNotFound));
  }
  DataFileReader reader(file.Get());
  OneLiner line;
  while (LineIndex < kLastEntry && !pc::BreakFlagSet() && reader.ReadLine(line)) {
    const size_t index = static_cast<size_t>(LineIndex);
    if (LineTable.capacity() <= index) {
      LineTable.reserve(std::min<size_t>(index + 1 + reader.LinesAhead(), static_cast<size_t>(kLastEntry) + 1));
    }
    if (LineTable.size() <= index) LineTable.resize(index + 1);
    LineTable[static_cast<size_t>(LineIndex)] = line;
    if (Config.PipeCodes) {
      ShowPipeLine(line);
    } else {
      ShowPlainLine(line);
    }
    ++LineIndex;
  }
  CloseOrEnd(file);
}
