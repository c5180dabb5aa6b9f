// Where a door's pipes are on Windows, and which pipes a console believes.
// Pipes have no directory to own: a door's are named under a place of its
// user's, \\.\pipe\quipstack-<user>\node<N>.sock, QS_MONITOR_DIR (a pipe
// name, or a name under \\.\pipe\) another place, "off" none. The pipes'
// own security admits only the door's user and the administrators, and a
// console believes a pipe only when its server runs as the console's own
// user (or as the machine itself): anyone may make a pipe of any name.
#include <cstdlib>
#include <cstring>

#include "platform/files/windows/wide_names.h"
#include "platform/sysop/monitor_server.h"
#include "platform/sysop/monitor_trust.h"
#include "platform/sysop/windows/pipe_io.h"

namespace quipstack::pc {

namespace {

constexpr const char* kPipeRoot = "\\\\.\\pipe\\";

std::string UserName() {
  wchar_t name[257] = {};
  DWORD size = 257;
  if (!GetUserNameW(name, &size)) return "user";
  std::string text = Narrow(name);
  // A name goes in a pipe's name: no separators in it.
  for (char& c : text) {
    if (c == '\\' || c == '/') c = '_';
  }
  return text;
}

std::string PlaceOf(const std::string& named) {
  if (named.rfind(kPipeRoot, 0) == 0) return named;
  return kPipeRoot + named;
}

}  // namespace

std::optional<std::string> MonitorDir(bool, std::string& why) {
  why.clear();
  if (const char* named = std::getenv("QS_MONITOR_DIR"); named && *named) {
    if (std::strcmp(named, "off") == 0) return std::nullopt;
    return PlaceOf(named);
  }
  return PlaceOf("quipstack-" + UserName());
}

namespace monitor {

DirChoice ConsoleDir(const std::string& named) {
  DirChoice choice;
  if (named == "off") {
    choice.off = true;
    return choice;
  }
  std::string why;
  std::optional<std::string> place;
  if (!named.empty()) {
    place = PlaceOf(named);
  } else {
    place = MonitorDir(false, why);
  }
  if (!place) return choice;
  choice.looked.push_back(*place);
  choice.dir = TrustedDir{*place, OwnUser()};
  return choice;
}

std::string UserText(const UserId& user) { return "user " + user; }

bool IsSuperuser(const UserId& user) { return user == "S-1-5-18"; }

const char* const kSuperuserText = "the system (S-1-5-18)";
const char* const kStrayListenerAdvice = "stop the program that serves it if that is not one of your doors";

}  // namespace monitor

}  // namespace quipstack::pc
