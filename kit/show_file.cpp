/*
 * Finds the file that suits the caller's terminal and plays it byte by byte through the library's
 * ANSI interpreter. ShowFile takes its path from ChooseFile, and a Pager built from the options
 * decides at each line feed whether to go on. The result tells a missing file, one shown to its
 * end and one broken off apart.
 */
#include "kit/show_file.h"

#include <cstdio>

#include "door/input/chat_log.h"
#include "door/screen/ansi_interpreter.h"
#include "door/screen/terminal_output.h"
#include "door/setup/door_state.h"
#include "kit/keys.h"
#include "kit/output.h"
#include "kit/screen.h"
#include "platform/files/door_files.h"
#include "platform/files/paths.h"
#include "platform/pc.h"

namespace quipstack::kit {

namespace {

constexpr int kCtrlZ = 0x1A;

// Any dot in the file name counts, so "news.1" is looked for as it stands and never as
// "news.1.ans".
bool HasExtension(std::string_view name) {
  const std::string file = pc::FileNameOf(std::string(name));
  return file.find('.') != std::string::npos;
}

}  // namespace

std::string ChooseFile(std::string_view name) {
  const std::string base(name);
  if (HasExtension(name)) {
    const std::string found = pc::ExistingFileName(base);
    return pc::PathExists(found) ? found : std::string();
  }
  const char* const with_ansi[] = {".ans", ".asc", ".txt"};
  const char* const without_ansi[] = {".asc", ".txt"};
  auto first_there = [&base](auto& extensions) -> std::string {
    for (const char* extension : extensions) {
      const std::string found = pc::ExistingFileName(base + extension);
      if (pc::PathExists(found)) return found;
    }
    return std::string();
  };
  return Door.AnsiEnabled ? first_there(with_ansi) : first_there(without_ansi);
}

Shown ShowFile(std::string_view name, const ShowOptions& options) {
  const std::string path = ChooseFile(name);
  std::FILE* file = path.empty() ? nullptr : pc::OpenDoorStream(path, "rb");
  if (file == nullptr) {
    Notice("No such file to show: " + std::string(name));
    return Shown::kMissing;
  }
  Pager pager(options);
  Shown shown = Shown::kWhole;
  // c is an int so that a byte 0xFF is not taken for EOF.
  for (int c = std::fgetc(file); c != EOF && c != kCtrlZ; c = std::fgetc(file)) {
    if (!Door.Online) {
      shown = Shown::kStopped;
      break;
    }
    AnsiFeed(static_cast<uint8_t>(c));
    // The line feed has been fed by now, so the pager counts a row that is already finished.
    if (c == '\n' && !pager.RowWritten()) {
      shown = Shown::kStopped;
      break;
    }
  }
  std::fclose(file);
  return shown;
}

}  // namespace quipstack::kit
