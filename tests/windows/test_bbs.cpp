// test_bbs: a Windows BBS as small as a whole call needs. It listens on a
// loopback port, takes one telnet caller, writes DOOR32.SYS into the node's
// directory with the accepted socket's handle on line 2 and starts the door
// there as Windows BBS packages do: `door /D<node directory>`, the socket
// inherited, the wall's directory as the door's working directory. When the
// door ends it hangs the caller up.
//
//   test_bbs --door PROGRAM --node DIR --wall DIR [--port N] [--number N]
//            [--alias NAME] [--minutes N] [--timeout SECONDS]
//
// On standard output: "listening PORT" once the port is open, "door started
// PID" with the door's process id, then "door ended CODE". Its exit code is the door's, 124 when the door outlasts
// the time-out (it is ended then), 2 for a usage mistake, 1 for any other
// fault (said on standard error).
#include <winsock2.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <fstream>
#include <string>

namespace {

struct Options {
  std::string door;
  std::string node_dir;
  std::string wall_dir;
  int port = 0;
  int node = 1;
  std::string alias = "TESTER";
  int minutes = 30;
  int timeout_seconds = 120;
};

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "test_bbs: %s (Windows error %lu, Winsock error %d)\n", what.c_str(), GetLastError(),
               WSAGetLastError());
  std::exit(1);
}

[[noreturn]] void Usage(const std::string& what) {
  std::fprintf(stderr,
               "test_bbs: %s\nusage: test_bbs --door PROGRAM --node DIR --wall DIR [--port N] [--number N] "
               "[--alias NAME] [--minutes N] [--timeout SECONDS]\n",
               what.c_str());
  std::exit(2);
}

Options ReadOptions(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string name = argv[i];
    if (i + 1 >= argc) Usage(name + " needs a value");
    const std::string value = argv[++i];
    if (name == "--door") {
      o.door = value;
    } else if (name == "--node") {
      o.node_dir = value;
    } else if (name == "--wall") {
      o.wall_dir = value;
    } else if (name == "--port") {
      o.port = std::atoi(value.c_str());
    } else if (name == "--number") {
      o.node = std::atoi(value.c_str());
    } else if (name == "--alias") {
      o.alias = value;
    } else if (name == "--minutes") {
      o.minutes = std::atoi(value.c_str());
    } else if (name == "--timeout") {
      o.timeout_seconds = std::atoi(value.c_str());
    } else {
      Usage("unknown option " + name);
    }
  }
  if (o.door.empty() || o.node_dir.empty() || o.wall_dir.empty()) Usage("--door, --node and --wall are needed");
  return o;
}

std::wstring Wide(const std::string& text) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
  return wide;
}

// A listening socket on 127.0.0.1 that the door does not inherit.
SOCKET Listen(int port, int& bound_port) {
  const SOCKET s = WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                              WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
  if (s == INVALID_SOCKET) Fail("no socket");
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<u_short>(port));
  if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) Fail("cannot bind port " + std::to_string(port));
  if (listen(s, 1) != 0) Fail("cannot listen");
  int len = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  bound_port = ntohs(a.sin_port);
  return s;
}

// DOOR32.SYS as a telnet BBS writes it: comm type 2, the socket's handle,
// the speed, the BBS, the caller's record, real name and alias, security,
// minutes left, ANSI, the node.
void WriteDoor32(const Options& o, SOCKET caller) {
  CreateDirectoryW(Wide(o.node_dir).c_str(), nullptr);
  std::ofstream out(Wide(o.node_dir + "\\DOOR32.SYS").c_str(), std::ios::binary);
  for (const std::string& line :
       {std::string("2"), std::to_string(static_cast<unsigned long long>(caller)), std::string("38400"),
        std::string("Test BBS 1.0"), std::string("12"), std::string("Real Name"), o.alias, std::string("100"),
        std::to_string(o.minutes), std::string("1"), std::to_string(o.node)}) {
    out << line << "\r\n";
  }
  if (!out.flush()) Fail("cannot write DOOR32.SYS in " + o.node_dir);
}

}  // namespace

int main(int argc, char** argv) {
  const Options o = ReadOptions(argc, argv);
  WSADATA wsa;
  if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) Fail("no Winsock");

  int port = 0;
  const SOCKET listener = Listen(o.port, port);
  std::printf("listening %d\n", port);
  std::fflush(stdout);

  const SOCKET caller = accept(listener, nullptr, nullptr);
  if (caller == INVALID_SOCKET) Fail("no caller");
  closesocket(listener);
  // The door gets the caller's socket through inheritance, as from a BBS.
  if (!SetHandleInformation(reinterpret_cast<HANDLE>(caller), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT)) {
    Fail("the caller's socket cannot be inherited");
  }
  WriteDoor32(o, caller);

  std::wstring command = L"\"" + Wide(o.door) + L"\" /D" + Wide(o.node_dir);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, Wide(o.wall_dir).c_str(), &si,
                      &pi)) {
    Fail("cannot start " + o.door);
  }
  CloseHandle(pi.hThread);
  std::printf("door started %lu\n", pi.dwProcessId);
  std::fflush(stdout);

  DWORD code = 124;
  if (WaitForSingleObject(pi.hProcess, static_cast<DWORD>(o.timeout_seconds) * 1000) == WAIT_OBJECT_0) {
    GetExitCodeProcess(pi.hProcess, &code);
  } else {
    std::fprintf(stderr, "test_bbs: the door did not end within %d s; ending it\n", o.timeout_seconds);
    TerminateProcess(pi.hProcess, 124);
    WaitForSingleObject(pi.hProcess, INFINITE);
  }
  CloseHandle(pi.hProcess);
  shutdown(caller, SD_BOTH);
  closesocket(caller);
  std::printf("door ended %lu\n", code);
  std::fflush(stdout);
  WSACleanup();
  return static_cast<int>(code);
}
