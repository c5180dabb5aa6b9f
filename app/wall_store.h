// The wall's store: "quipstak.dat", oldest line first, as the door reads it,
// creates it and rewrites it under its lock.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "door/setup/bounded_text.h"

inline constexpr const char* kDataFileName = "quipstak.dat";
// Beside the data file: every door that creates or rewrites the wall holds
// an exclusive lock on it meanwhile.
inline constexpr const char* kLockFileSuffix = ".lck";
inline constexpr size_t kMaxLineLength = 80;
// What a fresh wall holds besides the seed line.
inline constexpr const char* kBlankLine = "Blank!";

using OneLiner = BoundedText<kMaxLineLength>;

// The last line of a fresh wall.
std::string SeedLine();

// The lines as read, counted from 1 (entry 0 unused); grows past 50 when the
// file or LineCount asks for it.
extern std::vector<OneLiner> LineTable;
extern int16_t LineIndex;

// Reads the data file's lines: a line ends at CR, an LF right after the CR
// is skipped, a Ctrl-Z ends the file, and a line keeps its first 80
// characters. A failed read ends the program with run-time error 100.
class DataFileReader {
 public:
  // Reads the file from where it stands, in blocks as large as the file (up
  // to a limit): a wall of thousands of lines takes one or two reads.
  explicit DataFileReader(std::FILE* file);
  // The next line; false at the end of the file.
  bool ReadLine(OneLiner& line);
  // How many more lines the block in hand holds at least, so that a table
  // of them can grow once rather than line by line.
  size_t LinesAhead() const;

 private:
  // Reads the next block; false when the file has no more.
  bool Fill();
  std::FILE* file_;
  std::vector<char> block_;
  size_t pos_ = 0;
  size_t end_ = 0;
  bool file_ended_ = false;  // the last read reached the end of the file
  bool ended_ = false;       // the end of the file or a Ctrl-Z has been read
  // A wall written on DOS ends its lines with CR LF, and a bare LF inside a
  // line is part of it. A wall edited on Linux ends them with LF alone; read
  // that way it would be one long line, cut to 80, and the next save would
  // lose every other line. A file without a single CR is read the Linux way;
  // any CR means DOS, so what the door writes always reads back the same.
  void LookForLineEnds();
  enum class Endings { kNotSeen, kCr, kLf } endings_ = Endings::kNotSeen;
};

// The data file's own name on the disk, whatever its case, and where a link
// to it leads. A link the door may not follow ends the call as a file that
// may not be opened, and stays where it is.
std::string DataFilePath();
// A fresh wall at path, under the lock: LineCount - 1 blank lines and the
// seed line; nothing when another door made one meanwhile. A failure ends
// the call with its DOS error.
void CreateDataFile(const std::string& path);

// A change to the wall's lines, oldest first: 0 to write them back, any
// other number to leave the file as it was.
using WallEdit = std::function<int(std::vector<OneLiner>& lines)>;
// Rewrites the wall at path under its lock: the lines the file holds now
// (the newest `newest` of them; none when there is no file yet) go through
// edit, and what it leaves replaces the whole file, through a temporary file
// that is synced and renamed (or in place for a hard-linked wall), so that
// no line another door added meanwhile is lost. 0, the number edit gave, or
// the DOS error number of a failed lock, read or write (the file is then as
// it was).
int RewriteWall(const std::string& path, const WallEdit& edit, size_t newest = SIZE_MAX);
// Adds the new line after the lines the file holds now and keeps the newest
// LineCount of them, under the lock and by replacing the whole file.
void SaveLines(const Text& new_line);
