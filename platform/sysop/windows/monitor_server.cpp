// The door's monitor on Windows: one named-pipe instance always waits for
// the next console (an overlapped connect), and each console's pipe is read
// and written overlapped, so the door never waits for a console. The pipes'
// security lets in only the door's own user and the administrators, and a
// console is let in only when its process runs as one of them.
#include "platform/sysop/monitor_server.h"

#include <cstring>

#include "platform/sysop/windows/pipe_io.h"  // windows.h before sddl.h

#include <sddl.h>

#include "platform/clock/monotonic_clock.h"
#include "platform/files/windows/wide_names.h"
#include "platform/pc.h"
#include "platform/sysop/door_log.h"
#include "platform/sysop/monitor_trust.h"

namespace quipstack::pc {

namespace {

constexpr DWORD kPipeBuffer = 65536;
#ifndef PIPE_REJECT_REMOTE_CLIENTS
#define PIPE_REJECT_REMOTE_CLIENTS 0x00000008
#endif

// A pipe instance at name, open only to this user and the administrators;
// the first instance of a name only when nobody has the name yet.
HANDLE MakeInstance(const std::wstring& name, bool first) {
  const std::wstring sddl = L"D:P(A;;GA;;;" + Widen(monitor::OwnUser()) + L")(A;;GA;;;BA)";
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &sd, nullptr)) {
    return INVALID_HANDLE_VALUE;
  }
  SECURITY_ATTRIBUTES sa{sizeof sa, sd, FALSE};
  const DWORD open = PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | (first ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0);
  HANDLE h = CreateNamedPipeW(name.c_str(), open, PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
                              PIPE_UNLIMITED_INSTANCES, kPipeBuffer, kPipeBuffer, 0, &sa);
  if (h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_INVALID_PARAMETER) {
    // Older pipe drivers do not know the flag that keeps other machines out.
    h = CreateNamedPipeW(name.c_str(), open, PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, PIPE_UNLIMITED_INSTANCES,
                         kPipeBuffer, kPipeBuffer, 0, &sa);
  }
  const DWORD err = GetLastError();
  LocalFree(sd);
  SetLastError(err);
  return h;
}

// Starts the wait for a console on the listener's instance; false when the
// instance is broken.
bool Arm(monitor::PipeListen& l) {
  l.ov = OVERLAPPED{};
  ResetEvent(l.event);
  l.ov.hEvent = l.event;
  l.pending = false;
  if (ConnectNamedPipe(l.pipe, &l.ov)) {
    SetEvent(l.event);
    return true;
  }
  const DWORD err = GetLastError();
  if (err == ERROR_IO_PENDING) {
    l.pending = true;
    return true;
  }
  if (err == ERROR_PIPE_CONNECTED) {
    SetEvent(l.event);
    return true;
  }
  return false;
}

// Whether a console's process may watch and type: the door's own user, an
// administrator or the system.
bool Admitted(HANDLE pipe, std::string& who) {
  ULONG pid = 0;
  if (!GetNamedPipeClientProcessId(pipe, &pid)) {
    who = "a console whose process cannot be told";
    return false;
  }
  const auto user = monitor::ProcessUser(pid);
  who = "a console of " + (user ? monitor::UserText(*user) : std::string("an unknown user")) + " (pid " +
        std::to_string(pid) + ")";
  if (!user) return false;
  return *user == monitor::OwnUser() || monitor::IsSuperuser(*user) || monitor::ProcessIsAdministrator(pid);
}

}  // namespace

void MonitorServer::Listen(int node) {
  const auto dir = ListenPlace();
  if (!dir) return;
  node_ = node;
  std::string path = *dir + "\\" + MonitorSocketName(std::to_string(node));
  // The first instance of a name fails when another program has it; wine
  // does not refuse it, so a name that is served is not taken either.
  HANDLE h = monitor::PipeServed(path) ? INVALID_HANDLE_VALUE : MakeInstance(Widen(path), true);
  if (h == INVALID_HANDLE_VALUE && (GetLastError() == ERROR_ACCESS_DENIED || monitor::PipeServed(path))) {
    // Another door of the same node number (or a program squatting on the
    // name, which no console believes): this one takes a name of its own.
    path = *dir + "\\" + MonitorSocketName(std::to_string(node) + "-" + std::to_string(GetCurrentProcessId()));
    h = MakeInstance(Widen(path), true);
    if (h != INVALID_HANDLE_VALUE) {
      LogMessage("sysop consoles: another program serves node " + std::to_string(node) + "; this door is " + path +
                 "\n");
    }
  }
  if (h == INVALID_HANDLE_VALUE) {
    LogMessage("sysop consoles: cannot make the pipe " + path + ": " + monitor::ErrorText(GetLastError()) + "\n");
    return;
  }
  auto l = std::make_shared<monitor::PipeListen>();
  l->pipe = h;
  l->event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!l->event || !Arm(*l)) {
    LogMessage("sysop consoles: cannot wait for consoles on " + path + ": " + monitor::ErrorText(GetLastError()) + "\n");
    return;
  }
  path_ = path;
  listener_.io = std::move(l);
}

void MonitorServer::AddPollFds(std::vector<pollfd>&) const {}

void MonitorServer::AddWaits(std::vector<intptr_t>& handles) const {
  if (!listener_.Valid()) return;
  handles.push_back(reinterpret_cast<intptr_t>(listener_.io->event));
  for (const auto& c : consoles_) {
    handles.push_back(reinterpret_cast<intptr_t>(c->channel.io->read_event));
    if (c->channel.io->WritePending()) handles.push_back(reinterpret_cast<intptr_t>(c->channel.io->write_event));
  }
}

void MonitorServer::Accept() {
  for (int rounds = 0; rounds < 16 && listener_.Valid(); ++rounds) {
    monitor::PipeListen& l = *listener_.io;
    if (WaitForSingleObject(l.event, 0) != WAIT_OBJECT_0) return;
    DWORD n = 0;
    const bool connected = !l.pending || GetOverlappedResult(l.pipe, &l.ov, &n, FALSE);
    l.pending = false;
    HANDLE next = MakeInstance(Widen(path_), false);
    HANDLE taken = l.pipe;
    l.pipe = next;
    if (next == INVALID_HANDLE_VALUE || !Arm(l)) {
      LogMessage("sysop consoles: cannot wait for more consoles: " + monitor::ErrorText(GetLastError()) + "\n");
      listener_.io.reset();
    }
    if (!connected) {
      CloseHandle(taken);
      continue;
    }
    std::string who;
    if (!Admitted(taken, who)) {
      LogMessage("sysop consoles: refused " + who + "\n");
      DisconnectNamedPipe(taken);
      CloseHandle(taken);
      continue;
    }
    if (consoles_.size() >= kMaxConsoles) {
      DisconnectNamedPipe(taken);
      CloseHandle(taken);
      continue;
    }
    auto c = std::make_unique<Console>();
    c->channel.io = std::make_shared<monitor::PipeIo>(taken);
    c->accepted_ns = MonotonicNs();
    c->last_taken_ns = c->accepted_ns;
    Read(*c);
    consoles_.push_back(std::move(c));
  }
}

void MonitorServer::Read(Console& c) {
  std::string got;
  if (!c.channel.io->Read(got)) c.broken = true;  // gone, or detached
  if (!got.empty()) Take(c, got);
}

bool MonitorServer::SendQueued(Console& c) {
  if (c.broken) return false;
  const size_t queued = c.out.size();
  if (!c.channel.io->Write(c.out)) c.broken = true;
  return c.out.size() < queued;
}

void MonitorServer::Pump(bool force) {
  if (!listener_.Valid() && consoles_.empty()) return;
  // With no console attached only the idle wait looks at the listener.
  if (!force && consoles_.empty()) return;
  const int64_t now = MonotonicNs();
  if (!force && now - last_pump_ns_ < kPumpIntervalNs) return;
  last_pump_ns_ = now;
  MarkIdle(now);
  for (auto& c : consoles_) {
    if (!c->broken) Read(*c);
    if (!c->broken) Write(*c);
  }
  DropBroken();
  Accept();
}

void MonitorServer::Close() {
  consoles_.clear();
  listener_.io.reset();
}

}  // namespace quipstack::pc
