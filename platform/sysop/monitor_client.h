// A sysop's console's end of the door's socket (qsmon and the tests): it
// connects, says hello, sends keys and reads the door's messages.
#pragma once

#include <sys/un.h>

#include <optional>
#include <string>

#include "platform/sysop/monitor_protocol.h"
#include "platform/files/unique_fd.h"

namespace pc::monitor {

// The address of the socket at path, for either end; false when the path is
// too long for one.
bool SocketAddress(const std::string& path, sockaddr_un& addr);

class Client {
 public:
  // Connects to the door's socket; false with errno set when nobody answers.
  bool Connect(const std::string& path);
  bool Hello(Mode mode);
  bool SendKey(uint16_t key);
  // The next message, waiting up to the timeout (-1: as long as it takes);
  // nothing on a timeout, and nothing with Ended() once the door has gone
  // or sent what this version cannot read.
  std::optional<Message> Next(int timeout_ms);
  bool Ended() const { return ended_; }
  int Fd() const { return fd_.Get(); }

 private:
  bool Send(Type type, std::string_view payload);
  UniqueFd fd_;
  Reader reader_{false};
  bool ended_ = false;
};

}  // namespace pc::monitor
