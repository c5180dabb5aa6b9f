// qswall on arbitrary walls with arbitrary arguments: the input is up to
// eight arguments, each ended by a NUL, then an empty one, then the wall's
// bytes. Whatever the command, a file that is no wall stays as it was, a
// changed wall reads back whole, and the exported page never holds markup
// that a line made.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/wall.h"
#include "app/wall_edit.h"
#include "tools/shared/wall_tool.h"
#include "fuzz/fuzz_scratch.h"

namespace {

std::string ReadAll(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The grid of the page holds our spans and nothing else.
bool GridHoldsOnlySpans(const std::string& page) {
  const size_t start = page.find("<pre id=\"wall\">");
  const size_t end = page.rfind("</pre>");
  if (start == std::string::npos || end == std::string::npos || end < start) return false;
  for (size_t at = page.find('<', start + 1); at < end; at = page.find('<', at + 1)) {
    if (page.compare(at, 13, "<span class=\"") != 0 && page.compare(at, 7, "</span>") != 0) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  EnterScratchDirectory("qs-fuzz-wall-tool-");
  for (const auto& entry : std::filesystem::directory_iterator(".")) std::filesystem::remove_all(entry.path());

  const std::string input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> args;
  size_t at = 0;
  while (args.size() < 8) {
    const size_t nul = input.find('\0', at);
    if (nul == std::string::npos) return 0;
    if (nul == at) {
      ++at;
      break;
    }
    args.push_back(input.substr(at, nul - at));
    at = nul + 1;
  }
  // Every name stays inside the scratch directory.
  for (const std::string& a : args) {
    if (a.find('/') != std::string::npos || a.find("..") != std::string::npos) return 0;
  }
  const std::string wall = input.substr(at);
  std::ofstream(kDataFileName, std::ios::binary) << wall;
  std::ofstream("other.dat", std::ios::binary) << wall;

  std::ostringstream out, err;
  const int code = RunWallTool(args, out, err, (size & 1) != 0);
  if (code < 0 || code > 2) std::abort();
  const std::string after = ReadAll(kDataFileName);
  if (!WhyNotAWall(wall).empty() && after != wall) std::abort();
  if (after != wall) {
    // Written by the door's rewrite: whole lines, each ended by CR LF.
    if (!WhyNotAWall(after).empty()) std::abort();
    if (!after.empty() && after.compare(after.size() - 2, 2, "\r\n") != 0) std::abort();
  }
  if (std::filesystem::exists(std::string(kDataFileName) + ".tmp")) std::abort();

  std::ostringstream page;
  if (RunWallTool({"export", "--html", "-"}, page, err, false) == 0 && !GridHoldsOnlySpans(page.str())) {
    std::abort();
  }
  return 0;
}
