/*
 * Moves a console's bytes to and from one door over a named pipe without blocking, and leaves the
 * blocking to separate wait functions. ReadOnce feeds arrived bytes to reader_, and Flush hands
 * out_ to the pipe. A failed read or write sets ended_, which Connect sets afresh.
 */
#include "platform/sysop/monitor_client.h"

#include <cerrno>

#include "platform/clock/monotonic_clock.h"
#include "platform/files/windows/wide_names.h"
#include "platform/sysop/sysop_terminal.h"
#include "platform/sysop/windows/pipe_io.h"

namespace quipstack::pc::monitor {

bool Client::Connect(const std::string& path) {
  channel_.io.reset();
  // Identification only: the door may learn who connects, never act as them.
  HANDLE h = CreateFileW(Widen(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                         FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD err = GetLastError();
    // No pipe of that name: nobody serves it. Every instance busy: a door
    // that is not taking consoles now.
    errno = err == ERROR_FILE_NOT_FOUND ? ECONNREFUSED : err == ERROR_PIPE_BUSY ? EAGAIN
          : err == ERROR_ACCESS_DENIED  ? EACCES
                                        : EIO;
    return false;
  }
  channel_.io = std::make_shared<PipeIo>(h);
  ended_ = channel_.io->ended;
  return !ended_;
}

std::optional<UserId> Client::PeerUser() const {
  ULONG pid = 0;
  if (!channel_.io || !GetNamedPipeServerProcessId(channel_.io->pipe, &pid)) return std::nullopt;
  return ProcessUser(pid);
}

bool Client::Flush() {
  if (ended_ || !channel_.io) return false;
  if (!channel_.io->Write(out_)) ended_ = true;
  return !ended_;
}

bool Client::ReadOnce() {
  if (!channel_.io) return false;
  std::string got;
  // Bytes that came before the door closed are still fed, since Read may fill got and return false
  // in the same call.
  if (!channel_.io->Read(got)) ended_ = true;
  if (got.empty()) return false;
  reader_.Feed(got);
  return true;
}

// False means that no wait took place; true follows a wait even if the time ran out. ReadOnce goes
// first because it also starts the read whose event is waited on.
bool Client::WaitReadable(int wait_ms) {
  // What came meanwhile is read at once; otherwise the read in flight is
  // waited for.
  if (ReadOnce() || ended_) return false;
  WaitForSingleObject(channel_.io->read_event, wait_ms < 0 ? INFINITE : static_cast<DWORD>(wait_ms));
  return true;
}

void WaitForAny(const std::vector<Client*>& clients, int ms) {
  std::vector<HANDLE> handles;
  for (Client* c : clients) {
    const auto& io = c->Connection().io;
    // With 62 handles listed a client still fits, as 62 + 2 = 64; with 63 it is left out of the
    // wait but still flushed below.
    if (!io || handles.size() + 2 > MAXIMUM_WAIT_OBJECTS) continue;
    handles.push_back(io->read_event);
    // An idle write event stays set and would end the wait at once, so it joins only while a write
    // is in flight.
    if (io->WritePending()) handles.push_back(io->write_event);
  }
  if (handles.empty()) {
    Sleep(static_cast<DWORD>(ms));
    return;
  }
  WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), FALSE, static_cast<DWORD>(ms));
  for (Client* c : clients) c->Flush();
}

bool WaitForDoorOrKeys(Client& client, const SysopTerminal& terminal, int ms) {
  HANDLE handles[3];
  DWORD count = 0;
  const auto& io = client.Connection().io;
  if (io) {
    handles[count++] = io->read_event;
    if (io->WritePending()) handles[count++] = io->write_event;
  }
  if (terminal.InputWaitable() != -1) handles[count++] = reinterpret_cast<HANDLE>(terminal.InputWaitable());
  // With neither a door nor keys to wait on, this returns at once without sleeping.
  if (count == 0) return false;
  WaitForMultipleObjects(count, handles, FALSE, ms < 0 ? INFINITE : static_cast<DWORD>(ms));
  if (io && io->WritePending()) client.Flush();
  return true;
}

}  // namespace quipstack::pc::monitor
