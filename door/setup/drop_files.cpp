#include "door/setup/drop_files.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <cstdio>
#include <optional>
#include <string>

#include "door/setup/door_internals.h"
#include "door/setup/door_state.h"
#include "door/setup/setup_sinks.h"
#include "door/setup/text_utils.h"
#include "platform/files/door_files.h"
#include "platform/files/paths.h"
#include "platform/pc.h"
#include "platform/pc_codes.h"

namespace quipstack {

namespace {

using pc::kCtrlZ;

// One drop file, read a line at a time the way a DOS text file reads: CR ends
// a line and swallows a LF right after it, and Ctrl-Z is the end of the
// file. Where the first line ends in CR, a LF alone is just a character.
// BBSes on Unix end every line with a LF alone; where the first line ends
// that way, LF ends lines too, instead of the whole file reading as one line.
class DropFile {
 public:
  // Opens the file; a name that only differs in case from the one on disk is
  // found too. A directory is no file to read, as on DOS, and neither is a
  // device, a FIFO or a link the door does not follow.
  explicit DropFile(std::string_view name) { file_ = pc::OpenDoorStream(pc::ExistingFileName(name), "rb"); }
  ~DropFile() {
    if (file_) std::fclose(file_);
  }
  DropFile(const DropFile&) = delete;
  DropFile& operator=(const DropFile&) = delete;

  bool IsOpen() const { return file_ != nullptr; }

  // The next line, or nothing when reading it failed. After the end of the
  // file every line is the empty text. A failed read leaves the file broken:
  // no later line is trusted either.
  std::optional<Text> ReadLine() {
    Text line;
    if (failed_) return std::nullopt;
    if (at_end_) return line;
    while (true) {
      const int c = pc::BreakFlagSet() ? EOF : std::fgetc(file_);
      if (c == EOF) {
        if (std::ferror(file_)) {
          failed_ = true;
          return std::nullopt;
        }
        at_end_ = true;
        return line;
      }
      if (c == kCtrlZ) {
        at_end_ = true;
        return line;
      }
      if (c == '\n' && endings_ != Endings::kDos) {
        endings_ = Endings::kUnix;
        return line;
      }
      if (c == '\r') {
        if (endings_ == Endings::kUnknown) endings_ = Endings::kDos;
        const int next = std::fgetc(file_);
        if (next != '\n' && next != EOF) std::ungetc(next, file_);
        if (next == EOF && std::ferror(file_)) failed_ = true;
        return line;
      }
      // Characters beyond the 255th are read and dropped.
      if (line.size() < Text::kMax) line += static_cast<char>(c);
    }
  }

 private:
  // How lines end, decided by the first line end of the file.
  enum class Endings { kUnknown, kDos, kUnix };

  std::FILE* file_ = nullptr;
  Endings endings_ = Endings::kUnknown;
  bool at_end_ = false;
  bool failed_ = false;
};

// Opens a drop file or says on the local screen that it could not.
bool OpenOrNotify(DropFile& file, std::string_view shown_name) {
  if (file.IsOpen()) return true;
  if (SetupReports.notice) SetupReports.notice("Unable to open " + std::string(shown_name));
  return false;
}

// Reads `count` lines and hands each that read to `apply` with its number,
// counted from 1.
template <typename Apply>
void ReadLines(DropFile& file, int count, Apply apply) {
  for (int n = 1; n <= count; ++n) {
    const std::optional<Text> line = file.ReadLine();
    if (line) apply(n, *line);
  }
}

// The caller's whole name on one line: the first name is its first word,
// or the word after a leading "The".
void ApplyFullName(const Text& line) {
  Door.UserName = ProperName(line);
  const std::string_view name = Door.UserName.view();
  const size_t space = name.find(' ');
  if (space == std::string_view::npos) {
    Door.UserFirstName = Door.UserName;
    return;
  }
  Door.UserFirstName = name.substr(0, space);
  if (Door.UserFirstName == "The") Door.UserFirstName = name.substr(space + 1);
}

// Only ever lowers the limit. A negative count is no time limit a BBS would
// mean, and the field cannot hold it: it is ignored.
void ApplyMinutes(int32_t minutes) {
  if (minutes >= 0 && minutes < Door.TimeLimitMinutes) Door.TimeLimitMinutes = static_cast<uint8_t>(minutes);
}

void ApplyMinutesLine(const Text& line) {
  if (const auto n = ReadNumber(line.view())) ApplyMinutes(*n);
}

// The caller's rows, capped by the local text area; fewer than 12 rows is
// no usable screen and changes nothing.
void ApplyRowsLine(const Text& line) {
  const auto n = ReadNumber(line.view());
  if (!n) return;
  const int16_t rows = RowsWithinLocalScreen(*n);
  if (rows >= 12) {
    Door.UserRows = static_cast<uint8_t>(rows);
    Door.UserRowsGiven = true;
  }
}

// The port digit at a fixed position: COM1 is 0, COM0 (local) 255. A line
// too short to hold the position keeps the earlier port.
void ApplyPortAt(const Text& line, size_t position) {
  if (line.size() > position) Door.ComPort = static_cast<uint8_t>(line[position] - 0x31);
}

// A flag in the first character. An empty line says nothing: the field
// keeps its earlier value.
void ApplyAnsiFlag(const Text& line, bool (*is_set)(uint8_t first)) {
  if (!line.empty()) Door.AnsiEnabled = is_set(line[0]);
}

// A node beyond a byte is no line this door can name; it is ignored.
void ApplyNodeLine(const Text& line) {
  if (const auto node = ReadNumber(line.view()); node && *node >= 0 && *node <= 255) {
    Door.LineNumber = static_cast<uint8_t>(*node);
  }
}

// BBSes often write the sysop's name with one trailing space.
Text SysopTrim(const Text& line) {
  Text out = line;
  if (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// A number of the drop record: a line that is no number leaves it as it was.
void ApplyRecordNumber(std::optional<int32_t>& field, const Text& line) {
  if (const auto n = ReadLongNumber(line.view())) field = *n;
}

// The emulation word of the drop record, from a number a format writes.
void ApplyEmulationNumber(const Text& line, std::initializer_list<const char*> words) {
  const auto n = ReadLongNumber(line.view());
  if (n && *n >= 0 && static_cast<size_t>(*n) < words.size()) Door.Drop.Emulation = *(words.begin() + *n);
}

}  // namespace

int16_t RowsWithinLocalScreen(int16_t rows) {
  // Only more rows than the screen has, status row and all, are asked for:
  // 25 rows on a 25-row screen still give the 24 of its text area.
  if (rows > Door.LocalRows + 1 && SetupReports.grow_local_rows) {
    SetupReports.grow_local_rows(static_cast<uint8_t>(std::min<int16_t>(rows, 255)));
  }
  return rows > Door.LocalRows ? static_cast<int16_t>(Door.LocalRows) : rows;
}
void ReadDoorSys() { ReadDoorSys("DOOR.SYS"); }

void ReadDoorSys(const std::string& path) {
  DropFile file(path);
  if (!OpenOrNotify(file, path)) return;
  // Line 36, the caller's alias, goes only into the drop record.
  ReadLines(file, 36, [](int n, const Text& line) {
    switch (n) {
      case 1:
        ApplyPortAt(line, 3);
        break;
      case 2:
        // Like every line, only a line that read: half a line from a failed
        // read is no speed to open the port at.
        Door.BaudText = line;
        break;
      case 4:
        ApplyNodeLine(line);
        ApplyRecordNumber(Door.Drop.Node, line);
        break;
      case 10:
        ApplyFullName(line);
        Door.Drop.RealName = Door.UserName;
        break;
      case 11:
        Door.Drop.Location = line;
        break;
      case 15:
        ApplyRecordNumber(Door.Drop.SecurityLevel, line);
        break;
      case 19:
        ApplyMinutesLine(line);
        break;
      case 20:
        ApplyAnsiFlag(line, [](uint8_t c) { return UpCaseChar(c) == 'G'; });
        if (!line.empty()) {
          const uint8_t first = UpCaseChar(line[0]);
          Door.Drop.Emulation = first == 'G' ? "ANSI" : first == '7' ? "7BIT" : "ASCII";
        }
        break;
      case 21:
        ApplyRowsLine(line);
        break;
      case 26:
        ApplyRecordNumber(Door.Drop.RecordNumber, line);
        break;
      case 35:
        Door.SysopName = ProperName(SysopTrim(line));
        break;
      case 36:
        Door.Drop.Alias = line;
        break;
      default:
        break;
    }
  });
}

void ReadDorinfo(const Text& file_name) {
  DropFile file(file_name.view());
  if (!OpenOrNotify(file, file_name.view())) return;
  ReadLines(file, 12, [](int n, const Text& line) {
    switch (n) {
      case 1:
        Door.BbsName = ProperName(line);
        Door.Drop.BbsName = Door.BbsName;
        break;
      case 2:
        Door.SysopName = ProperName(line);
        break;
      case 3:
        // The sysop's last name, when the BBS gave one.
        if (!line.empty()) {
          if (!Door.SysopName.empty()) Door.SysopName += ' ';
          Door.SysopName += ProperName(line);
        }
        break;
      case 4:
        ApplyPortAt(line, 3);
        break;
      case 5: {
        // "2400 BAUD,N,8,1": the speed is the first word.
        const std::string_view v = line.view();
        const size_t space = v.find(' ');
        Door.BaudText = space == std::string_view::npos ? std::string_view() : v.substr(0, space);
        break;
      }
      case 7:
        Door.UserName = ProperName(line);
        Door.UserFirstName = Door.UserName;
        Door.Drop.RealName = Door.UserName;
        break;
      case 8:
        if (!line.empty()) {
          const Text last = ProperName(line);
          if (!Door.UserName.empty()) Door.UserName += ' ';
          Door.UserName += last;
          if (Door.UserFirstName == "The") Door.UserFirstName = last;
          Door.Drop.RealName = Door.UserName;
        }
        break;
      case 9:
        Door.Drop.Location = line;
        break;
      case 10:
        ApplyAnsiFlag(line, [](uint8_t c) { return c == '1' || c == '3'; });
        ApplyEmulationNumber(line, {"ASCII", "ANSI", "AVATAR", "ANSI"});
        break;
      case 11:
        ApplyRecordNumber(Door.Drop.SecurityLevel, line);
        break;
      case 12:
        ApplyMinutesLine(line);
        break;
      default:
        break;
    }
  });
}

void ReadCallinfo() {
  DropFile file("CALLINFO.BBS");
  if (!OpenOrNotify(file, "CALLINFO.BBS")) return;
  ReadLines(file, 31, [](int n, const Text& line) {
    switch (n) {
      case 1:
        ApplyFullName(line);
        Door.Drop.RealName = Door.UserName;
        break;
      case 3:
        Door.Drop.Location = line;
        break;
      case 4:
        ApplyRecordNumber(Door.Drop.SecurityLevel, line);
        break;
      case 6:
        // COLOR or MONO; the library's own ANSI flag is left to the switches.
        if (line == "COLOR") Door.Drop.Emulation = "ANSI";
        if (line == "MONO") Door.Drop.Emulation = "ASCII";
        break;
      case 8:
        ApplyRecordNumber(Door.Drop.RecordNumber, line);
        break;
      case 5:
        ApplyMinutesLine(line);
        break;
      case 23:
        ApplyRowsLine(line);
        break;
      case 29:
        ApplyPortAt(line, 3);
        break;
      case 31:
        Door.BaudText = line;
        break;
      default:
        break;
    }
  });
}

void ReadChainFile(const Text& file_name) {
  DropFile file(file_name.view());
  if (!OpenOrNotify(file, file_name.view())) return;
  // Whether the caller is remote, from line 15. A missing flag leaves the
  // speed as it was: the file has not said whether the call is local.
  std::optional<bool> remote;
  ReadLines(file, 23, [&remote](int n, const Text& line) {
    switch (n) {
      case 1:
        ApplyRecordNumber(Door.Drop.RecordNumber, line);
        break;
      case 2:
        ApplyFullName(line);
        Door.Drop.Alias = line;
        break;
      case 3:
        Door.Drop.RealName = ProperName(line);
        break;
      case 10:
        ApplyRowsLine(line);
        break;
      case 11:
        ApplyRecordNumber(Door.Drop.SecurityLevel, line);
        break;
      case 14:
        ApplyAnsiFlag(line, [](uint8_t c) { return c == '1'; });
        if (!line.empty()) Door.Drop.Emulation = line[0] == '1' ? "ANSI" : "ASCII";
        break;
      case 15:
        if (!line.empty()) remote = line[0] == '1';
        break;
      case 16: {
        // Seconds left as "3600.000". The whole count is divided, not its
        // low 16 bits, so a caller with many hours is not cut to minutes.
        const std::string_view v = line.view();
        const size_t start = std::min(v.find_first_not_of(' '), v.size());
        const size_t stop = v.find('.', start);
        if (stop == std::string_view::npos) break;
        const auto seconds = ReadLongNumber(v.substr(start, stop - start));
        if (!seconds) break;
        const int32_t minutes = *seconds / 60;
        if (minutes > 0) ApplyMinutes(minutes);
        break;
      }
      case 20:
        if (remote) Door.BaudText = *remote && !(line == "KB") ? line : Text("0");
        break;
      case 21:
        ApplyPortAt(line, 0);
        break;
      case 22:
        Door.BbsName = ProperName(line);
        Door.Drop.BbsName = Door.BbsName;
        break;
      case 23:
        Door.SysopName = ProperName(SysopTrim(line));
        break;
      default:
        break;
    }
  });
}

void ReadDoor32Sys(const std::string& path) {
  DropFile file(path);
  if (!OpenOrNotify(file, path)) return;
  // Line 1 says what kind of line the call is on; lines 2 and 3 describe
  // that line and mean nothing for a local call or an unknown kind.
  std::optional<int32_t> comm_type;
  ReadLines(file, 11, [&comm_type](int n, const Text& line) {
    const bool remote = comm_type && *comm_type != 0;
    switch (n) {
      case 1:
        if (const auto t = ReadLongNumber(line.view()); t && *t >= 0 && *t <= 2) comm_type = *t;
        if (comm_type == 0) {
          Door.BaudText = "0";
          Internals.HandedLineType = 0;
        }
        break;
      case 2:
        if (remote) {
          const auto handle = ReadLongNumber(line.view());
          Internals.HandedLineType = static_cast<uint8_t>(*comm_type);
          Internals.HandedLineHandle = handle && *handle >= 0 ? *handle : -1;
        }
        break;
      case 3:
        // The comm type, not the speed, says whether the call is remote: a
        // telnet BBS that writes 0 here still has a caller on the line.
        if (remote) {
          const auto speed = ReadLongNumber(line.view());
          Door.BaudText = speed && *speed > 0 ? line : Text("38400");
        }
        break;
      case 4:
        Door.BbsName = ProperName(line);
        Door.Drop.BbsName = Door.BbsName;
        break;
      case 5:
        ApplyRecordNumber(Door.Drop.RecordNumber, line);
        break;
      case 6:
        ApplyFullName(line);
        Door.Drop.RealName = Door.UserName;
        break;
      case 7:
        // The caller's handle is the name the caller chose to be known by
        // on this BBS; the real name stands in where the BBS gave none.
        if (!line.empty()) ApplyFullName(line);
        Door.Drop.Alias = line;
        break;
      case 8:
        ApplyRecordNumber(Door.Drop.SecurityLevel, line);
        break;
      case 9:
        ApplyMinutesLine(line);
        break;
      case 10:
        if (const auto emulation = ReadNumber(line.view()); emulation && *emulation >= 0 && *emulation <= 4) {
          Door.AnsiEnabled = *emulation != 0;
        }
        ApplyEmulationNumber(line, {"ASCII", "ANSI", "AVATAR", "RIP", "MAXGFX"});
        break;
      case 11:
        ApplyNodeLine(line);
        ApplyRecordNumber(Door.Drop.Node, line);
        break;
      default:
        break;
    }
  });
}

void ReadDropFileAt(const std::string& path) {
  if (pc::IsDirectory(path)) {
    const std::string door32 = pc::ExistingFileName(pc::JoinPath(path, "DOOR32.SYS"));
    if (pc::PathExists(door32)) {
      ReadDoor32Sys(door32);
    } else {
      ReadDoorSys(pc::JoinPath(path, "DOOR.SYS"));
    }
    return;
  }
  std::string name = pc::FileNameOf(path);
  for (char& c : name) c = static_cast<char>(UpCaseChar(static_cast<uint8_t>(c)));
  if (name == "DOOR32.SYS") {
    ReadDoor32Sys(path);
  } else {
    ReadDoorSys(path);
  }
}

}  // namespace quipstack
