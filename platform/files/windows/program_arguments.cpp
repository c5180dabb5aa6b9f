/*
 * Gives the program's arguments as UTF-8 from the process's wide command line, or argv's own
 * strings when the two do not match.
 */
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
#include <shellapi.h>

#include <cstdlib>
#include <cstring>

#include "platform/files/program_arguments.h"
#include "platform/files/windows/wide_names.h"

namespace quipstack::pc {

std::vector<std::string> ProgramArguments(int argc, const char* const* argv) {
  std::vector<std::string> args(argv, argv + argc);
  // The process's own arguments (main's argv is a copy of the run time's).
  if (argc != __argc) return args;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], __argv[i]) != 0) return args;
  }
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!wide) return args;
  // CommandLineToArgvW may split the line differently from the run time; with another count no
  // index can be trusted to match.
  if (count == argc) {
    for (int i = 0; i < count; ++i) args[static_cast<size_t>(i)] = Narrow(wide[i]);
  }
  LocalFree(wide);
  return args;
}

}  // namespace quipstack::pc
