// The door's local screen and keyboard served to the sysop's consoles
// (qsmon) over a Unix-domain socket, next to the terminal the door was
// started on. The server never waits for a console: sockets are
// non-blocking, output is queued per console and written when the socket
// takes it. A console that is behind is sent the newest picture once it has
// taken what it was sent, not every picture in between, and one that has
// taken nothing for seconds is dropped.
//
// Where the socket lives: QS_MONITOR_DIR when set ("off": no socket), else
// /run/quipstack when the door can create or write it, else
// $XDG_RUNTIME_DIR/quipstack, else /tmp/quipstack-<uid>. The directory is
// the door's user's alone (0700, owned by that user, writable by nobody
// else); the socket is node<N>.sock after the door's line number, 0600, and
// only that user and root are let in.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/linked_lock_rule.h"
#include "platform/sysop/bell_pacer.h"
#include "platform/sysop/monitor_channel.h"
#include "platform/sysop/monitor_protocol.h"
#include "platform/sysop/type_ahead.h"
#include "platform/call_records.h"
#include "platform/sysop/video_buffer.h"

struct pollfd;

namespace quipstack::pc {

// Whether a directory is fit to hold the consoles' sockets: a real
// directory (no symbolic link), owned by `owner`, writable by nobody else.
// Says why not.
bool SafeMonitorDir(const std::string& path, unsigned owner, std::string& why);
// What stands at one of this user's names for the consoles' directory in
// /tmp: this user's own (as SafeMonitorDir has it), nothing, or anything
// else; the door and qsmon choose among the names by the same rule.
LockDirectoryState TmpDirState(const std::string& path);

// The directory the consoles' sockets are in, as the door chooses it. With
// `create` the door's own directory is made when missing. Nothing when the
// feature is off or no place is fit (`why` says which, empty when off).
std::optional<std::string> MonitorDir(bool create, std::string& why);

// A door's socket's file name in that directory, node<id>.sock: the id is
// the door's node number, or node-pid for a second door of the same number.
std::string MonitorSocketName(std::string_view id);
// The id in a file name of the directory, when it is a door's socket name.
std::optional<std::string> MonitorSocketId(std::string_view name);

class MonitorServer {
 public:
  explicit MonitorServer(const VideoBuffer& video);
  ~MonitorServer();
  MonitorServer(const MonitorServer&) = delete;
  MonitorServer& operator=(const MonitorServer&) = delete;

  // A call started: its node names the socket, and the server starts to
  // listen; the caller and the speed go in the consoles' information.
  void NoteCallStart(const CallStart& start);
  bool Listening() const { return listener_.Valid(); }
  // Whether any console is attached (greeted).
  bool Attached() const;
  // Whether any console is connected at all, greeted or not.
  bool AnyConsole() const { return !consoles_.empty(); }
  // Whether the door is waiting for a key (for the activity a list shows).
  void SetWaiting(bool waiting) { waiting_ = waiting; }
  // What the door says it is doing (call_records.h).
  void SetActivity(DoorActivity activity) { activity_ = activity; }

  // The listener and the consoles, to wait on: descriptors to poll on a
  // POSIX machine, handles to wait for on Windows.
  void AddPollFds(std::vector<struct pollfd>& fds) const;
  void AddWaits(std::vector<intptr_t>& handles) const;
  // Accepts, reads and writes what is ready, without waiting; rate-limited
  // to once a millisecond unless forced.
  void Pump(bool force);
  // Sends the screen to every console when it changed (at most every few
  // milliseconds unless forced), and the bells rung since.
  void Publish(bool force);

  std::optional<uint16_t> PeekKey() const;
  std::optional<uint16_t> ReadKey();

  // Closes every console and the listener and removes the socket.
  void Close();

 private:
  static constexpr size_t kQueueLimit = 256 * 1024;  // a console this far behind is dropped
  static constexpr int64_t kPumpIntervalNs = 1000000;
  static constexpr size_t kMaxConsoles = 16;
  static constexpr int64_t kHelloWithinNs = 2000000000;  // a console that says nothing gives its slot back
  // A console that has taken nothing of its queue for this long stopped
  // reading (a qsmon stopped with SIGSTOP): the door drops it.
  static constexpr int64_t kStalledNs = 3000000000;

  struct Console {
    monitor::Channel channel;
    int64_t accepted_ns = 0;
    monitor::Peer peer;
    std::string out;
    // Pictures left out while it was behind: the newest goes once it has
    // taken its queue.
    bool owes_screen = false;
    int64_t last_taken_ns = 0;  // when it last took bytes, or had none waiting
    bool broken = false;
  };
  // Where the door's socket goes, after saying why none when there is none.
  std::optional<std::string> ListenPlace() const;
  void Listen(int node);
  void Accept();
  void Read(Console& c);
  // Queues what a console owes and hands the connection what it takes.
  void Write(Console& c);
  // Hands the connection what it takes of the queue without waiting
  // (each machine's own); whether it took any.
  bool SendQueued(Console& c);
  // Marks consoles that never said hello or have taken nothing for seconds.
  void MarkIdle(int64_t now);
  // Bytes a console sent: its keys go into the type-ahead, its greeting is
  // answered.
  void Take(Console& c, std::string_view bytes);
  void Queue(Console& c, monitor::Type type, std::string_view payload);
  void Greet(Console& c);
  std::string InfoText() const;
  std::string FrameText() const;
  void DropBroken();

  const VideoBuffer& video_;
  monitor::Listener listener_;
  std::string path_;
  int node_ = -1;
  std::string caller_, speed_;
  bool waiting_ = false;
  DoorActivity activity_ = DoorActivity::kWorking;
  std::vector<std::unique_ptr<Console>> consoles_;
  TypeAhead keys_;
  uint64_t sent_generation_ = ~0ULL;
  int sent_cursor_row_ = -1, sent_cursor_col_ = -1;
  BellPacer bells_;
  int64_t last_publish_ns_ = 0;
  int64_t last_pump_ns_ = 0;
};

}  // namespace quipstack::pc
