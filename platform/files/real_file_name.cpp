/*
 * Resolves a name through ResolveDoorFile; on failure the path comes back unchanged and the reason
 * is dropped.
 */
#include <string>

#include "platform/files/door_files.h"
#include "platform/files/files.h"

namespace quipstack::pc {

std::string RealFileName(const std::string& path) {
  std::string resolved;
  std::string why;
  return ResolveDoorFile(path, resolved, why) ? resolved : path;
}

}  // namespace quipstack::pc
