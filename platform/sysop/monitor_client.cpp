#include "platform/sysop/monitor_client.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <cerrno>
#include <cstring>

namespace pc::monitor {

bool SocketAddress(const std::string& path, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  return true;
}

bool Client::Connect(const std::string& path) {
  sockaddr_un addr{};
  if (!SocketAddress(path, addr)) {
    errno = ENAMETOOLONG;
    return false;
  }
  fd_ = UniqueFd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd_.Valid()) return false;
  if (connect(fd_.Get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    const int err = errno;
    fd_.Reset();
    errno = err;
    return false;
  }
  return true;
}

bool Client::Send(Type type, std::string_view payload) {
  std::string out;
  Append(out, type, payload);
  size_t done = 0;
  while (done < out.size()) {
    const ssize_t n = send(fd_.Get(), out.data() + done, out.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ended_ = true;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

bool Client::Hello(Mode mode) {
  const char payload[2] = {static_cast<char>(kVersion), static_cast<char>(mode)};
  return Send(Type::kHello, std::string_view(payload, 2));
}

bool Client::SendKey(uint16_t key) {
  const char payload[2] = {static_cast<char>(key & 0xFF), static_cast<char>(key >> 8)};
  return Send(Type::kKey, std::string_view(payload, 2));
}

std::optional<Message> Client::Next(int timeout_ms) {
  for (;;) {
    if (auto m = reader_.Next()) return m;
    if (reader_.Broken()) ended_ = true;
    if (ended_) return std::nullopt;
    pollfd p{fd_.Get(), POLLIN, 0};
    const int ready = poll(&p, 1, timeout_ms);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return std::nullopt;
    char buf[16384];
    const ssize_t n = recv(fd_.Get(), buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ended_ = true;
      return std::nullopt;
    }
    reader_.Feed(std::string_view(buf, static_cast<size_t>(n)));
  }
}

}  // namespace pc::monitor
