// Which doors a sysop's console believes. A console shows what a door draws
// and sends the sysop's keys to it, so it talks only to sockets in a
// directory that belongs to the user it expects and that nobody else can
// write, and only to a listener that is that directory's owner or root.
// Anything else could be another local user's program dressed as a door.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/sysop/monitor_channel.h"

namespace quipstack::pc::monitor {

struct TrustedDir {
  std::string path;
  UserId owner{};  // whose doors listen there
};

struct DirChoice {
  std::optional<TrustedDir> dir;  // nothing when no place holds doors to believe
  bool off = false;               // QS_MONITOR_DIR=off
  std::vector<std::string> looked;   // the places looked in, in order
  std::vector<std::string> refused;  // one line for each place not believed: why, and what to do
};

// The directory to look in. `named` is the one the sysop gave (--dir, else
// QS_MONITOR_DIR): believed whoever owns it, as long as nobody else may
// write it. Otherwise the doors' own places in their order: /run/quipstack
// (only root can make it there, so its owner is whoever root gave it to),
// then $XDG_RUNTIME_DIR/quipstack and /tmp/quipstack-<uid>, which must be
// this user's own.
DirChoice ConsoleDir(const std::string& named);

// Why a door's listener is not believed in that directory; empty when it is.
std::string UntrustedPeer(const std::optional<UserId>& peer, const TrustedDir& dir);

// How a console names a user in what it says ("uid 1000"), and whether the
// user is the machine's own, believed everywhere (root; SYSTEM on Windows).
std::string UserText(const UserId& user);
bool IsSuperuser(const UserId& user);
extern const char* const kSuperuserText;
// What a sysop may do about a listener not believed.
extern const char* const kStrayListenerAdvice;

}  // namespace quipstack::pc::monitor
