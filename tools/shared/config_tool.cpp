/*
 * Makes, shows, checks and changes the wall's configuration record from the command line.
 * RunConfigTool takes the options that stand before the command, settles the path and hands the
 * remaining arguments to one command function, whose return value becomes the exit code. Show,
 * check and set start from ReadConfigFile, which keeps the raw bytes beside the decoded record,
 * because checking works on the bytes and editing on the record. New and set apply Field=value
 * texts to a record in memory, and only when they are accepted is it encoded and given to
 * WriteWhole. Warnings about a read-only file or a shrinking wall go to standard error and leave
 * the exit code alone.
 */
#include "tools/shared/config_tool.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "app/sysop_text.h"
#include "app/wall_config.h"
#include "app/wall_edit.h"
#include "platform/files/door_files.h"
#include "platform/files/files.h"
#include "platform/files/unique_file.h"
#include "platform/pc.h"
#include "tools/shared/exit_codes.h"
#include "tools/shared/version.h"

namespace fs = std::filesystem;

namespace {

// The caller picks the stream: help that was asked for, or a call without a command, goes to
// standard output, while an unknown command sends it to standard error after its message.
void PrintUsage(std::ostream& out) {
  out << "Usage: qscfg [--file PATH] COMMAND [ARGS]\n"
         "       qscfg --help | --version\n"
         "\n"
         "Prepares quipstak.cfg, the configuration of the Quipstack one-liner wall.\n"
         "The file is looked for in the current directory unless --file names it.\n"
         "\n"
         "Commands:\n"
         "  new [--force] [Field=value ...]   write a file with sensible defaults\n"
         "                                    (an existing file is kept unless --force;\n"
         "                                    with Field=value that is refused)\n"
         "  show                              print every field, and what check finds\n"
         "  check                             report fields that qscfg would not have\n"
         "                                    written (exit code 1 when there are any)\n"
         "  set Field=value ...               change fields; nothing is written unless\n"
         "                                    every value fits\n"
         "\n"
         "Fields:\n"
         "  Title          text, at most 50 characters (title bar without qsheader.ans)\n"
         "  AskText        text, at most 30 characters (question put before \"Yes\")\n"
         "  InputHeading   text, at most 30 characters (heading above the input field)\n"
         "  PromptChar     one character (in front of the input field)\n"
         "  RandomColours  yes/no (plain lines each get a random colour)\n"
         "  CentreHeader   yes/no (centre the title bar)\n"
         "  PipeCodes      yes/no (lines carry |nn pipe colour codes)\n"
         "  CentreLines    yes/no (centre the lines)\n"
         "  LineCount      number, 1 to 32767 (lines the wall keeps)\n"
         "  LineColour     number, -32768 to 32767; its low byte is the PC colour\n"
         "                 attribute of plain lines (decimal, or hex as 0x1F)\n"
         "\n"
         "Texts are typed in UTF-8 and stored in code page 437, the door's character\n"
         "set; characters it lacks and control codes are refused.\n"
         "Booleans take yes/no, true/false or 1/0. Example:\n"
         "  qscfg set Title=\"Our wall\" CentreHeader=yes LineCount=15\n";
}

// Works on a copy, so the caller's text keeps its spelling for error messages. The cast to
// unsigned char is needed because std::tolower is undefined for negative values, which bytes above
// 7Fh are where char is signed.
std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The record that "new" starts from before its assignments are applied on top. These values are
// not passed through Assign, so a changed default has to keep its limits by hand: 50 characters
// for Title, 30 for the other two texts, and a LineCount of at least 1.
WallConfig Defaults() {
  WallConfig c;
  c.Title = "Quipstack One-Liners";
  c.AskText = "Add a one-liner to the wall?";
  c.InputHeading = "Type your one-liner below:";
  c.PromptChar = '>';
  c.RandomColours = false;
  c.CentreHeader = true;
  c.PipeCodes = false;
  c.CentreLines = false;
  c.LineCount = 10;
  c.LineColour = 7;
  return c;
}

// ---- values -------------------------------------------------------------------

std::optional<bool> ParseBool(std::string_view text) {
  // Case does not matter, so "YES" and "True" are taken. An empty text or a number such as "2"
  // gives nullopt, which the caller turns into an error instead of reading it as no.
  const std::string v = Lower(text);
  if (v == "yes" || v == "true" || v == "1") return true;
  if (v == "no" || v == "false" || v == "0") return false;
  return std::nullopt;
}

// A signed 16-bit number, decimal or 0x hex, with an optional sign.
std::optional<int16_t> ParseInt16(std::string_view text) {
  // Reads the sign, then the base, then the digits, with i as the position throughout. "-0x10"
  // takes the minus, sees 0x, and reads 1 and 0 in base 16, giving -16.
  size_t i = 0;
  bool negative = false;
  // The increment happens for a plus as well, so either sign is stepped over, while only a minus
  // sets the flag.
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  int base = 10;
  // At least one character must follow the prefix. A bare "0x" therefore stays decimal and is
  // refused at the x.
  if (text.size() - i > 2 && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  // Catches an empty text and a lone sign, which would otherwise pass through the loop untouched
  // and count as 0.
  if (i >= text.size()) return std::nullopt;
  long value = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (base == 16 && std::isxdigit(static_cast<unsigned char>(c))) {
      digit = std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
    } else {
      return std::nullopt;
    }
    value = value * base + digit;
    // 32768 itself has to get through here, since the sign is applied only afterwards and -32768
    // is valid. The largest product before the next test is 32768 * 16 + 15 = 524303, which fits a
    // long of 32 bits.
    if (value > 32768) return std::nullopt;  // stop before it can overflow
  }
  if (negative) value = -value;
  // Turns away a positive 32768, which the loop let pass. Hex is not read as a bit pattern: 0xFFFF
  // means 65535 and is refused, so the colour word with those bits is given as -1.
  if (value < -32768 || value > 32767) return std::nullopt;
  return static_cast<int16_t>(value);
}

// N is the room of the field and is deduced from its type, so the limit in the message follows the
// record's definition. The length is measured after conversion to code page 437, where a character
// is one byte: an accented letter that takes two bytes in UTF-8 counts once. The field is assigned
// only after both tests, so a refused text leaves the old one in place.
template <size_t N>
bool SetText(BoundedText<N>& field, std::string_view name, std::string_view value, std::string& error) {
  const auto bytes = Cp437FromSysop(value, name, error);
  if (!bytes) return false;
  if (bytes->size() > N) {
    error = std::string(name) + " is " + std::to_string(bytes->size()) + " characters long; it holds at most " +
            std::to_string(N);
    return false;
  }
  field = *bytes;
  return true;
}

// Applies one Field=value to the record; on failure says why, naming the field.
bool Assign(WallConfig& c, std::string_view assignment, std::string& error) {
  // Splits at the first equals sign, so "Title=a=b" sets the title to "a=b". A text without the
  // sign, or with nothing before it, is refused here.
  const size_t eq = assignment.find('=');
  if (eq == std::string_view::npos || eq == 0) {
    error = "'" + std::string(assignment) + "' is not Field=value";
    return false;
  }
  const std::string_view given = assignment.substr(0, eq);
  const std::string_view value = assignment.substr(eq + 1);
  // Field names match in any case. The messages use the proper spelling instead, except for an
  // unknown name, which is quoted as it was typed.
  const std::string name = Lower(given);

  // Shared by the four yes/no fields. It writes through the reference only when the value parses,
  // and otherwise fills in the error and leaves the field as it was.
  auto boolean = [&](bool& field, const char* field_name) {
    const auto b = ParseBool(value);
    if (!b) {
      error = std::string(field_name) + " takes yes/no, true/false or 1/0, not '" + std::string(value) + "'";
      return false;
    }
    field = *b;
    return true;
  };
  // Checks only that the value fits 16 bits. A field with a narrower range, such as LineCount, has
  // to test that itself after the call.
  auto number = [&](int16_t& field, const char* field_name) {
    const auto n = ParseInt16(value);
    if (!n) {
      error = std::string(field_name) + " takes a whole number from -32768 to 32767, not '" + std::string(value) +
              "'";
      return false;
    }
    field = *n;
    return true;
  };

  if (name == "title") return SetText(c.Title, "Title", value, error);
  if (name == "asktext") return SetText(c.AskText, "AskText", value, error);
  if (name == "inputheading") return SetText(c.InputHeading, "InputHeading", value, error);
  if (name == "promptchar") {
    const auto bytes = Cp437FromSysop(value, "PromptChar", error);
    if (!bytes) return false;
    // Counted in converted bytes, so one character that is several bytes long in UTF-8 is
    // accepted, while an empty value or "->" is refused.
    if (bytes->size() != 1) {
      error = "PromptChar takes exactly one character, not '" + std::string(value) + "'";
      return false;
    }
    c.PromptChar = static_cast<uint8_t>((*bytes)[0]);
    return true;
  }
  if (name == "randomcolours") return boolean(c.RandomColours, "RandomColours");
  if (name == "centreheader") return boolean(c.CentreHeader, "CentreHeader");
  if (name == "pipecodes") return boolean(c.PipeCodes, "PipeCodes");
  if (name == "centrelines") return boolean(c.CentreLines, "CentreLines");
  if (name == "linecount") {
    // The number is stored before its lower limit is tested, so LineCount=0 returns false with 0
    // already in the record. A caller must therefore drop the record after a failure, as the two
    // commands that use AssignAll do.
    if (!number(c.LineCount, "LineCount")) return false;
    if (c.LineCount < 1) {
      error = "LineCount must be at least 1, not " + std::string(value) +
              ": with none the wall keeps no line, yet every caller is told the line was added";
      return false;
    }
    return true;
  }
  if (name == "linecolour") return number(c.LineColour, "LineColour");
  error = "unknown field '" + std::string(given) +
          "' (fields: Title, AskText, InputHeading, PromptChar, RandomColours, CentreHeader, PipeCodes, "
          "CentreLines, LineCount, LineColour)";
  return false;
}

// Every assignment is checked before anything is written.
bool AssignAll(WallConfig& c, const std::vector<std::string>& assignments) {
  // Goes on after a failure so that the sysop sees what is wrong with the whole command line in
  // one run. The good assignments have been applied by then, so on false the record is a mixture
  // and must not be written. When a field is given twice, the later value wins: LineCount=5
  // LineCount=8 leaves 8.
  bool ok = true;
  for (const std::string& a : assignments) {
    std::string error;
    if (!Assign(c, a, error)) {
      std::cerr << "qscfg: " << error << "\n";
      ok = false;
    }
  }
  return ok;
}

// ---- showing ------------------------------------------------------------------

const char* const kColourNames[16] = {"black",     "blue",       "green",       "cyan",
                                      "red",       "magenta",    "brown",       "light grey",
                                      "dark grey", "light blue", "light green", "light cyan",
                                      "light red", "light magenta", "yellow",   "white"};

// Splits the low byte as PC text attributes do: bits 0 to 3 are the foreground, bits 4 to 6 the
// background and bit 7 the blink. 0x1F gives "white on blue". -1 has the low byte FFh, so it gives
// "white on light grey, blinking" with the remark about the low byte.
std::string DescribeColour(int16_t colour) {
  const auto attr = static_cast<uint8_t>(static_cast<uint16_t>(colour) & 0xFF);
  std::string s = kColourNames[attr & 0x0F];
  s += " on ";
  // Three bits only, because the fourth is the blink bit. A background is thus one of the first
  // eight names, and the index stays inside the table.
  s += kColourNames[(attr >> 4) & 0x07];
  if (attr & 0x80) s += ", blinking";
  if (colour < 0 || colour > 0xFF) s += " (only the low byte counts)";
  return s;
}

std::string Quoted(std::string_view text) { return ShownToSysop(text, true); }

// Prints the decoded record, not the bytes of the file, so an oversized length byte or an odd
// boolean does not stand out here. CommandShow runs ReportProblems on the raw bytes afterwards for
// that reason.
void Show(const WallConfig& c, std::ostream& out) {
  auto yes_no = [](bool b) { return b ? "yes" : "no"; };
  out << "Title          " << Quoted(c.Title.view()) << "\n"
      << "AskText        " << Quoted(c.AskText.view()) << "\n"
      << "InputHeading   " << Quoted(c.InputHeading.view()) << "\n"
      << "PromptChar     " << Quoted(std::string(1, static_cast<char>(c.PromptChar))) << "\n"
      << "RandomColours  " << yes_no(c.RandomColours) << "\n"
      << "CentreHeader   " << yes_no(c.CentreHeader) << "\n"
      << "PipeCodes      " << yes_no(c.PipeCodes) << "\n"
      << "CentreLines    " << yes_no(c.CentreLines) << "\n"
      << "LineCount      " << c.LineCount << "\n"
      << "LineColour     " << c.LineColour << " (" << DescribeColour(c.LineColour) << ")\n";
}

// ---- the file -----------------------------------------------------------------

struct FileImage {
  // Needed after decoding too: Problems inspects these bytes, and CommandSet carries over whatever
  // follows the record.
  std::string bytes;  // the whole file as it stands
  WallConfig config;
};

// Reads the whole file; fails with a message when it is missing or too short.
std::optional<FileImage> ReadConfigFile(const fs::path& path) {
  // Opened as the door opens it: no link of another user, no device or FIFO.
  pc::UniqueFile in(pc::OpenDoorStream(path.string(), "rb"));
  if (!in) {
    // Saved at once, because the output below may itself change errno before it is used for the
    // message and the ENOENT test.
    const int error = errno;
    std::cerr << "qscfg: cannot open " << path.string() << ": " << std::strerror(error) << "\n";
    if (error == ENOENT) std::cerr << "       (make one with: qscfg new)\n";
    return std::nullopt;
  }
  FileImage image;
  char buf[4096];
  // Reads until fread returns 0, which means either the end of the file or an error. The two are
  // told apart by ferror, which has to be asked while the stream is still open.
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, in.Get())) > 0;) image.bytes.append(buf, n);
  const bool failed = std::ferror(in.Get()) != 0;
  in.Close();
  if (failed) {
    std::cerr << "qscfg: cannot read " << path.string() << "\n";
    return std::nullopt;
  }
  // A longer file is accepted and a shorter one is not. This is also what keeps DecodeWallConfig
  // and the fixed offsets in Problems from reading past the end, and what makes the substr in
  // CommandSet valid.
  if (image.bytes.size() < kWallConfigSize) {
    std::cerr << "qscfg: " << path.string() << " is " << image.bytes.size() << " bytes long; a configuration is "
              << kWallConfigSize << " bytes (the door would stop with run-time error 100)\n";
    return std::nullopt;
  }
  image.config = DecodeWallConfig(reinterpret_cast<const uint8_t*>(image.bytes.data()));
  return image;
}

// Replaces the file whole through the door's own replacement, so it is
// either the old one or the new one, never a mixture. A symbolic link is
// followed, not replaced, and an existing file keeps its owner and
// permissions (a read-only one, which show warns of, too). A file with
// several hard links (shared between nodes' directories) is rewritten in
// place once the copy has shown that the disk takes it. The sysop may run
// qscfg while another qscfg runs, and neither locks the file, so each
// writes a copy of its own.
bool WriteWhole(const fs::path& path, const std::string& bytes) {
  // Also a link to a file not made yet leads to where it points; a link
  // that the door would not follow is not written through either.
  std::string resolved;
  std::string why;
  if (!pc::ResolveDoorFile(path.string(), resolved, why)) {
    std::cerr << "qscfg: " << why << "; nothing written\n";
    return false;
  }
  if (pc::ReplaceFile(resolved, bytes, {.temp = pc::TempName::kUnique, .even_read_only = true}) != 0) {
    std::cerr << "qscfg: cannot write " << resolved << ": " << std::strerror(errno) << "\n";
    return false;
  }
  return true;
}

// The door opens the file for reading and writing; one it cannot write counts
// as missing, so say so while the sysop is looking.
void WarnIfReadOnly(const fs::path& path) {
  // Only a note: it returns nothing, and the commands that call it do not let it change their exit
  // code.
  if (pc::IsReadOnlyFile(path.string())) {
    std::cerr << "qscfg: note: " << path.string()
              << " is read-only; the door opens it for writing too and will report it as missing\n";
  }
}

// ---- checking -----------------------------------------------------------------

// What in a record no qscfg set would have written: the door reads it all
// the same (a length cut to its field, any non-zero boolean as yes), but
// shows the sysop something else than was meant, or acts on control codes.
std::vector<std::string> Problems(const std::string& bytes) {
  // Expects at least a whole record in bytes, as ReadConfigFile ensures. It looks at the raw bytes
  // because decoding would hide what it searches for. LineColour is not examined, since qscfg
  // accepts the full 16-bit range for it.
  std::vector<std::string> found;
  const auto* b = reinterpret_cast<const uint8_t*>(bytes.data());
  // Bytes from 80h up are not counted as control codes, because code page 437 has glyphs there.
  auto control = [](uint8_t c) { return c < 0x20 || c == 0x7F; };
  auto hex = [](uint8_t c) {
    char text[8];
    std::snprintf(text, sizeof text, "%02Xh", c);
    return std::string(text);
  };
  struct TextField {
    const char* name;
    size_t offset;
    size_t room;
  };
  // A text field is one length byte followed by its room, so the offsets chain: 0 + 1 + 50 = 51,
  // 51 + 1 + 30 = 82, and 82 + 1 + 30 = 113, where PromptChar stands. A change to the record's
  // layout has to be repeated here by hand.
  for (const TextField& f : {TextField{"Title", 0, 50}, TextField{"AskText", 51, 30}, TextField{"InputHeading", 82, 30}}) {
    const size_t length = b[f.offset];
    if (length > f.room) {
      found.push_back(std::string(f.name) + ": its length byte says " + std::to_string(length) +
                      " characters, but the field holds " + std::to_string(f.room) + " (the door cuts it to " +
                      std::to_string(f.room) + ")");
    }
    // The smaller of the two bounds keeps the scan inside the field when the length byte is too
    // large: with 200 in Title's length byte, 50 characters are looked at. Bytes beyond the stated
    // length are left out, as they are not part of the text.
    for (size_t k = 0; k < std::min(length, f.room); ++k) {
      if (control(b[f.offset + 1 + k])) {
        found.push_back(std::string(f.name) + ": character " + std::to_string(k + 1) + " is the control code " +
                        hex(b[f.offset + 1 + k]) + ", which the door would act on instead of showing");
        // One control code is enough for a field, so a text full of them gives a single line. A
        // wrong length is reported separately, and the same field can have both.
        break;
      }
    }
  }
  if (control(b[113])) {
    found.push_back("PromptChar is the control code " + hex(b[113]) +
                    ", which the door would act on instead of showing");
  }
  // The order must match the bytes from 114 on: index 0 is byte 114 and index 3 is byte 117.
  const char* const booleans[] = {"RandomColours", "CentreHeader", "PipeCodes", "CentreLines"};
  for (size_t k = 0; k < 4; ++k) {
    if (b[114 + k] > 1) {
      found.push_back(std::string(booleans[k]) + " is the byte " + hex(b[114 + k]) +
                      ", not 0 or 1 (the door takes it as yes)");
    }
  }
  // Taken through the decoder so that the byte order of the number is settled in one place.
  const int16_t line_count = DecodeWallConfig(b).LineCount;
  if (line_count < 1) {
    found.push_back("LineCount is " + std::to_string(line_count) +
                    ": the wall keeps no line, yet every caller is told the line was added");
  }
  return found;
}

// Prints what check finds; true when nothing.
bool ReportProblems(const fs::path& path, const std::string& bytes, std::ostream& out) {
  // The caller chooses the stream; show and check both pass standard output, since the findings
  // are part of what was asked for. Nothing is printed for a record without findings, so
  // CommandCheck adds its own line then.
  const std::vector<std::string> found = Problems(bytes);
  for (const std::string& p : found) out << "qscfg: " << path.string() << ": " << p << "\n";
  if (!found.empty()) {
    out << "qscfg: " << found.size() << (found.size() == 1 ? " field" : " fields")
        << " that qscfg would not have written; set them with qscfg set, or make a new file with qscfg new --force\n";
  }
  return found.empty();
}

// A LineCount below the lines the wall holds now drops the oldest ones at
// the next caller's save: say so while the sysop can still change it.
void WarnIfWallShrinks(const fs::path& config_path, int16_t line_count) {
  // The wall is looked for in the directory of the configuration file, not in the current one, so
  // --file with another node's path is compared with that node's wall.
  const std::string wall = WallFilePath((config_path.parent_path() / kDataFileName).string());
  const WallRead read = ReadWall(wall);
  // Stays silent when the wall cannot be read, since this is only advice. The std::max keeps a
  // negative count from turning into a huge size_t in the comparison.
  if (!read.error.empty() || read.lines.size() <= static_cast<size_t>(std::max<int16_t>(line_count, 0))) return;
  // With 15 lines on the wall and a LineCount of 10, this gives 5. The subtraction relies on a
  // count of at least 1, which holds for both callers: the number is either the default or one
  // that Assign accepted.
  const size_t lost = read.lines.size() - static_cast<size_t>(line_count);
  std::cerr << "qscfg: warning: " << wall << " holds " << read.lines.size() << " lines; with LineCount "
            << line_count << " the oldest " << lost << (lost == 1 ? " goes" : " go")
            << " when the next caller adds a line (qswall list shows them)\n";
}

// ---- commands -----------------------------------------------------------------

int CommandNew(const fs::path& path, bool path_given, const std::vector<std::string>& args) {
  // --force may stand anywhere among the arguments. Whatever else is given counts as an
  // assignment, so a mistyped option is refused by Assign for not being Field=value.
  bool force = false;
  std::vector<std::string> assignments;
  for (const std::string& a : args) {
    if (a == "--force" || a == "-f") {
      force = true;
    } else {
      assignments.push_back(a);
    }
  }
  // The door finds the file whatever its case, so a QUIPSTAK.CFG counts too.
  const fs::path existing = path_given ? path : fs::path(pc::ExistingFileName(path.string()));
  std::error_code ec;
  // symlink_status looks at the link itself, so a link that points nowhere also counts as an
  // existing file. The error code argument keeps a failed lookup from throwing.
  if (!force && fs::exists(fs::symlink_status(existing, ec))) {
    // Kept as it is, so that a setup script may run this every time; values
    // given for it would be lost, so those are refused.
    if (!assignments.empty()) {
      std::cerr << "qscfg: " << existing.string()
                << " already exists and is kept; change it with 'qscfg set', or replace it with 'qscfg new --force'\n";
      return kExitFailed;
    }
    std::cerr << "qscfg: " << existing.string()
              << " already exists and is kept as it is (use 'qscfg new --force' to replace it)\n";
    return kExitOk;
  }
  WallConfig c = Defaults();
  // Comes before the write, so a bad value leaves even a file that --force would replace
  // untouched.
  if (!AssignAll(c, assignments)) return kExitFailed;
  if (!WriteWhole(existing, EncodeWallConfig(c))) return kExitFailed;
  std::cout << "Wrote " << existing.string() << ":\n";
  Show(c, std::cout);
  // A new configuration can meet a wall that is already there, so the default of 10 lines may be
  // too few for it.
  WarnIfWallShrinks(existing, c.LineCount);
  return kExitOk;
}

// The exit code follows the findings, as with check: a record that can be shown in full still
// gives kExitFailed when ReportProblems has something to say.
int CommandShow(const fs::path& path, const std::vector<std::string>& args) {
  if (!args.empty()) {
    std::cerr << "qscfg: show takes no arguments\n";
    return kExitUsage;
  }
  const auto image = ReadConfigFile(path);
  if (!image) return kExitFailed;
  std::cout << path.string() << ":\n";
  Show(image->config, std::cout);
  if (image->bytes.size() > kWallConfigSize) {
    std::cout << "(the file is " << image->bytes.size() << " bytes long; only the first " << kWallConfigSize
              << " count)\n";
  }
  WarnIfReadOnly(path);
  return ReportProblems(path, image->bytes, std::cout) ? kExitOk : kExitFailed;
}

// Differs from show in printing only findings or the single line of approval. The read-only note
// is reached only when there are no findings.
int CommandCheck(const fs::path& path, const std::vector<std::string>& args) {
  if (!args.empty()) {
    std::cerr << "qscfg: check takes no arguments\n";
    return kExitUsage;
  }
  const auto image = ReadConfigFile(path);
  if (!image) return kExitFailed;
  if (!ReportProblems(path, image->bytes, std::cout)) return kExitFailed;
  std::cout << path.string() << ": every field is one that qscfg writes\n";
  WarnIfReadOnly(path);
  return kExitOk;
}

int CommandSet(const fs::path& path, const std::vector<std::string>& args) {
  if (args.empty()) {
    std::cerr << "qscfg: set needs at least one Field=value\n";
    return kExitUsage;
  }
  auto image = ReadConfigFile(path);
  if (!image) return kExitFailed;
  // Taken before AssignAll overwrites the record in place, for the comparison after the write.
  const int16_t old_line_count = image->config.LineCount;
  if (!AssignAll(image->config, args)) {
    std::cerr << "qscfg: nothing changed\n";
    return kExitFailed;
  }
  // Bytes after the record are not the door's, but they are the sysop's.
  std::string bytes = EncodeWallConfig(image->config);
  // For a file of 130 bytes this puts the 8 bytes after the record behind the 122 new ones. For a
  // file of exactly 122 bytes substr returns an empty text, because a start equal to the size is
  // allowed.
  bytes += image->bytes.substr(kWallConfigSize);
  if (!WriteWhole(path, bytes)) return kExitFailed;
  std::cout << path.string() << ":\n";
  Show(image->config, std::cout);
  // Warns only when this call changed the count, so setting a title does not bring up the wall's
  // size again.
  if (image->config.LineCount != old_line_count) WarnIfWallShrinks(path, image->config.LineCount);
  WarnIfReadOnly(path);
  return kExitOk;
}

}  // namespace

// Only options before the command are read here. The loop stops at the first other argument and
// leaves i on it, so "new --force" reaches CommandNew whole, and "show --help" is refused as an
// argument to show.
int RunConfigTool(const std::vector<std::string>& args) {
  fs::path path = kConfigFileName;
  bool path_given = false;
  size_t i = 0;
  for (; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      PrintUsage(std::cout);
      return kExitOk;
    }
    if (a == "--version") {
      std::cout << ToolVersionLine("qscfg");
      return kExitOk;
    }
    if (a == "--file") {
      if (i + 1 >= args.size()) {
        std::cerr << "qscfg: --file needs a path\n";
        return kExitUsage;
      }
      // The increment steps over the path, so that the loop does not take it for the command. If
      // --file is given more than once, the last one counts.
      path = args[++i];
      path_given = true;
    } else if (a.rfind("--file=", 0) == 0) {
      path = a.substr(7);
      path_given = true;
    } else {
      break;
    }
  }
  if (i >= args.size()) {
    PrintUsage(std::cout);
    // A bare qscfg is treated as a request for help and succeeds, while options without a command,
    // as in "--file x", are a usage error.
    return args.empty() ? kExitOk : kExitUsage;
  }
  const std::string command = args[i];
  const std::vector<std::string> rest(args.begin() + static_cast<long>(i) + 1, args.end());
  // Finds the default name in whatever case it has on disk. A path from --file is used as typed,
  // and CommandNew does this lookup itself, which is why it is told whether a path was given.
  if (!path_given && command != "new") path = pc::ExistingFileName(path.string());

  if (command == "new") return CommandNew(path, path_given, rest);
  if (command == "show") return CommandShow(path, rest);
  if (command == "set") return CommandSet(path, rest);
  if (command == "check") return CommandCheck(path, rest);
  std::cerr << "qscfg: unknown command '" << command << "'\n\n";
  PrintUsage(std::cerr);
  return kExitUsage;
}
