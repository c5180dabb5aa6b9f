#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <string>

#include "platform/files/program_name.h"

namespace quipstack::pc {

// The executable's name without its folder and its ".exe", as a POSIX
// program's short name is.
const char* ProgramName() {
  static const std::string name = [] {
    char path[MAX_PATH] = {};
    const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string full(path, n);
    const size_t slash = full.find_last_of("\\/");
    if (slash != std::string::npos) full.erase(0, slash + 1);
    if (full.size() > 4 && _stricmp(full.c_str() + full.size() - 4, ".exe") == 0) full.resize(full.size() - 4);
    return full.empty() ? std::string("quipstack") : full;
  }();
  return name.c_str();
}

}  // namespace quipstack::pc
