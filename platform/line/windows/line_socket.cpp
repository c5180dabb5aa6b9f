// Lines that are sockets of the door's own on Windows, through Winsock: one
// telnet caller accepted on a listening address, or the BBS's port dialled
// with a bounded wait; and their gentle close.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <string>

#include "platform/clock/monotonic_clock.h"
#include "platform/line/serial_line.h"
#include "platform/line/windows/hangup_event.h"
#include "platform/sysop/door_log.h"

namespace quipstack::pc {

namespace {

constexpr int kConnectWaitMs = 5000;  // the whole connect, over every address

struct Addresses {
  addrinfo* list = nullptr;
  ~Addresses() {
    if (list) freeaddrinfo(list);
  }
};

bool Resolve(const std::string& setting, bool passive, std::string& host, std::string& port, Addresses& found,
             std::string& why) {
  if (!StartWinsock(why)) return false;
  if (!SplitLoopbackAddress(setting, host, port, why)) return false;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV | (passive ? AI_PASSIVE : 0);
  if (const int rc = getaddrinfo(host.c_str(), port.c_str(), &hints, &found.list); rc != 0) {
    why = "cannot use address " + host + ":" + port + ": " + WindowsErrorText(static_cast<unsigned long>(rc));
    return false;
  }
  return true;
}

// A socket that reads and writes overlapped and blocks otherwise, so that
// ReadFile and WriteFile on its handle behave as on an inherited one.
void TakeSocket(SerialLine& line, SOCKET s, SerialLine::Kind kind) {
  WSAEventSelect(s, nullptr, 0);
  u_long blocking = 0;
  ioctlsocket(s, FIONBIO, &blocking);
  line.kind = kind;
  line.in = line.out = reinterpret_cast<void*>(s);
  line.winsock = s;
  line.socket = true;
  line.close_at_end = true;
  StartLineIo(line, true, false);
}

}  // namespace

bool StartWinsock(std::string& why) {
  static int started = -1;
  if (started < 0) {
    WSADATA data{};
    started = WSAStartup(MAKEWORD(2, 2), &data);
  }
  if (started != 0) {
    why = "Winsock cannot be started: " + WindowsErrorText(static_cast<unsigned long>(started));
    return false;
  }
  return true;
}

bool AcceptTelnetCaller(const std::string& setting, SerialLine& line, std::string& why) {
  std::string host, port;
  Addresses found;
  if (!Resolve(setting, true, host, port, found, why)) return false;
  SOCKET listener = INVALID_SOCKET;
  for (addrinfo* a = found.list; a; a = a->ai_next) {
    listener = WSASocketW(a->ai_family, a->ai_socktype, a->ai_protocol, nullptr, 0,
                          WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    if (listener == INVALID_SOCKET) continue;
    // One door on a port at a time: a second is told it is in use.
    BOOL exclusive = TRUE;
    setsockopt(listener, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive), sizeof exclusive);
    if (bind(listener, a->ai_addr, static_cast<int>(a->ai_addrlen)) == 0 && listen(listener, 1) == 0) break;
    why = "cannot listen on " + host + ":" + port + ": " + WindowsErrorText(static_cast<unsigned long>(WSAGetLastError()));
    closesocket(listener);
    listener = INVALID_SOCKET;
  }
  if (listener == INVALID_SOCKET) {
    if (why.empty()) why = "cannot listen on " + host + ":" + port;
    return false;
  }
  const std::string waiting = "Waiting for a telnet caller on " + host + ":" + port;
  LogMessage(waiting + "\n");
  if (const LineNoticeHook notice = CurrentLineNoticeHook()) notice(waiting.c_str());
  const HANDLE ready = WSACreateEvent();
  WSAEventSelect(listener, ready, FD_ACCEPT);
  SOCKET caller = INVALID_SOCKET;
  for (;;) {
    HANDLE waits[2] = {HangupEvent(), ready};
    WaitForMultipleObjects(2, waits, FALSE, INFINITE);
    if (HangupSignalled()) {
      why = "stopped while waiting for a caller";
      break;
    }
    WSANETWORKEVENTS events{};
    WSAEnumNetworkEvents(listener, ready, &events);
    if (!(events.lNetworkEvents & FD_ACCEPT)) continue;
    caller = accept(listener, nullptr, nullptr);
    if (caller != INVALID_SOCKET) break;
    const int err = WSAGetLastError();
    if (err == WSAEWOULDBLOCK || err == WSAECONNRESET || err == WSAEINTR) continue;
    why = "accept failed: " + WindowsErrorText(static_cast<unsigned long>(err));
    break;
  }
  closesocket(listener);  // one caller per run
  WSACloseEvent(ready);
  if (caller == INVALID_SOCKET) {
    NoteNoCaller();
    return false;
  }
  TakeSocket(line, caller, SerialLine::Kind::kListen);
  line.telnet = true;
  return true;
}

bool ConnectToBbs(const std::string& address, SerialLine& line, std::string& why) {
  std::string host, port;
  Addresses found;
  if (!Resolve(address, false, host, port, found, why)) return false;
  const int64_t deadline = MonotonicNs() + static_cast<int64_t>(kConnectWaitMs) * 1000000LL;
  for (addrinfo* a = found.list; a; a = a->ai_next) {
    const SOCKET s = WSASocketW(a->ai_family, a->ai_socktype, a->ai_protocol, nullptr, 0,
                                WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    if (s == INVALID_SOCKET) continue;
    const HANDLE done = WSACreateEvent();
    WSAEventSelect(s, done, FD_CONNECT);
    int err = 0;
    if (connect(s, a->ai_addr, static_cast<int>(a->ai_addrlen)) != 0) {
      err = WSAGetLastError();
      if (err == WSAEWOULDBLOCK) {
        const int64_t left_ms = (deadline - MonotonicNs()) / 1000000;
        HANDLE waits[2] = {HangupEvent(), done};
        const DWORD r = WaitForMultipleObjects(2, waits, FALSE, static_cast<DWORD>(left_ms > 0 ? left_ms : 0));
        WSANETWORKEVENTS events{};
        WSAEnumNetworkEvents(s, done, &events);
        if (HangupSignalled()) {
          err = WSAEINTR;
        } else if (r == WAIT_TIMEOUT || !(events.lNetworkEvents & FD_CONNECT)) {
          err = WSAETIMEDOUT;
        } else {
          err = events.iErrorCode[FD_CONNECT_BIT];
        }
      }
    }
    WSACloseEvent(done);
    if (err == 0) {
      TakeSocket(line, s, SerialLine::Kind::kConnect);
      return true;
    }
    why = "cannot connect to " + host + ":" + port + ": " +
          (err == WSAETIMEDOUT ? std::string("no answer within 5 s") : WindowsErrorText(static_cast<unsigned long>(err)));
    closesocket(s);
    if (HangupSignalled()) break;
  }
  if (why.empty()) why = "cannot connect to " + host + ":" + port;
  return false;
}

// A close with unread input resets the connection, and a reset throws away
// what is still on its way. So the end is announced, the caller's late keys
// are read and dropped, and the close waits (a few seconds at most) until
// the caller has everything sent.
void CloseSocketGently(uintptr_t socket) {
  const SOCKET s = static_cast<SOCKET>(socket);
  shutdown(s, SD_SEND);
  u_long non_blocking = 1;
  ioctlsocket(s, FIONBIO, &non_blocking);
  char buf[4096];
  while (recv(s, buf, sizeof buf, 0) > 0) {
  }
  non_blocking = 0;
  ioctlsocket(s, FIONBIO, &non_blocking);
  linger wait{};
  wait.l_onoff = 1;
  wait.l_linger = static_cast<u_short>((HangupSignalled() ? kHangupDrainMs : kShutdownDrainMs) / 1000 + 1);
  setsockopt(s, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&wait), sizeof wait);
  closesocket(s);
}

}  // namespace quipstack::pc
