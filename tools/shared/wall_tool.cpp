/*
 * Runs the qswall command line: it reads the global options, picks a command, and turns the result
 * into one of the shared exit codes. A command checks its own arguments first, and where it takes
 * new text or a file to import, that is converted or read in full before the wall is touched. The
 * commands that change lines go through Change, which holds their report back, and then Edit,
 * which hands a callback to EditWall; export uses Edit alone, and list only reads. Line numbers
 * are resolved inside the callback, against the lines it is given, because the wall may have moved
 * on since the sysop listed it. Results go to the out stream and notes and errors to err, so
 * output can be piped.
 */
#include "tools/shared/wall_tool.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <set>
#include <sstream>
#include <string_view>

#include "app/sysop_text.h"
#include "app/wall_config.h"
#include "app/wall_edit.h"
#include "app/wall_export.h"
#include "platform/files/door_files.h"
#include "platform/files/files.h"
#include "platform/files/unique_file.h"
#include "platform/pc.h"
#include "tools/shared/exit_codes.h"
#include "tools/shared/version.h"

namespace fs = std::filesystem;

namespace {

// The caller chooses the stream: help that was asked for goes to standard output, help that
// follows a mistake to standard error.
void PrintUsage(std::ostream& out, const std::vector<WallToolCommand>& more) {
  out << "Usage: qswall [--file PATH] [--config PATH] COMMAND [ARGS]\n"
         "       qswall --help | --version\n"
         "\n"
         "Keeps quipstak.dat, the wall of the Quipstack one-liner door. The wall is\n"
         "looked for in the current directory unless --file names it; its\n"
         "configuration (for LineCount and the colours) is quipstak.cfg beside it\n"
         "unless --config names one. Every change is made under the wall's lock, the\n"
         "way a door adds a line, so lines that callers add meanwhile are kept.\n"
         "\n"
         "Commands:\n"
         "  list [--plain]           the lines, oldest first, numbered (in their colours\n"
         "                           on a terminal, unless --plain)\n"
         "  remove N|N-M ...         take lines off by their numbers in list\n"
         "  remove --text TEXT       take off every line that is exactly TEXT\n"
         "  add TEXT                 put a line on the wall as the newest, as a caller\n"
         "                           would (at most 77 characters)\n"
         "  edit N TEXT              replace line N\n"
         "  clear-seed               take off the \"Blank!\" lines and the seed line of a\n"
         "                           fresh wall\n"
         "  import [--append] [--utf8] FILE\n"
         "                           replace the lines with those of another wall (after\n"
         "                           them with --append); --utf8 reads FILE as UTF-8 text\n"
         "  export [--html FILE] [--json FILE]\n"
         "                           write the wall as a web page and/or as JSON (- for\n"
         "                           standard output), through a temporary file and a\n"
         "                           rename\n";
  // Extra commands follow straight after the built-in ones and nothing is added around them, so
  // each usage text must bring its own indentation and line ends.
  for (const WallToolCommand& c : more) out << c.usage;
  out << "\n"
         "Texts are typed in UTF-8 and stored in code page 437; characters it lacks\n"
         "and control codes are refused. Numbers count from the oldest line: a door\n"
         "that adds to a full wall drops the oldest line and every number goes down\n"
         "by one, so on a busy wall check the line that remove reports, or use\n"
         "remove --text.\n";
}

// An unset config_path means the configuration is looked for beside the wall. A set one means the
// sysop named it, and then a file that cannot be read is always mentioned.
struct Options {
  std::string wall = kDataFileName;
  std::optional<std::string> config_path;
};

// The configuration the door would read beside the wall; nothing when there
// is none (or it is too short for the door to run at all).
std::optional<WallConfig> LoadToolConfig(const Options& options, std::ostream& err, bool say_missing) {
  // From here on an empty path stands for "not named"; RunWallTool refuses an empty --config so
  // that the two cannot be confused.
  std::string path = options.config_path ? *options.config_path : std::string();
  if (path.empty()) {
    // For a bare name such as quipstak.dat the parent path is empty, and joining it with the file
    // name gives just that name, so the current directory is searched.
    const fs::path dir = fs::path(options.wall).parent_path();
    path = pc::ExistingFileName((dir / kConfigFileName).string());
  }
  const pc::UniqueFile file(pc::OpenDoorStream(path, "rb"));
  uint8_t record[kWallConfigSize];
  // A file shorter than the record counts as no configuration at all, so a half-filled record is
  // never decoded. Bytes after the record are not read.
  const bool whole = file && std::fread(record, 1, sizeof record, file.Get()) == sizeof record;
  if (!whole) {
    if (say_missing || options.config_path) {
      err << "qswall: note: no configuration at " << path << "; lines are shown as plain lines in light grey\n";
    }
    return std::nullopt;
  }
  return DecodeWallConfig(record);
}

// "7" or "3-5", counted from 1, within 1..count.
bool ParseNumbers(const std::string& arg, size_t count, std::set<size_t>& numbers, std::string& error) {
  // Digits only, with no sign or spaces. Nine digits at most keep the value at 999999999 or below,
  // which fits even a 32-bit size_t, so the sum cannot overflow.
  auto number = [](std::string_view text) -> std::optional<size_t> {
    if (text.empty() || text.size() > 9) return std::nullopt;
    size_t n = 0;
    for (char c : text) {
      if (c < '0' || c > '9') return std::nullopt;
      n = n * 10 + static_cast<size_t>(c - '0');
    }
    return n;
  };
  // For "3-5" the dash is at 1, giving "3" and "5"; for "7" there is no dash, the whole text is
  // the first number and the last is the same. "3-" and "-5" leave an empty half and "3-5-7"
  // leaves "5-7", so all three are refused.
  const size_t dash = arg.find('-');
  const auto first = number(std::string_view(arg).substr(0, dash));
  const auto last = dash == std::string::npos ? first : number(std::string_view(arg).substr(dash + 1));
  if (!first || !last || *first > *last) {
    error = "'" + arg + "' is not a line number (or a range such as 3-5)";
    return false;
  }
  if (*first < 1 || *last > count) {
    error = "there is no line " + std::to_string(*first < 1 ? *first : *last) + "; the wall holds " +
            std::to_string(count) + (count == 1 ? " line" : " lines");
    return false;
  }
  // The set merges repeats and overlaps, so "2-4 3" names three lines. The range check above also
  // bounds this loop by the size of the wall.
  for (size_t n = *first; n <= *last; ++n) numbers.insert(n);
  return true;
}

// Puts back together a text that the shell split into words, with one space between them; runs of
// spaces survive only inside a quoted argument.
std::string Joined(const std::vector<std::string>& words, size_t from) {
  std::string text;
  for (size_t i = from; i < words.size(); ++i) text += (i > from ? " " : "") + words[i];
  return text;
}

std::string Shown(const OneLiner& line) { return ShownToSysop(line.view(), true); }

// Keeps the newest LineCount lines, as the door's save does.
void KeepLineCount(std::vector<OneLiner>& lines, const std::optional<WallConfig>& config, std::ostream& out) {
  // Without a configuration, or with a LineCount below 1, nothing is trimmed. That test must come
  // before the cast, which would turn a negative count into a huge one.
  if (!config || config->LineCount < 1 || lines.size() <= static_cast<size_t>(config->LineCount)) return;
  // With 12 lines and a LineCount of 10 this is 2: the first two lines, the oldest, are reported
  // and then erased. The report has to come first, while the lines still exist.
  const size_t drop = lines.size() - static_cast<size_t>(config->LineCount);
  for (size_t k = 0; k < drop; ++k) out << "Dropped the oldest line (LineCount is " << config->LineCount << "): " << Shown(lines[k]) << "\n";
  lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(drop));
}

// Lines of a UTF-8 text file, each under the sysop's rules but up to a
// wall line's 80 characters.
bool Utf8Lines(const std::string& bytes, std::vector<OneLiner>& lines, std::string& error) {
  // The number counts the lines of the file from 1 and serves the error messages only.
  size_t at = 0, number = 0;
  while (at < bytes.size()) {
    size_t end = bytes.find('\n', at);
    // The last line may lack its newline. A file that does end in one gives no extra empty line,
    // since the position then equals the size and the loop stops.
    if (end == std::string::npos) end = bytes.size();
    std::string text = bytes.substr(at, end - at);
    // Takes off the carriage return of a CR LF line end, so "a\r\nb" gives "a" and "b"; otherwise
    // it would reach the conversion as a control code.
    if (!text.empty() && text.back() == '\r') text.pop_back();
    at = end + 1;
    ++number;
    // The first line that fails ends the whole read. Lines converted before it stay in the vector,
    // so a caller must not use them after a false return.
    const auto converted = Cp437FromSysop(text, "line " + std::to_string(number), error);
    if (!converted) return false;
    // Measured after conversion, when each character is one byte of code page 437: an accented
    // letter that took two bytes in UTF-8 counts once.
    if (converted->size() > kMaxLineLength) {
      error = "line " + std::to_string(number) + " is " + std::to_string(converted->size()) +
              " characters long; a wall's line holds at most 80";
      return false;
    }
    lines.emplace_back(*converted);
  }
  return true;
}

// Writes a file whole, the way the wall is written, so that a web server
// serves the old page or the new one; "-" is standard output.
bool WriteExport(const std::string& target, const std::string& contents, std::ostream& out, std::ostream& err) {
  if (target == "-") {
    out << contents;
    return true;
  }
  // The result is an error code, with zero for success, so entering the branch means the write
  // failed.
  if (const int e = pc::ReplaceFile(pc::RealFileName(target), contents)) {
    // A file being made cannot be "not found": it is its directory that is not there.
    err << "qswall: cannot write " << target << ": " << DosErrorText(e == pc::kFileNotFound ? pc::kPathNotFound : e)
        << "\n";
    return false;
  }
  return true;
}

// The one place where this code calls EditWall, shared by the changing commands and export. The
// create flag is passed on: add and import set it, while the commands that need lines already
// there do not.
int Edit(const Options& options, bool create, const SysopEdit& edit, std::ostream& err) {
  std::string message;
  if (EditWall(WallFilePath(options.wall), create, edit, message)) return kExitOk;
  err << "qswall: " << message << "\n";
  return kExitFailed;
}

// A change that says what it did: what it writes to `report` reaches `out`
// only once the wall has been written, so a refused change is never also
// reported as made.
using ReportedEdit =
    std::function<EditOutcome(std::vector<OneLiner>& lines, std::string& message, std::ostream& report)>;
int Change(const Options& options, bool create, const ReportedEdit& edit, std::ostream& out, std::ostream& err) {
  std::ostringstream report;
  const int code = Edit(options, create, [&](std::vector<OneLiner>& lines, std::string& message) {
    // Starts the report afresh each time the edit is called, so a repeated call could not leave
    // the text of an earlier one in it.
    report.str("");
    return edit(lines, message, report);
  }, err);
  if (code == kExitOk) out << report.str();
  return code;
}

int CommandList(const Options& options, const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                bool terminal) {
  // Output that is not a terminal is plain already, so --plain changes nothing there but is still
  // accepted.
  bool plain = !terminal;
  for (const std::string& a : args) {
    if (a != "--plain") {
      err << "qswall: list takes only --plain\n";
      return kExitUsage;
    }
    plain = true;
  }
  const std::string path = WallFilePath(options.wall);
  const WallRead read = ReadWall(path);
  if (!read.error.empty()) {
    err << "qswall: " << read.error << "\n";
    return kExitFailed;
  }
  // A plain listing keeps the default settings and never looks for the configuration, so it prints
  // no note about it either.
  WallConfig config;
  if (!plain) {
    // As the door shows the lines; with no configuration to say, the pipe
    // codes are shown as colours.
    if (const auto found = LoadToolConfig(options, err, false)) {
      config = *found;
    } else {
      config.PipeCodes = true;
    }
    config.CentreLines = false;  // numbered rows, not the screen
  }
  out << WallListing(LayOutWall(read.lines, config), !plain);
  // Said on the error stream, so that a script reading the list does not take it for a line. An
  // empty wall is still a success.
  if (read.lines.empty()) err << "qswall: the wall is empty\n";
  return kExitOk;
}

int CommandRemove(const Options& options, const std::vector<std::string>& args, std::ostream& out,
                  std::ostream& err) {
  if (args.empty()) {
    err << "qswall: remove needs line numbers, or --text TEXT\n";
    return kExitUsage;
  }
  // Recognised only as the first argument; everything after it belongs to the text, even words
  // that look like options or numbers.
  if (args[0] == "--text") {
    if (args.size() < 2) {
      err << "qswall: remove --text needs the line's text\n";
      return kExitUsage;
    }
    std::string error;
    // Stored lines are in code page 437, so the text is converted before it is compared; the match
    // is then exact, byte for byte, including case and spaces.
    const auto wanted = Cp437FromSysop(Joined(args, 1), "the text", error);
    if (!wanted) {
      err << "qswall: " << error << "\n";
      return kExitFailed;
    }
    return Change(options, false, [&](std::vector<OneLiner>& lines, std::string& message, std::ostream& report) {
      // The lines to keep are moved to the front in their old order, and what lies from here to
      // the end is surplus. The count has to be taken before the erase, which invalidates this
      // iterator.
      const auto gone = std::remove_if(lines.begin(), lines.end(), [&](const OneLiner& l) { return l.view() == *wanted; });
      const auto count = lines.end() - gone;
      if (count == 0) {
        message = "no line is " + ShownToSysop(*wanted, true) + "; nothing changed";
        return EditOutcome::kRefuse;
      }
      lines.erase(gone, lines.end());
      report << "Removed " << count << (count == 1 ? " line: " : " lines: ") << ShownToSysop(*wanted, true) << "\n";
      return EditOutcome::kWrite;
    }, out, err);
  }
  return Change(options, false, [&](std::vector<OneLiner>& lines, std::string& message, std::ostream& report) {
    std::set<size_t> numbers;
    // Every argument is checked before any line goes, so one bad number refuses the whole command.
    // All numbers mean positions before the removal: "1 2" takes off the first two lines, not the
    // first and third.
    for (const std::string& a : args) {
      if (!ParseNumbers(a, lines.size(), numbers, message)) {
        message += "; nothing changed";
        return EditOutcome::kRefuse;
      }
    }
    std::vector<OneLiner> kept;
    for (size_t n = 1; n <= lines.size(); ++n) {
      if (numbers.count(n)) {
        report << "Removed line " << n << ": " << Shown(lines[n - 1]) << "\n";
      } else {
        kept.push_back(lines[n - 1]);
      }
    }
    lines = std::move(kept);
    return EditOutcome::kWrite;
  }, out, err);
}

int CommandAdd(const Options& options, const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.empty()) {
    err << "qswall: add needs the line's text\n";
    return kExitUsage;
  }
  std::string error;
  // Checked before the wall is opened for a change, so a text that does not fit never gets as far
  // as the lock.
  const auto line = SysopLine(Joined(args, 0), error);
  if (!line) {
    err << "qswall: " << error << "; nothing changed\n";
    return kExitFailed;
  }
  const auto config = LoadToolConfig(options, err, false);
  return Change(options, true, [&](std::vector<OneLiner>& lines, std::string&, std::ostream& report) {
    lines.push_back(*line);
    report << "Added line " << lines.size() << ": " << Shown(*line) << "\n";
    KeepLineCount(lines, config, report);
    return EditOutcome::kWrite;
  }, out, err);
}

int CommandEdit(const Options& options, const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.size() < 2) {
    err << "qswall: edit needs a line number and the new text\n";
    return kExitUsage;
  }
  std::string error;
  const auto line = SysopLine(Joined(args, 1), error);
  if (!line) {
    err << "qswall: " << error << "; nothing changed\n";
    return kExitFailed;
  }
  return Change(options, false, [&](std::vector<OneLiner>& lines, std::string& message, std::ostream& report) {
    std::set<size_t> numbers;
    // A failed parse leaves the set empty and its own message stands. A valid range such as "3-5"
    // leaves three numbers, and the message is then set here; "4-4" is one line and is accepted.
    if (!ParseNumbers(args[0], lines.size(), numbers, message) || numbers.size() != 1) {
      if (numbers.size() > 1) message = "edit changes one line, not '" + args[0] + "'";
      message += "; nothing changed";
      return EditOutcome::kRefuse;
    }
    const size_t n = *numbers.begin();
    // Written before the assignment below, which overwrites the old text; this gives the sysop a
    // record to put it back from.
    report << "Line " << n << " was: " << Shown(lines[n - 1]) << "\n";
    lines[n - 1] = *line;
    report << "Line " << n << " is:  " << Shown(*line) << "\n";
    return EditOutcome::kWrite;
  }, out, err);
}

int CommandClearSeed(const Options& options, const std::vector<std::string>& args, std::ostream& out,
                     std::ostream& err) {
  if (!args.empty()) {
    err << "qswall: clear-seed takes no arguments\n";
    return kExitUsage;
  }
  const std::string seed = SeedLine();
  return Change(options, false, [&](std::vector<OneLiner>& lines, std::string&, std::ostream& report) {
    // Both comparisons are exact, so a line that merely contains one of these texts stays,
    // wherever it is on the wall.
    const auto gone = std::remove_if(lines.begin(), lines.end(),
                                     [&](const OneLiner& l) { return l.view() == kBlankLine || l.view() == seed; });
    const auto count = lines.end() - gone;
    lines.erase(gone, lines.end());
    report << "Removed " << count << (count == 1 ? " line" : " lines") << " of the fresh wall; " << lines.size()
        << " left\n";
    // Finding none is not an error here, unlike in remove --text: the wall is left as it is
    // instead of being rewritten with the same lines.
    return count ? EditOutcome::kWrite : EditOutcome::kKeep;
  }, out, err);
}

int CommandImport(const Options& options, const std::vector<std::string>& args, std::ostream& out,
                  std::ostream& err) {
  bool append = false, utf8 = false;
  std::vector<std::string> files;
  for (const std::string& a : args) {
    if (a == "--append") {
      append = true;
    } else if (a == "--utf8") {
      utf8 = true;
    } else {
      files.push_back(a);
    }
  }
  // Anything that is not one of the two flags counts as a file name, so a mistyped flag next to
  // the file makes two names and is refused here.
  if (files.size() != 1) {
    err << "qswall: import needs one FILE\n";
    return kExitUsage;
  }
  // Filled completely before Change is called, so a file that cannot be read or converted leaves
  // the wall untouched even when it was to be replaced.
  std::vector<OneLiner> imported;
  if (utf8) {
    // A read that fails half way is no file to import: the wall would be
    // replaced by its first part.
    std::string bytes;
    const bool read = pc::ReadDoorFile(files[0], bytes);
    std::string error;
    if (!read || !Utf8Lines(bytes, imported, error)) {
      err << "qswall: " << files[0] << ": " << (read ? error : "cannot be read") << "; nothing changed\n";
      return kExitFailed;
    }
  } else {
    // Without --utf8 the file is read as a wall, by the same reader that list uses.
    const WallRead read = ReadWall(files[0]);
    if (!read.error.empty()) {
      err << "qswall: " << (read.missing ? files[0] + " is not there" : read.error) << "; nothing changed\n";
      return kExitFailed;
    }
    imported = read.lines;
  }
  const auto config = LoadToolConfig(options, err, false);
  return Change(options, true, [&](std::vector<OneLiner>& lines, std::string&, std::ostream& report) {
    if (!append) lines.clear();
    lines.insert(lines.end(), imported.begin(), imported.end());
    report << "Imported " << imported.size() << (imported.size() == 1 ? " line" : " lines") << "; the wall holds "
        << lines.size() << "\n";
    // Unlike add, import does not trim, so no imported line is lost at this point; the sysop is
    // only told what will happen. The test for a positive LineCount protects the cast after it.
    if (config && config->LineCount > 0 && lines.size() > static_cast<size_t>(config->LineCount)) {
      report << "Note: LineCount is " << config->LineCount << "; the door keeps the newest " << config->LineCount
          << " when the next caller adds a line\n";
    }
    return EditOutcome::kWrite;
  }, out, err);
}

int CommandExport(const Options& options, const std::vector<std::string>& args, std::ostream& out,
                  std::ostream& err) {
  std::string html, json;
  for (size_t i = 0; i < args.size(); ++i) {
    // Each flag picks the string that receives the next argument, and a flag at the end with
    // nothing after it is refused. If a flag is repeated, the last file wins.
    std::string* target = args[i] == "--html" ? &html : args[i] == "--json" ? &json : nullptr;
    if (!target || i + 1 >= args.size()) {
      err << "qswall: export takes --html FILE and --json FILE\n";
      return kExitUsage;
    }
    *target = args[++i];
  }
  if (html.empty() && json.empty()) {
    err << "qswall: export needs --html FILE or --json FILE\n";
    return kExitUsage;
  }
  // The note about a missing configuration is wanted here, because it affects how the exported
  // page looks; the export then goes on with default settings.
  const WallConfig config = LoadToolConfig(options, err, true).value_or(WallConfig{});
  bool written = true;
  // Under the wall's lock: exports of one wall never cross, and a wall that
  // is rewritten in place (hard-linked) is never read half way.
  const int code = Edit(options, false, [&](std::vector<OneLiner>& lines, std::string& message) {
    const std::vector<ShownLine> shown = LayOutWall(lines, config);
    // The write stands before the "&& written", so the JSON file is still attempted when the page
    // has failed, and one failure is remembered whatever the other does.
    if (!html.empty()) written = WriteExport(html, WallHtml(shown, config), out, err) && written;
    if (!json.empty()) written = WriteExport(json, WallJson(shown, config), out, err) && written;
    message.clear();
    // An export only reads, so the wall is not to be written back. File errors were already
    // printed by WriteExport and travel out through the flag instead of the message.
    return EditOutcome::kKeep;
  }, err);
  // A failure of the edit itself keeps its code; a failed output file turns an otherwise good run
  // into a failure.
  return code == kExitOk && !written ? kExitFailed : code;
}

}  // namespace

// Global options must stand before the command. Everything after the command's name is passed to
// it untouched, so a line's text may contain words such as --help.
int RunWallTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, bool terminal,
                const std::vector<WallToolCommand>& more) {
  Options options;
  size_t i = 0;
  for (; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      PrintUsage(out, more);
      return kExitOk;
    }
    if (a == "--version") {
      out << ToolVersionLine("qswall");
      return kExitOk;
    }
    std::string* value = nullptr;
    std::string given;
    if (a == "--file" || a == "--config") {
      if (i + 1 >= args.size()) {
        err << "qswall: " << a << " needs a path\n";
        return kExitUsage;
      }
      given = args[++i];
    } else if (a.rfind("--file=", 0) == 0 || a.rfind("--config=", 0) == 0) {
      // Cuts at the first equals sign only, so a path that contains one itself stays whole.
      given = a.substr(a.find('=') + 1);
    } else {
      // The first argument that is no global option is taken as the command, so an unknown option
      // ends up in the "unknown command" message.
      break;
    }
    // The reference still names the option even where the index has moved on to its value. The
    // prefix test covers both the separate form and the one with an equals sign.
    if (a.rfind("--file", 0) == 0) {
      value = &options.wall;
    } else {
      // The optional must hold a string before a pointer to its content may be taken.
      options.config_path = "";
      value = &*options.config_path;
    }
    // An empty path is refused, as LoadToolConfig would read an empty --config as "none named" and
    // search beside the wall.
    if (given.empty()) {
      err << "qswall: " << a << " needs a path\n";
      return kExitUsage;
    }
    *value = given;
  }
  // A bare qswall asks for help and succeeds; options with no command after them are a mistake, so
  // the same text goes to the error stream with the usage code.
  if (i >= args.size()) {
    PrintUsage(args.empty() ? out : err, more);
    return args.empty() ? kExitOk : kExitUsage;
  }
  const std::string& command = args[i];
  const std::vector<std::string> rest(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
  if (command == "list") return CommandList(options, rest, out, err, terminal);
  if (command == "remove") return CommandRemove(options, rest, out, err);
  if (command == "add") return CommandAdd(options, rest, out, err);
  if (command == "edit") return CommandEdit(options, rest, out, err);
  if (command == "clear-seed") return CommandClearSeed(options, rest, out, err);
  if (command == "import") return CommandImport(options, rest, out, err);
  if (command == "export") return CommandExport(options, rest, out, err);
  // Extra commands are tried after the built-in ones, so one with the same name as a built-in
  // would never run. Each gets the wall's path as the sysop gave it and a configuration that may
  // be absent.
  for (const WallToolCommand& c : more) {
    if (command == c.name) return c.run(options.wall, LoadToolConfig(options, err, false), rest, out, err);
  }
  err << "qswall: unknown command '" << command << "'\n\n";
  PrintUsage(err, more);
  return kExitUsage;
}

// Colour needs a terminal with a known type other than "dumb". A no_color that is set but empty
// counts as not set; any other content, even "0", turns colour off.
bool ListInColour(bool output_is_terminal, const char* term, const char* no_color) {
  if (!output_is_terminal || !term || std::string_view(term) == "dumb") return false;
  return !(no_color && *no_color);
}
