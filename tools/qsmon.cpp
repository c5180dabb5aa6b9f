// qsmon: the sysop's console for running doors. Alone it lists them; with a
// node number it attaches to that door's local screen and keyboard, drawn
// and decoded by the same code as the door's own terminal. Ctrl-] detaches.
#include <dirent.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/sysop/monitor_client.h"
#include "platform/sysop/monitor_server.h"
#include "platform/sysop/sysop_terminal.h"
#include "platform/machine/video_buffer.h"
#include "tools/shared/exit_codes.h"

namespace {

using pc::monitor::Client;
using pc::monitor::Mode;
using pc::monitor::Type;

constexpr uint16_t kDetachKey = 29;  // Ctrl-], as the BIOS gives it (character 1Dh)
constexpr int kListTimeoutMs = 1000;

int Usage(FILE* to) {
  std::fputs("usage: qsmon                 list the running doors\n"
             "       qsmon <node>          attach to a door: watch, chat, hot keys; Ctrl-] detaches\n"
             "       qsmon --watch <node>  look without sending keys\n"
             "A second door of the same node number is listed, and attached, as <node>-<pid>.\n",
             to);
  return to == stdout ? kExitOk : kExitUsage;
}

std::string Dir() {
  std::string why;
  const auto dir = pc::MonitorDir(false, why);
  if (!dir) {
    std::fprintf(stderr, "qsmon: %s\n",
                 why.empty() ? "sysop consoles are off (QS_MONITOR_DIR=off)" : why.c_str());
    std::exit(kExitFailed);
  }
  return *dir;
}

// The sockets in the directory, node<n>.sock and node<n>-<pid>.sock.
std::vector<std::string> Sockets(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = opendir(dir.c_str());
  if (!d) return names;
  while (const dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (!pc::MonitorSocketId(name)) continue;
    struct stat st {};
    if (lstat((dir + "/" + name).c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) names.push_back(name);
  }
  closedir(d);
  // By node; a node's own socket before those of second doors.
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    const int na = std::atoi(pc::MonitorSocketId(a)->c_str()), nb = std::atoi(pc::MonitorSocketId(b)->c_str());
    if (na != nb) return na < nb;
    const bool second_a = a.find('-') != std::string::npos, second_b = b.find('-') != std::string::npos;
    return second_a != second_b ? second_b : a < b;
  });
  return names;
}

int List() {
  const std::string dir = Dir();
  std::printf("%-5s %-30s %-8s %-11s %s\n", "NODE", "CALLER", "SPEED", "LEFT", "DOING");
  for (const std::string& name : Sockets(dir)) {
    const std::string path = dir + "/" + name;
    // The name to attach with: the node, or node-pid for a second door of
    // the same node number.
    const std::string id = *pc::MonitorSocketId(name);
    Client c;
    if (!c.Connect(path)) {
      if (errno == ECONNREFUSED) {
        // The door that made it is gone.
        unlink(path.c_str());
        std::printf("%-5s (a socket left by a door that is gone: removed)\n", id.c_str());
      } else {
        std::printf("%-5s (cannot connect: %s)\n", id.c_str(), std::strerror(errno));
      }
      continue;
    }
    c.Hello(Mode::kWatch);
    std::string info;
    while (auto m = c.Next(kListTimeoutMs)) {
      if (m->type == Type::kInfo) {
        info = m->payload;
        break;
      }
    }
    if (info.empty()) {
      std::printf("%-5s (no answer)\n", id.c_str());
      continue;
    }
    using pc::monitor::InfoField;
    std::printf("%-5s %-30s %-8s %-11s %s\n", id.c_str(), InfoField(info, "caller").c_str(),
                InfoField(info, "speed").c_str(), InfoField(info, "left").c_str(),
                InfoField(info, "activity").c_str());
  }
  return 0;
}

// The door's socket for a node: its own name, or the one a second door of
// the same number took.
std::string SocketFor(const std::string& dir, const std::string& node) {
  const std::string own = pc::MonitorSocketName(node);
  if (node.find('-') != std::string::npos) {
    for (const std::string& name : Sockets(dir)) {
      if (name == own) return dir + "/" + name;
    }
    return "";
  }
  const std::string second = node + "-";  // the id of a second door of that node
  std::string found;
  for (const std::string& name : Sockets(dir)) {
    if (name == own) return dir + "/" + name;
    if (found.empty() && pc::MonitorSocketId(name)->rfind(second, 0) == 0) found = dir + "/" + name;
  }
  return found;
}

int Attach(const std::string& node, bool watch) {
  const std::string dir = Dir();
  const std::string path = SocketFor(dir, node);
  Client c;
  if (path.empty() || !c.Connect(path)) {
    std::fprintf(stderr, "qsmon: no door runs as node %s (in %s)\n", node.c_str(), dir.c_str());
    return kExitFailed;
  }
  if (!c.Hello(watch ? Mode::kWatch : Mode::kTakePart)) {
    std::fprintf(stderr, "qsmon: the door on node %s did not let this console in\n", node.c_str());
    return kExitFailed;
  }
  const auto welcome = c.Next(kListTimeoutMs);
  if (!welcome || welcome->type != Type::kWelcome || welcome->payload[0] != pc::monitor::kVersion) {
    std::fprintf(stderr, "qsmon: the door on node %s did not let this console in (not the same version?)\n",
                 node.c_str());
    return kExitFailed;
  }
  pc::SysopTerminal terminal(false);
  if (!terminal.Active()) {
    std::fprintf(stderr, "qsmon: attaching needs a terminal that can draw the door's screen\n");
    return kExitFailed;
  }
  pc::VideoBuffer video;
  bool detached = false;
  bool door_spoke = true;  // the first picture may already wait behind the Welcome
  while (!detached) {
    if (door_spoke) {
      while (auto m = c.Next(0)) {
        if (m->type == Type::kScreen) {
          const auto frame = pc::monitor::DecodeFrame(m->payload);
          if (!frame) continue;
          if (frame->rows != video.Rows() || frame->columns != video.Columns()) {
            video.Resize(frame->rows, frame->columns);
          }
          for (int row = 0; row < frame->rows; ++row) {
            for (int col = 0; col < frame->columns; ++col) {
              const size_t at = static_cast<size_t>(row * frame->columns + col) * 2;
              video.At(row, col) = pc::Cell{static_cast<uint8_t>(frame->cells[at]),
                                            static_cast<uint8_t>(frame->cells[at + 1])};
            }
          }
          video.SetCursor(frame->cursor_row, frame->cursor_col);
          ++video.generation;
        } else if (m->type == Type::kBell) {
          ++video.bells;
        }
      }
      terminal.Draw(video, true);
      if (c.Ended()) break;
    }
    pollfd fds[2] = {{c.Fd(), POLLIN, 0}, {0, POLLIN, 0}};
    if (poll(fds, 2, 1000) < 0 && errno != EINTR) break;
    door_spoke = fds[0].revents != 0;
    if (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)) break;  // the sysop's terminal is gone
    terminal.PumpKeys(true);
    while (const auto key = terminal.ReadKey()) {
      if ((*key & 0xFF) == kDetachKey) {
        detached = true;
        break;
      }
      if (!watch) c.SendKey(*key);
    }
  }
  terminal.Restore();
  if (detached) {
    std::printf("qsmon: detached from node %s; the call goes on\n", node.c_str());
  } else {
    std::printf("qsmon: node %s closed the connection (the door ended, or dropped this console)\n", node.c_str());
  }
  return 0;
}

// A node number, or node-pid as the list names a second door of one node.
bool IsNode(const char* text) {
  const size_t digits = std::strspn(text, "0123456789");
  if (digits == 0 || digits > 3) return false;
  if (text[digits] == '\0') return true;
  const char* pid = text + digits + 1;
  return text[digits] == '-' && *pid && std::strlen(pid) <= 10 && std::strspn(pid, "0123456789") == std::strlen(pid);
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  if (argc == 1) return List();
  const std::string first = argv[1];
  if (first == "--help" || first == "-h") return Usage(stdout);
  if (argc == 2 && IsNode(argv[1])) return Attach(argv[1], false);
  if (argc == 3 && first == "--watch" && IsNode(argv[2])) return Attach(argv[2], true);
  return Usage(stderr);
}
