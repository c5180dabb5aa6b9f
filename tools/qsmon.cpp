// qsmon: the sysop's console for running doors. Alone it lists them; with a
// node number it attaches to that door's local screen and keyboard, drawn
// and decoded by the same code as the door's own terminal. Ctrl-] detaches.
// It talks only to doors it can vouch for (monitor_trust.h) and never waits
// on one for long: the list and the handshake have deadlines, and attached
// each turn takes a bounded share of what the door sends, so the sysop's
// keys always act.
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "platform/sysop/monitor_client.h"
#include "platform/sysop/monitor_list.h"
#include "platform/sysop/monitor_trust.h"
#include "platform/sysop/monitor_view.h"
#include "platform/sysop/sysop_terminal.h"
#include "platform/clock/monotonic_clock.h"
#include "platform/sysop/video_buffer.h"
#include "tools/shared/exit_codes.h"
#include "tools/shared/version.h"

namespace pc = quipstack::pc;

namespace {

using pc::monitor::Client;
using pc::monitor::Mode;
using pc::monitor::Type;

constexpr uint16_t kDetachKey = 29;  // Ctrl-], as the BIOS gives it (character 1Dh)
constexpr int kListDeadlineMs = 2000;
constexpr int kHandshakeDeadlineMs = 2000;
constexpr int kMessagesPerTurn = 64;

int Usage(FILE* to) {
  std::fputs("usage: qsmon [--dir DIR]                 list the running doors\n"
             "       qsmon [--dir DIR] <node>          attach to a door: watch, chat, hot keys; Ctrl-] detaches\n"
             "       qsmon [--dir DIR] --watch <node>  look without sending keys\n"
             "       qsmon --help | --version\n"
             "A second door of the same node number is listed, and attached, as <node>-<pid>.\n"
             "--dir (else QS_MONITOR_DIR) names where the doors serve their consoles: their socket\n"
             "directory, or on Windows their pipe name prefix (\\\\.\\pipe\\<prefix>\\node<N>.sock).\n",
             to);
  return to == stdout ? kExitOk : kExitUsage;
}

// The directory to believe, with a line for each place refused; nothing
// (after saying why) when there is none.
std::optional<pc::monitor::TrustedDir> Dir(const std::string& named) {
  const auto choice = pc::monitor::ConsoleDir(named);
  for (const std::string& line : choice.refused) std::fprintf(stderr, "qsmon: %s\n", line.c_str());
  if (choice.off) std::fprintf(stderr, "qsmon: sysop consoles are off (QS_MONITOR_DIR=off)\n");
  if (!choice.dir && !choice.off) {
    std::string places;
    for (const std::string& p : choice.looked) places += (places.empty() ? "" : ", ") + p;
    std::printf("qsmon: no doors are running (looked in %s)\n", places.c_str());
  }
  return choice.dir;
}

bool ConsolesOff(const std::string& named) { return named == "off"; }

int List(const std::string& named) {
  const auto dir = Dir(named);
  if (!dir) return ConsolesOff(named) ? kExitFailed : kExitOk;
  const auto doors = pc::monitor::AskDoors(*dir, kListDeadlineMs);
  if (doors.empty()) {
    std::printf("qsmon: no doors are running (looked in %s)\n", dir->path.c_str());
    return kExitOk;
  }
  std::printf("%s\n", pc::monitor::ListHeader().c_str());
  for (const auto& door : doors) {
    const std::string row =
        door.answered ? pc::monitor::ListRow(door.id, door.info) : pc::monitor::ListNote(door.id, door.info);
    std::printf("%s\n", row.c_str());
  }
  return kExitOk;
}

// Connects and says hello within the handshake's deadline; false after
// saying why.
bool Handshake(Client& c, const pc::monitor::TrustedDir& dir, const std::string& node, bool watch) {
  const std::string path = pc::monitor::SocketFor(dir.path, node);
  if (path.empty()) {
    std::fprintf(stderr, "qsmon: no door runs as node %s (in %s)\n", node.c_str(), dir.path.c_str());
    return false;
  }
  const int64_t deadline = pc::MonotonicNs() + int64_t{kHandshakeDeadlineMs} * 1000000;
  while (!c.Connect(path)) {
    if (errno != EAGAIN || pc::MonotonicNs() >= deadline) {
      std::fprintf(stderr, "qsmon: node %s does not answer (%s)\n", node.c_str(),
                   errno == EAGAIN ? "it takes no connections: is its door stopped?" : std::strerror(errno));
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (const std::string why = pc::monitor::UntrustedPeer(c.PeerUser(), dir); !why.empty()) {
    std::fprintf(stderr, "qsmon: node %s not attached: %s\n", node.c_str(), why.c_str());
    return false;
  }
  if (!c.Hello(watch ? Mode::kWatch : Mode::kTakePart)) {
    std::fprintf(stderr, "qsmon: the door on node %s did not let this console in\n", node.c_str());
    return false;
  }
  for (;;) {
    const int64_t left_ms = (deadline - pc::MonotonicNs()) / 1000000;
    c.Flush();
    const auto welcome = left_ms > 0 ? c.Next(static_cast<int>(left_ms)) : std::nullopt;
    if (welcome && welcome->type == Type::kWelcome && welcome->payload[0] == pc::monitor::kVersion) return true;
    if (!welcome || welcome->type == Type::kWelcome) {
      std::fprintf(stderr, "qsmon: the door on node %s did not let this console in%s\n", node.c_str(),
                   welcome ? " (not the same version?)" : c.Ended() ? "" : " in time");
      return false;
    }
  }
}

int Attach(const std::string& named, const std::string& node, bool watch) {
  const auto dir = Dir(named);
  if (!dir) return kExitFailed;
  Client c;
  if (!Handshake(c, *dir, node, watch)) return kExitFailed;
  pc::SysopTerminal terminal(false);
  if (!terminal.Active()) {
    std::fprintf(stderr, "qsmon: attaching needs a terminal that can draw the door's screen\n");
    return kExitFailed;
  }
  pc::VideoBuffer door, view;
  uint64_t fitted_generation = ~0ULL;
  int fitted_rows = 0, fitted_columns = 0, top = 0;
  bool detached = false;
  while (!detached && !c.Ended()) {
    // A bounded share of what the door sent, then the sysop's keys: a door
    // that floods cannot keep Ctrl-] from acting.
    bool more = true;
    for (int n = 0; n < kMessagesPerTurn && more; ++n) {
      const auto m = c.Next(0);
      more = m.has_value();
      if (m) pc::monitor::ApplyMessage(*m, door);
    }
    const int rows = terminal.TerminalRows(), columns = terminal.TerminalColumns();
    if (door.generation != fitted_generation || rows != fitted_rows || columns != fitted_columns) {
      pc::monitor::FitView(door, rows, columns, view, top);
      fitted_generation = door.generation;
      fitted_rows = rows;
      fitted_columns = columns;
    }
    view.bells = door.bells;
    terminal.Draw(view, true);
    // No wait while messages are left over from this turn.
    if (!pc::monitor::WaitForDoorOrKeys(c, terminal, more ? 0 : 1000)) break;  // the sysop's terminal is gone
    terminal.PumpKeys(true);
    while (const auto key = terminal.ReadKey()) {
      if ((*key & 0xFF) == kDetachKey) {
        detached = true;
        break;
      }
      if (!watch) c.SendKey(*key);
    }
  }
  terminal.Draw(view, true);
  terminal.Restore();
  if (detached) {
    std::printf("qsmon: detached from node %s; the call goes on\n", node.c_str());
  } else {
    std::printf("qsmon: node %s closed the connection (the door ended, or dropped this console)\n", node.c_str());
  }
  return kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  int at = 1;
  std::string named;
  if (const char* env = std::getenv("QS_MONITOR_DIR")) named = env;
  if (at < argc && std::strcmp(argv[at], "--dir") == 0) {
    if (at + 1 >= argc || !*argv[at + 1]) return Usage(stderr);
    named = argv[at + 1];
    at += 2;
  }
  const int left = argc - at;
  if (left == 0) return List(named);
  const std::string first = argv[at];
  if (first == "--help" || first == "-h") return Usage(stdout);
  if (first == "--version") {
    std::fputs(ToolVersionLine("qsmon").c_str(), stdout);
    return kExitOk;
  }
  if (left == 1 && pc::monitor::IsDoorId(first)) return Attach(named, first, false);
  if (left == 2 && first == "--watch" && pc::monitor::IsDoorId(argv[at + 1])) return Attach(named, argv[at + 1], true);
  return Usage(stderr);
}
