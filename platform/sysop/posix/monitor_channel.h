// The consoles' connections on a POSIX machine: Unix-domain sockets in a
// directory of the door's user, and users by uid.
#pragma once

#include <sys/un.h>

#include <string>

#include "platform/files/unique_fd.h"

namespace quipstack::pc::monitor {

// Who a process runs as.
using UserId = unsigned;

// The address of the socket at path, for either end; false when the path is
// too long for one.
bool SocketAddress(const std::string& path, sockaddr_un& addr);

// One end of a console's connection.
struct Channel {
  UniqueFd fd;
  bool Valid() const { return fd.Valid(); }
};

// The door's listening socket, and its inode: only our own is removed.
struct Listener {
  UniqueFd fd;
  unsigned long long inode = 0;
  bool Valid() const { return fd.Valid(); }
};

}  // namespace quipstack::pc::monitor
