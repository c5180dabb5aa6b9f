// Windows' file systems already find a name without regard to case; the
// name is given back as the directory spells it, as on a POSIX machine.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <string>
#include <string_view>

#include "platform/files/paths.h"
#include "platform/files/windows/wide_names.h"
#include "platform/pc.h"

namespace quipstack::pc {

std::string ExistingFileName(std::string_view name) {
  const std::string path(name);
  if (FileNameOf(path).empty() || path.find_first_of("*?") != std::string::npos) return path;
  WIN32_FIND_DATAW found{};
  const HANDLE search = FindFirstFileW(Widen(path).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return path;
  FindClose(search);
  const std::string parent = ParentPath(path);
  const std::string spelled = Narrow(found.cFileName);
  return parent.empty() ? spelled : JoinPath(parent, spelled);
}

}  // namespace quipstack::pc
