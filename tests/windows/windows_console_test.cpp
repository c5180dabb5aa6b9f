// The Windows door as the sysop sees it in a console: the door runs in a
// console of its own (a pseudo console, which needs no window), the test
// attaches to that console and reads the cells back, and types the sysop's
// hot keys into its input as the keyboard does, scan codes and all; qsmon
// lists the door meanwhile.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#define _WIN32_WINNT 0x0A00
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/scratch_dir.h"

namespace {

// Older mingw headers lack the pseudo console: it is looked up in kernel32.
using Hpcon = void*;
using CreatePseudoConsoleFn = HRESULT(WINAPI*)(COORD, HANDLE, HANDLE, DWORD, Hpcon*);
using ClosePseudoConsoleFn = void(WINAPI*)(Hpcon);
constexpr DWORD_PTR kPseudoConsoleAttribute = 0x00020016;
constexpr SHORT kRows = 25, kColumns = 80;

std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// A program path as the build names it (a Linux path under wine).
std::wstring ProgramPath(const std::string& path) {
  std::string p = path;
  if (!p.empty() && p[0] == '/') p = "Z:" + p;
  for (char& c : p) {
    if (c == '/') c = '\\';
  }
  return Wide(p);
}

// Runs a program to its end with its output in a pipe; what it printed.
std::string RunToEnd(const std::wstring& command, const std::filesystem::path& dir) {
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE read_end = nullptr, write_end = nullptr;
  CreatePipe(&read_end, &write_end, &sa, 0);
  SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdOutput = write_end;
  si.hStdError = write_end;
  si.hStdInput = INVALID_HANDLE_VALUE;
  PROCESS_INFORMATION pi{};
  std::wstring line = command;
  const BOOL started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                                      dir.wstring().c_str(), &si, &pi);
  CloseHandle(write_end);
  std::string out;
  if (started) {
    char buf[4096];
    DWORD n = 0;
    while (ReadFile(read_end, buf, sizeof buf, &n, nullptr) && n > 0) out.append(buf, n);
    WaitForSingleObject(pi.hProcess, 30000);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  }
  CloseHandle(read_end);
  return out;
}

class WindowsConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    auto* kernel = GetModuleHandleW(L"kernel32.dll");
    create_ = reinterpret_cast<CreatePseudoConsoleFn>(GetProcAddress(kernel, "CreatePseudoConsole"));
    close_ = reinterpret_cast<ClosePseudoConsoleFn>(GetProcAddress(kernel, "ClosePseudoConsole"));
    if (!create_ || !close_) GTEST_SKIP() << "this Windows has no pseudo console";
    RunToEnd(ProgramPath(QS_QSCFG_BINARY) + L" new", wall_.Path());
  }

  void TearDown() override {
    if (caller_ != INVALID_SOCKET) closesocket(caller_);
    if (door_.hProcess) {
      if (WaitForSingleObject(door_.hProcess, 10000) != WAIT_OBJECT_0) TerminateProcess(door_.hProcess, 1);
      CloseHandle(door_.hProcess);
      CloseHandle(door_.hThread);
    }
    FreeConsole();
    if (console_) close_(console_);
    if (drain_.joinable()) drain_.join();
    if (output_) CloseHandle(output_);
  }

  // A loopback port nobody listens on.
  static int FreePort() {
    const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&at), sizeof at);
    int len = sizeof at;
    getsockname(s, reinterpret_cast<sockaddr*>(&at), &len);
    closesocket(s);
    return ntohs(at.sin_port);
  }

  // Starts the door in a console of its own, waiting for a telnet caller,
  // and connects as that caller; then this test joins the door's console.
  void StartDoor(const std::string& place) {
    HANDLE in_read = nullptr, out_write = nullptr;
    CreatePipe(&in_read, &input_, nullptr, 0);
    CreatePipe(&output_, &out_write, nullptr, 0);
    ASSERT_EQ(create_(COORD{kColumns, kRows}, in_read, out_write, 0, &console_), S_OK);
    CloseHandle(in_read);
    CloseHandle(out_write);
    // What the console renders must be read, or it stops.
    drain_ = std::thread([this] {
      char buf[4096];
      DWORD n = 0;
      while (ReadFile(output_, buf, sizeof buf, &n, nullptr) && n > 0) {
      }
    });
    const int port = FreePort();
    SetEnvironmentVariableW(L"FOSSIL_COM1", (L"listen:" + std::to_wstring(port)).c_str());
    SetEnvironmentVariableW(L"QS_MONITOR_DIR", Wide(place).c_str());
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    attributes_.resize(size);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes_.data());
    InitializeProcThreadAttributeList(list, 1, 0, &size);
    UpdateProcThreadAttribute(list, 0, kPseudoConsoleAttribute, console_, sizeof console_, nullptr, nullptr);
    STARTUPINFOEXW si{};
    si.StartupInfo.cb = sizeof si;
    si.lpAttributeList = list;
    std::wstring command = ProgramPath(QS_DOOR_BINARY) + L" /1 /38400 Test Caller";
    // Its standard handles are its console's, not this test's pipes: with
    // none to pass on, the door is given its console's.
    const DWORD kStd[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    HANDLE kept[3];
    for (int i = 0; i < 3; ++i) {
      kept[i] = GetStdHandle(kStd[i]);
      SetStdHandle(kStd[i], nullptr);
    }
    const BOOL started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, EXTENDED_STARTUPINFO_PRESENT,
                                        nullptr, wall_.Path().wstring().c_str(), &si.StartupInfo, &door_);
    for (int i = 0; i < 3; ++i) SetStdHandle(kStd[i], kept[i]);
    ASSERT_TRUE(started);
    SetEnvironmentVariableW(L"FOSSIL_COM1", nullptr);
    ASSERT_TRUE(Eventually([&] {
      caller_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
      sockaddr_in at{};
      at.sin_family = AF_INET;
      at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      at.sin_port = htons(static_cast<u_short>(port));
      if (connect(caller_, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0) return true;
      closesocket(caller_);
      caller_ = INVALID_SOCKET;
      return false;
    })) << "the door took no caller";
    FreeConsole();
    ASSERT_TRUE(Eventually([&] { return AttachConsole(door_.dwProcessId) != 0; })) << "no console to join";
  }

  // Tries until it holds, for up to 20 seconds, looking every 20 ms.
  static bool Eventually(const std::function<bool()>& holds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!holds()) {
      if (std::chrono::steady_clock::now() > end) return false;
      Sleep(20);
    }
    return true;
  }

  // The cells the console shows now.
  std::vector<CHAR_INFO> Cells() const {
    std::vector<CHAR_INFO> cells(static_cast<size_t>(kRows * kColumns));
    HANDLE out = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
    SMALL_RECT region{0, 0, kColumns - 1, kRows - 1};
    ReadConsoleOutputW(out, cells.data(), COORD{kColumns, kRows}, COORD{0, 0}, &region);
    CloseHandle(out);
    return cells;
  }
  std::wstring Row(int row) const {
    const auto cells = Cells();
    std::wstring text;
    for (int col = 0; col < kColumns; ++col) text += cells[static_cast<size_t>(row * kColumns + col)].Char.UnicodeChar;
    return text;
  }
  bool Shows(const std::wstring& text) const {
    for (int row = 0; row < kRows; ++row) {
      if (Row(row).find(text) != std::wstring::npos) return true;
    }
    return false;
  }
  // The screen as text, for a failure's message.
  std::string Screen() const {
    std::string text;
    for (int row = 0; row < kRows; ++row) {
      for (const wchar_t c : Row(row)) text += c < 128 ? static_cast<char>(c) : '#';
      text += "\n";
    }
    return text;
  }
  // The seconds left that the status bar shows ("59:48 left"); -1 when none.
  int SecondsLeft() const {
    const std::wstring bar = Row(kRows - 1);
    const size_t at = bar.find(L" left");
    if (at == std::wstring::npos || at < 5 || bar[at - 3] != L':') return -1;
    return std::stoi(bar.substr(at - 5, 2)) * 60 + std::stoi(bar.substr(at - 2, 2));
  }

  // A key pressed and let go on the console's keyboard.
  void Press(WORD virtual_key, WORD scan, wchar_t ch, DWORD shifts = 0) {
    INPUT_RECORD records[2] = {};
    for (int i = 0; i < 2; ++i) {
      records[i].EventType = KEY_EVENT;
      KEY_EVENT_RECORD& k = records[i].Event.KeyEvent;
      k.bKeyDown = i == 0;
      k.wRepeatCount = 1;
      k.wVirtualKeyCode = virtual_key;
      k.wVirtualScanCode = scan;
      k.uChar.UnicodeChar = ch;
      k.dwControlKeyState = shifts;
    }
    HANDLE in = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
    DWORD n = 0;
    WriteConsoleInputW(in, records, 2, &n);
    CloseHandle(in);
  }

  ScratchDir wall_{"qs-console"};
  CreatePseudoConsoleFn create_ = nullptr;
  ClosePseudoConsoleFn close_ = nullptr;
  Hpcon console_ = nullptr;
  HANDLE input_ = nullptr, output_ = nullptr;
  std::thread drain_;
  std::vector<char> attributes_;
  PROCESS_INFORMATION door_{};
  SOCKET caller_ = INVALID_SOCKET;
};

TEST_F(WindowsConsoleTest, TheSysopSeesTheScreenAndStatusBarAndTheHotKeysAct) {
  const std::string place = "qs-console-" + std::to_string(GetCurrentProcessId());
  ASSERT_NO_FATAL_FAILURE(StartDoor(place));

  // The door's screen in the console: its heading's glyphs in code page
  // 437's shapes, and its status bar on the console's last row.
  ASSERT_TRUE(Eventually([&] { return Shows(L"to the wall?") && SecondsLeft() >= 0; })) << Screen();
  EXPECT_NE(Row(kRows - 1).find(L"Test Caller"), std::wstring::npos);
  EXPECT_TRUE(Shows(L"\u2584\u2584\u2584")) << "the heading's half blocks";
  const auto cells = Cells();
  const WORD bar_colour = cells[static_cast<size_t>((kRows - 1) * kColumns + 1)].Attributes;
  EXPECT_NE(bar_colour & 0x70, 0) << "the status bar has a background";

  // The caller says yes; at the field the sysop's keys act.
  ASSERT_EQ(send(caller_, "y", 1, 0), 1);
  ASSERT_TRUE(Eventually([&] { return Shows(L"Type your one-liner"); }));
  // The clock runs meanwhile: a minute is told from the seconds that pass.
  const int before = SecondsLeft();
  Press(VK_NEXT, 0x51, 0);  // PgDn: a minute less
  ASSERT_TRUE(Eventually([&] { return SecondsLeft() <= before - 60; })) << "PgDn left " << SecondsLeft();
  const int less = SecondsLeft();
  EXPECT_GT(less, before - 80) << "more than a minute went";
  Press(VK_PRIOR, 0x49, 0);  // PgUp: a minute more
  ASSERT_TRUE(Eventually([&] { return SecondsLeft() >= less + 55; })) << "PgUp left " << SecondsLeft();
  Press('C', 0x2E, L'c', LEFT_ALT_PRESSED);  // Alt-C: a chat
  ASSERT_TRUE(Eventually([&] { return Row(kRows - 1).find(L"CHATTING") != std::wstring::npos; }));
  EXPECT_TRUE(Shows(L"Chat mode entered"));

  // qsmon finds the door meanwhile, in its chat.
  const std::string list = RunToEnd(ProgramPath(QS_QSMON_BINARY) + L" --dir " + Wide(place), wall_.Path());
  EXPECT_NE(list.find("Test Caller"), std::string::npos) << list;
  EXPECT_NE(list.find("in a chat"), std::string::npos) << list;

  Press(VK_ESCAPE, 0x01, 0x1B);  // Esc ends the chat
  ASSERT_TRUE(Eventually([&] { return Row(kRows - 1).find(L"CHATTING") == std::wstring::npos; }));

  // The caller hangs up: the door ends.
  closesocket(caller_);
  caller_ = INVALID_SOCKET;
  EXPECT_EQ(WaitForSingleObject(door_.hProcess, 20000), WAIT_OBJECT_0);
}

}  // namespace
