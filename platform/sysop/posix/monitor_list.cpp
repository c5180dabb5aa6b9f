/*
 * Finds the sockets of doors in a directory, removes one left behind, and waits on several clients
 * at once. A file counts only when its name yields a door's id and it is itself a socket.
 */
#include "platform/sysop/monitor_list.h"

#include <dirent.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/sysop/monitor_client.h"
#include "platform/sysop/monitor_server.h"  // MonitorSocketId
#include "platform/clock/monotonic_clock.h"

namespace quipstack::pc::monitor {

std::vector<DoorSocket> DoorSockets(const std::string& dir, size_t limit) {
  std::vector<DoorSocket> found;
  DIR* d = opendir(dir.c_str());
  if (!d) return found;
  while (const dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    const auto id = MonitorSocketId(name);
    if (!id || !IsDoorId(*id)) continue;
    const std::string path = dir + "/" + name;
    struct stat st {};
    // With lstat a symbolic link to a socket does not count, and an entry that vanished since
    // readdir is passed over.
    if (lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) found.push_back({path, *id});
  }
  closedir(d);
  // The limit is applied only now, since readdir returns names in no set order.
  OrderDoorSockets(found, limit);
  return found;
}

std::string ForgetGoneDoor(const std::string& path) {
  // Nobody listens: the door that made it is gone.
  unlink(path.c_str());
  return "(a socket left by a door that is gone: removed)";
}

void WaitForAny(const std::vector<Client*>& clients, int ms) {
  std::vector<pollfd> fds;
  for (Client* c : clients) {
    fds.push_back({c->Connection().fd.Get(), static_cast<short>(POLLIN | (c->WantsToWrite() ? POLLOUT : 0)), 0});
  }
  poll(fds.data(), fds.size(), ms);
  // The entries were pushed in the clients' order, so fds[i] belongs to clients[i].
  for (size_t i = 0; i < fds.size(); ++i) {
    if (fds[i].revents & POLLOUT) clients[i]->Flush();
  }
}

}  // namespace quipstack::pc::monitor
