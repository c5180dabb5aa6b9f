// The caller's line on Windows as a BBS hands it over in DOOR32.SYS: a
// socket handle through the driver (the telnet offer and the door's bytes
// out, a key in, the caller's hang-up as a lost carrier), and the dead line
// the log explains for a handle that is no such line, and a console's break
// event ending the call as SIGTERM does on a POSIX machine; the door
// dialling the BBS's port.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/line/fossil_driver.h"
#include "platform/line/line_signals.h"
#include "platform/line/windows/hangup_event.h"
#include "platform/pc.h"

namespace {

using pc::FossilDriver;
using pc::Registers;

Registers Call(FossilDriver& d, uint8_t ah, uint8_t al = 0) {
  Registers r;
  r.SetAH(ah);
  r.SetAL(al);
  r.dx = 0;
  d.Service(r);
  return r;
}

// Names the handle as a drop file would (service 80h), then opens the port.
uint16_t OpenHanded(FossilDriver& d, uint8_t comm_type, uintptr_t handle) {
  Registers r;
  r.SetAH(0x80);
  r.SetAL(comm_type);
  r.bx = static_cast<uint16_t>(handle >> 16);
  r.cx = static_cast<uint16_t>(handle & 0xFFFF);
  d.Service(r);
  return Call(d, 0x04).ax;
}

// A connected pair of loopback sockets: the BBS's end (handed to the door)
// and the caller's.
struct SocketPair {
  SOCKET bbs = INVALID_SOCKET;
  SOCKET caller = INVALID_SOCKET;
  SocketPair() {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    const SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int len = sizeof at;
    bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at);
    listen(listener, 1);
    getsockname(listener, reinterpret_cast<sockaddr*>(&at), &len);
    caller = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    connect(caller, reinterpret_cast<sockaddr*>(&at), sizeof at);
    bbs = accept(listener, nullptr, nullptr);
    closesocket(listener);
  }
  ~SocketPair() {
    if (caller != INVALID_SOCKET) closesocket(caller);
  }
  // What the caller has received once it holds `want` (a blocking read).
  std::string CallerReads(const std::string& want) {
    std::string got;
    char buf[4096];
    while (got.find(want) == std::string::npos) {
      const int n = recv(caller, buf, sizeof buf, 0);
      if (n <= 0) break;
      got.append(buf, static_cast<size_t>(n));
    }
    return got;
  }
};

TEST(WindowsLineTest, AHandedSocketCarriesTheCallBothWaysUntilTheCallerHangsUp) {
  SocketPair pair;
  ASSERT_NE(pair.bbs, INVALID_SOCKET);
  FossilDriver d;
  ASSERT_EQ(OpenHanded(d, 2, static_cast<uintptr_t>(pair.bbs)), 0x1954);
  for (const char c : std::string("Hi \xFF")) Call(d, 0x01, static_cast<uint8_t>(c));
  Call(d, 0x08);
  // The telnet offer comes first, and IAC is doubled on the way out.
  const std::string got = pair.CallerReads("Hi \xFF\xFF");
  EXPECT_EQ(got.substr(0, 3), "\xFF\xFB\x01");
  EXPECT_NE(got.find("Hi \xFF\xFF"), std::string::npos);

  send(pair.caller, "k", 1, 0);
  const Registers key = Call(d, 0x02);  // waits for the byte
  EXPECT_EQ(key.AH(), 0);
  EXPECT_EQ(key.AL(), 'k');

  closesocket(pair.caller);
  pair.caller = INVALID_SOCKET;
  EXPECT_EQ(Call(d, 0x02).ax, 0x8000);  // waits, and ends with the line
  EXPECT_FALSE(Call(d, 0x03).AL() & 0x80);
  d.Shutdown();
}

TEST(WindowsLineTest, AHandleThatIsNoSuchLineMakesADeadLineTheLogExplains) {
  WSADATA data;
  WSAStartup(MAKEWORD(2, 2), &data);
  const std::filesystem::path file = std::filesystem::temp_directory_path() / "qs-handle-test.txt";
  const HANDLE a_file = CreateFileW(file.wstring().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  const SOCKET unconnected = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  SocketPair pair;
  struct Case {
    const char* what;
    uint8_t comm_type;
    uintptr_t handle;
    const char* said;
  };
  const Case cases[] = {
      {"a handle not open", 2, 0x7FF0, "handle 32752 is not open: the BBS must start the door with the caller's socket"},
      {"a file", 2, reinterpret_cast<uintptr_t>(a_file), "is a file, not the caller's telnet socket"},
      {"a socket with no caller", 2, static_cast<uintptr_t>(unconnected), "is a socket with no caller connected"},
      {"a socket for a serial line", 1, static_cast<uintptr_t>(pair.bbs), "is a socket, not the caller's serial port"},
      {"no kind of line", 3, static_cast<uintptr_t>(pair.bbs), "comm type 3 names no kind of line"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::internal::CaptureStderr();
    {
      FossilDriver d;
      EXPECT_NE(OpenHanded(d, c.comm_type, c.handle), 0x1954);
      EXPECT_FALSE(Call(d, 0x03).AL() & 0x80);
    }
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find(c.said), std::string::npos) << said;
    EXPECT_NE(said.find("the line is dead"), std::string::npos) << said;
  }
  closesocket(unconnected);
  CloseHandle(a_file);
}

// FOSSIL_COM1=connect: dials the BBS's port through Winsock: raw bytes both
// ways (the BBS does the telnet), and a port nobody listens on is a dead
// line with the reason.
TEST(WindowsLineTest, ConnectDialsTheBbsPortOrSaysWhyNot) {
  WSADATA data;
  WSAStartup(MAKEWORD(2, 2), &data);
  const SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int len = sizeof at;
  bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at);
  listen(listener, 1);
  getsockname(listener, reinterpret_cast<sockaddr*>(&at), &len);
  const std::string port = std::to_string(ntohs(at.sin_port));
  {
    _putenv_s("FOSSIL_COM1", ("connect:127.0.0.1:" + port).c_str());
    FossilDriver d;
    ASSERT_EQ(Call(d, 0x04).ax, 0x1954);
    const SOCKET bbs = accept(listener, nullptr, nullptr);
    for (const char c : std::string("\xFFok")) Call(d, 0x01, static_cast<uint8_t>(c));
    Call(d, 0x08);
    char buf[16] = {};
    std::string got;
    while (got.size() < 3) {
      const int n = recv(bbs, buf, sizeof buf, 0);
      if (n <= 0) break;
      got.append(buf, static_cast<size_t>(n));
    }
    EXPECT_EQ(got, "\xFFok");  // no offer, no doubled IAC
    send(bbs, "y", 1, 0);
    EXPECT_EQ(Call(d, 0x02).AL(), 'y');
    closesocket(bbs);
    d.Shutdown();
  }
  closesocket(listener);  // nobody listens there now
  testing::internal::CaptureStderr();
  {
    FossilDriver d;
    EXPECT_NE(Call(d, 0x04).ax, 0x1954);
  }
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("cannot connect to 127.0.0.1:" + port), std::string::npos) << said;
  _putenv_s("FOSSIL_COM1", "");
}

TEST(WindowsLineTest, AConsolesBreakEventEndsTheCallAndWakesEveryWait) {
  AllocConsole();  // a door started detached has none; the event needs one
  pc::InstallLineSignalHandlers();
  ASSERT_FALSE(pc::HangupSignalled());
  if (!GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, 0)) {
    GTEST_SKIP() << "this Windows cannot raise a console's break event here (error " << GetLastError()
                 << "; wine has no console events for a program without a console window)";
  }
  EXPECT_EQ(WaitForSingleObject(static_cast<HANDLE>(pc::HangupEvent()), 10000), WAIT_OBJECT_0);
  EXPECT_TRUE(pc::HangupSignalled());
  // Put back for the other tests of this program.
  pc::g_line_hangup = 0;
  ResetEvent(static_cast<HANDLE>(pc::HangupEvent()));
}

}  // namespace
