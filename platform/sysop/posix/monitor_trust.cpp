#include "platform/sysop/monitor_trust.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/files/linked_lock_rule.h"
#include "platform/sysop/monitor_server.h"

namespace quipstack::pc::monitor {

namespace {

constexpr const char* kWhatToDo = "name the doors' directory with --dir or QS_MONITOR_DIR";

// Looks at one place. Nothing there: only noted. There and not to be
// believed: a line in `refused`. `owner` is the user it must belong to, or
// -1 for whoever does; `closed_is_quiet` for a place that may well be
// another user's to keep to themselves.
std::optional<TrustedDir> Look(const std::string& path, long owner, bool closed_is_quiet, DirChoice& choice) {
  choice.looked.push_back(path);
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) {
    if (errno != ENOENT) choice.refused.push_back(path + ": " + std::strerror(errno));
    return std::nullopt;
  }
  std::string why;
  const unsigned expected = owner < 0 ? st.st_uid : static_cast<unsigned>(owner);
  if (!SafeMonitorDir(path, expected, why)) {
    if (S_ISDIR(st.st_mode) && st.st_uid != expected) {
      why = path + " belongs to uid " + std::to_string(st.st_uid) + ", not to you (uid " +
            std::to_string(expected) + ")";
    } else if (S_ISDIR(st.st_mode)) {
      why = path + " can be written by other users";
    }
    choice.refused.push_back("not believed: " + why + "; remove it if it is not yours, or " + kWhatToDo);
    return std::nullopt;
  }
  if (access(path.c_str(), R_OK | X_OK) != 0) {
    // Another user's doors that this user may not look at (root's
    // /run/quipstack given to the BBS's user, seen by a third user).
    if (closed_is_quiet) return std::nullopt;
    choice.refused.push_back(path + ": " + std::strerror(errno));
    return std::nullopt;
  }
  return TrustedDir{path, st.st_uid};
}

}  // namespace

DirChoice ConsoleDir(const std::string& named) {
  DirChoice choice;
  if (!named.empty()) {
    if (named == "off") {
      choice.off = true;
      return choice;
    }
    choice.dir = Look(named, -1, false, choice);
    return choice;
  }
  const long me = static_cast<long>(geteuid());
  if ((choice.dir = Look("/run/quipstack", -1, true, choice))) return choice;
  if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && xdg[0] == '/') {
    if ((choice.dir = Look(std::string(xdg) + "/quipstack", me, false, choice))) return choice;
  }
  // The first of this user's names in /tmp that is this user's own, as the
  // door chooses it; a name another user took first is passed over, and
  // said when no name of this user's is found.
  const std::string first = "/tmp/quipstack-" + std::to_string(me);
  std::array<LockDirectoryState, kLockDirectoryNames> states{};
  for (int i = 0; i < kLockDirectoryNames; ++i) states[i] = TmpDirState(OwnersDirectoryName(first, i));
  const LockDirectoryChoice chosen = ChooseLockDirectory(states);
  const int last = chosen.index < 0 ? kLockDirectoryNames - 1 : chosen.index;
  for (int i = 0; i < last && (chosen.index < 0 || chosen.make); ++i) {
    if (states[i] == LockDirectoryState::kTaken) Look(OwnersDirectoryName(first, i), me, false, choice);
  }
  choice.dir = Look(OwnersDirectoryName(first, last), me, false, choice);
  return choice;
}

std::string UserText(const UserId& user) { return "uid " + std::to_string(user); }

bool IsSuperuser(const UserId& user) { return user == 0; }

const char* const kSuperuserText = "root";
const char* const kStrayListenerAdvice = "remove the socket if that is not one of your doors";

}  // namespace quipstack::pc::monitor
