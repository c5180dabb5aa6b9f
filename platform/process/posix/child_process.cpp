/*
 * Each child gets two pipes, one per direction, and a fork of the running process; parent and
 * child each keep one end of either pipe in a ChildLink. Write and Read loop until the whole size
 * has passed, WaitForAny polls the parent's reading ends, and Finish closes the pipes before it
 * reaps the child.
 */
#include "platform/process/child_process.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace quipstack::pc {

bool ChildLink::Write(const void* data, size_t size) const {
  const auto* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = write(out_, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool ChildLink::Read(void* data, size_t size) const {
  auto* bytes = static_cast<char*>(data);
  while (size > 0) {
    const ssize_t n = read(in_, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    // 0 is end of file: every copy of the writing end is closed. Bytes already read stay in data.
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool ChildProcess::Available() { return true; }

std::string ChildProcess::Start(const std::function<int(const ChildLink& to_parent)>& body,
                                const std::vector<const ChildProcess*>& others) {
  int up[2];
  int down[2];
  if (pipe(up) != 0) return std::string("no pipe for the child: ") + std::strerror(errno);
  if (pipe(down) != 0) {
    const std::string why = std::string("no pipe for the child: ") + std::strerror(errno);
    close(up[0]);
    close(up[1]);
    return why;
  }
  std::fflush(nullptr);  // nothing buffered is written twice
  const pid_t pid = fork();
  if (pid == 0) {
    close(up[0]);
    close(down[1]);
    // The fork inherited the parent's ends of these pipes too; kept open here, they would hide the
    // parent's close from those children.
    for (const ChildProcess* other : others) {
      if (other->link_.in_ >= 0) close(other->link_.in_);
      if (other->link_.out_ >= 0) close(other->link_.out_);
    }
    ChildLink to_parent;
    to_parent.in_ = down[0];
    to_parent.out_ = up[1];
    // _exit skips the exit handlers and static destructors copied from the parent.
    _exit(body(to_parent));
  }
  close(up[1]);
  close(down[0]);
  if (pid < 0) {
    const std::string why = std::string("no process for the child: ") + std::strerror(errno);
    close(up[0]);
    close(down[1]);
    return why;
  }
  pid_ = pid;
  link_.in_ = up[0];
  link_.out_ = down[1];
  return {};
}

std::vector<size_t> ChildProcess::WaitForAny(const std::vector<const ChildProcess*>& children) {
  std::vector<pollfd> fds;
  // poll skips a negative descriptor, so a finished child keeps its place but is never ready.
  for (const ChildProcess* child : children) fds.push_back(pollfd{child->link_.in_, POLLIN, 0});
  std::vector<size_t> ready;
  if (fds.empty()) return ready;
  while (poll(fds.data(), fds.size(), -1) < 0) {
    if (errno != EINTR) return ready;
  }
  for (size_t i = 0; i < fds.size(); ++i) {
    // Any event counts, POLLHUP included, so an ended child is reported too.
    if (fds[i].revents != 0) ready.push_back(i);
  }
  return ready;
}

ChildEnd ChildProcess::Finish() {
  ChildEnd end;
  // Closed before the wait: a child blocked in Read then sees end of file and can return.
  if (link_.in_ >= 0) close(link_.in_);
  if (link_.out_ >= 0) close(link_.out_);
  link_ = ChildLink{};
  if (pid_ <= 0) return end;
  int status = 0;
  while (waitpid(static_cast<pid_t>(pid_), &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  if (WIFSIGNALED(status)) {
    end.killed = true;
    end.signal = WTERMSIG(status);
  }
  return end;
}

}  // namespace quipstack::pc
