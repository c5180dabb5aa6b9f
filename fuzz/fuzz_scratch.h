// A scratch directory of the fuzz run's own, made the current one at the
// first input and removed when the run ends.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

// True the first time, when the caller puts its standing files in place.
inline bool EnterScratchDirectory(const char* prefix) {
  static std::filesystem::path scratch;
  if (!scratch.empty()) return false;
  scratch = std::filesystem::temp_directory_path() / (std::string(prefix) + std::to_string(getpid()));
  std::filesystem::create_directories(scratch);
  std::filesystem::current_path(scratch);
  std::atexit([] {
    std::error_code ec;
    std::filesystem::current_path(std::filesystem::temp_directory_path(), ec);
    std::filesystem::remove_all(scratch, ec);
  });
  return true;
}
