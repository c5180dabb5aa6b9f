// A sysop's console's end of the door's socket (qsmon and the tests): it
// connects, says hello, sends keys and reads the door's messages. Nothing in
// it waits longer than it is told: the socket is non-blocking, the connect
// included, so a door that is stopped or never accepts cannot hold it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/sysop/monitor_channel.h"
#include "platform/sysop/monitor_protocol.h"

namespace quipstack::pc {
class SysopTerminal;
}

namespace quipstack::pc::monitor {

class Client {
 public:
  // Connects to the door's socket without waiting; false with errno set when
  // nobody answers (ECONNREFUSED: nobody listens; EAGAIN: a listener whose
  // queue is full, as a stopped door's).
  bool Connect(const std::string& path);
  // The user who listens at the other end; nothing when not connected.
  std::optional<UserId> PeerUser() const;
  // Hello and keys are queued and written as the socket takes them (Flush);
  // false when the door has gone or stopped reading for so long that the
  // queue is full.
  bool Hello(Mode mode);
  bool SendKey(uint16_t key);
  bool Flush();
  bool WantsToWrite() const { return !out_.empty(); }
  // The next message, waiting up to the timeout in all (-1: as long as it
  // takes; bytes that trickle in do not stretch it); nothing on a timeout,
  // and nothing with Ended() once the door has gone or sent what this
  // version cannot read. With timeout 0 it reads the socket at most once.
  std::optional<Message> Next(int timeout_ms);
  bool Ended() const { return ended_; }
  const Channel& Connection() const { return channel_; }
  // The socket's descriptor, on a POSIX machine.
  int Fd() const;

 private:
  bool Send(Type type, std::string_view payload);
  // One read of what the socket holds, without waiting; false when nothing came.
  bool ReadOnce();
  // Waits up to wait_ms (-1: no end) for bytes to read; false when there is
  // nothing to read after all (or the connection ended).
  bool WaitReadable(int wait_ms);
  Channel channel_;
  Reader reader_{false};
  std::string out_;
  bool ended_ = false;
};

// Waits up to ms for any of the clients' doors to send, or to take what is
// queued for it (which is then written).
void WaitForAny(const std::vector<Client*>& clients, int ms);

// Waits up to ms (-1: as long as it takes) for the door's next bytes, for
// room to write what is queued, or for the sysop's keys on the terminal;
// false when the terminal has gone away.
bool WaitForDoorOrKeys(Client& client, const SysopTerminal& terminal, int ms);

}  // namespace quipstack::pc::monitor
