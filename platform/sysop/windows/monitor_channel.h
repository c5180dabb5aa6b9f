// The consoles' connections on Windows: named pipes under a name of the
// door's user, and users by their security identifier's text (S-1-5-...).
// No Windows header comes in here: the pipes' state is pipe_io.h's.
#pragma once

#include <memory>
#include <string>

namespace quipstack::pc::monitor {

// Who a process runs as: the text of its user's SID.
using UserId = std::string;

struct PipeIo;
struct PipeListen;

// One end of a console's connection.
struct Channel {
  std::shared_ptr<PipeIo> io;
  bool Valid() const { return io != nullptr; }
};

// The door's pipe instance waiting for the next console.
struct Listener {
  std::shared_ptr<PipeListen> io;
  bool Valid() const { return io != nullptr; }
};

}  // namespace quipstack::pc::monitor
