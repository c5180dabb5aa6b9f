// The caller's line on Windows: opening it as its setting or the drop file
// says, reading it with overlapped ReadFile (one read always in flight,
// its event what the door's waits wait on), writing it with overlapped
// WriteFile, and ending it. Overlapped I/O works on a socket whatever
// provider made it and on a COM port; a console's or a pipe's standard
// input, which cannot be read that way, is read on a thread of its own.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "platform/line/carrier_watch.h"
#include "platform/line/line_io.h"
#include "platform/line/line_thread.h"
#include "platform/line/line_writer.h"
#include "platform/line/serial_line.h"
#include "platform/line/windows/hangup_event.h"
#include "platform/sysop/door_log.h"

namespace quipstack::pc {

struct LineIo {
  bool overlapped = true;
  HANDLE in = nullptr;
  HANDLE out = nullptr;
  bool com_port = false;  // read as the port's events say (below)
  // Reads: one in flight; its bytes, once it has finished, wait here.
  HANDLE read_event = nullptr;  // manual reset: set while bytes (or news) wait
  OVERLAPPED read_ov{};
  bool read_pending = false;
  bool read_done = false;  // a finished read not yet looked at
  DWORD read_bytes = 0;
  DWORD read_error = 0;
  uint8_t buffer[4096];
  size_t have = 0;
  size_t at = 0;
  // A COM port's reads return at once with what it holds; the port's event
  // for a byte received (or DCD changed) is what waits wait on.
  OVERLAPPED comm_ov{};
  DWORD comm_mask = 0;
  bool comm_pending = false;
  // A port handle a BBS opened for synchronous I/O cannot wait for its
  // events beside the door: it is looked at every kPolledLineMs instead.
  bool polled = false;
  HANDLE com_read_event = nullptr;
  // Writes: one at a time (the driver waits for the writer thread first).
  HANDLE write_event = nullptr;
  // The reader thread's, for handles that cannot be read overlapped.
  std::mutex mutex;
  std::string thread_bytes;
  bool thread_ended = false;
  // A console's input mode, and its output mode and code page, as they were.
  bool console_mode_saved = false;
  DWORD console_mode = 0;
  bool console_out_saved = false;
  DWORD console_out_mode = 0;
  UINT console_out_cp = 0;

  LineIo() {
    read_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    write_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  }
  ~LineIo() {
    if (comm_pending) {
      SetCommMask(in, 0);  // ends the wait for the port's events
      DWORD n = 0;
      GetOverlappedResult(in, &comm_ov, &n, TRUE);
    }
    if (com_read_event) CloseHandle(com_read_event);
    // A read in flight writes into buffer: it must be over before the
    // buffer goes.
    if (read_pending) {
      CancelIoEx(in, &read_ov);
      DWORD n = 0;
      GetOverlappedResult(in, &read_ov, &n, TRUE);
    }
    CloseHandle(read_event);
    CloseHandle(write_event);
  }
};

namespace {

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// Waits for the port's next event unless a wait is armed already; bytes
// that came before it was armed wake the door at once all the same.
void ArmCommWait(LineIo& io) {
  if (io.comm_pending || io.polled) return;
  ResetEvent(io.read_event);
  io.comm_ov = OVERLAPPED{};
  io.comm_ov.hEvent = io.read_event;
  if (WaitCommEvent(io.in, &io.comm_mask, &io.comm_ov)) {
    SetEvent(io.read_event);
  } else if (GetLastError() == ERROR_IO_PENDING) {
    io.comm_pending = true;
  } else {
    SetEvent(io.read_event);  // the next read finds what is wrong
  }
  DWORD errors = 0;
  COMSTAT status{};
  if (ClearCommError(io.in, &errors, &status) && status.cbInQue > 0) SetEvent(io.read_event);
}

void CheckCommWait(LineIo& io) {
  if (!io.comm_pending) return;
  DWORD n = 0;
  if (GetOverlappedResult(io.in, &io.comm_ov, &n, FALSE) || GetLastError() != ERROR_IO_INCOMPLETE) {
    io.comm_pending = false;
  }
}

// Starts the next overlapped read, unless one is in flight or finished.
void StartRead(LineIo& io) {
  if (io.com_port) {
    ArmCommWait(io);
    return;
  }
  if (!io.overlapped || io.read_pending || io.read_done || io.at < io.have) return;
  ResetEvent(io.read_event);
  io.read_ov = OVERLAPPED{};
  io.read_ov.hEvent = io.read_event;
  DWORD n = 0;
  if (ReadFile(io.in, io.buffer, sizeof io.buffer, &n, &io.read_ov)) {
    io.read_done = true;
    io.read_bytes = n;
    io.read_error = 0;
    SetEvent(io.read_event);
    return;
  }
  const DWORD err = GetLastError();
  if (err == ERROR_IO_PENDING) {
    io.read_pending = true;
    return;
  }
  io.read_done = true;
  io.read_bytes = 0;
  io.read_error = err;
  SetEvent(io.read_event);
}

// Whether the read in flight has finished, without waiting.
void CheckRead(LineIo& io) {
  if (!io.read_pending) return;
  DWORD n = 0;
  if (GetOverlappedResult(io.in, &io.read_ov, &n, FALSE)) {
    io.read_pending = false;
    io.read_done = true;
    io.read_bytes = n;
    io.read_error = 0;
    return;
  }
  const DWORD err = GetLastError();
  if (err == ERROR_IO_INCOMPLETE) return;
  io.read_pending = false;
  io.read_done = true;
  io.read_bytes = 0;
  io.read_error = err;
}

// Errors that say the other side closed the connection.
bool ConnectionEnded(DWORD err) {
  return err == ERROR_BROKEN_PIPE || err == ERROR_NETNAME_DELETED || err == ERROR_CONNECTION_ABORTED ||
         err == ERROR_HANDLE_EOF || err == ERROR_PIPE_NOT_CONNECTED || err == WSAECONNRESET ||
         err == WSAECONNABORTED || err == WSAESHUTDOWN || err == ERROR_GRACEFUL_DISCONNECT;
}

// Errors that say the handle or its device is no longer there.
bool DeviceGone(DWORD err) {
  return err == ERROR_INVALID_HANDLE || err == ERROR_DEVICE_REMOVED || err == ERROR_BAD_COMMAND ||
         err == ERROR_DEVICE_NOT_CONNECTED || err == ERROR_FILE_NOT_FOUND || err == ERROR_ACCESS_DENIED;
}

LineInput ReadOverlapped(SerialLine& line, uint8_t* buffer, size_t size, size_t& got) {
  LineIo& io = *line.io;
  for (int round = 0; round < 3; ++round) {
    if (io.at < io.have) {
      got = std::min(size, io.have - io.at);
      std::memcpy(buffer, io.buffer + io.at, got);
      io.at += got;
      if (io.at == io.have) {
        io.at = io.have = 0;
        StartRead(io);  // the next read is in flight before the door waits again
      }
      return LineInput::kBytes;
    }
    CheckRead(io);
    if (io.read_done) {
      io.read_done = false;
      if (io.read_error == 0 && io.read_bytes > 0) {
        io.have = io.read_bytes;
        io.at = 0;
        continue;
      }
      if (io.read_error == 0 || io.read_error == ERROR_OPERATION_ABORTED) {
        // Anything that reads nothing has reached the end.
        if (io.read_error == ERROR_OPERATION_ABORTED) {
          StartRead(io);
          continue;
        }
        return LineInput::kEnded;
      }
      if (ConnectionEnded(io.read_error)) return LineInput::kEnded;
      return DeviceGone(io.read_error) ? LineInput::kGone : LineInput::kBroken;
    }
    if (io.read_pending) return LineInput::kNothing;
    StartRead(io);
  }
  return LineInput::kNothing;
}

LineInput ReadCom(SerialLine& line, uint8_t* buffer, size_t size, size_t& got) {
  LineIo& io = *line.io;
  // Only what the port holds is read, so the read cannot wait.
  DWORD errors = 0;
  COMSTAT status{};
  if (!ClearCommError(io.in, &errors, &status)) return DeviceGone(GetLastError()) ? LineInput::kGone : LineInput::kBroken;
  if (status.cbInQue == 0) {
    CheckCommWait(io);
    ArmCommWait(io);
    return LineInput::kNothing;
  }
  OVERLAPPED ov{};
  ResetEvent(io.com_read_event);
  ov.hEvent = io.com_read_event;
  DWORD n = 0;
  const DWORD want = static_cast<DWORD>(std::min<size_t>(size, status.cbInQue));
  bool ok = ReadFile(io.in, buffer, want, &n, &ov) != 0;
  if (!ok && GetLastError() == ERROR_IO_PENDING) ok = GetOverlappedResult(io.in, &ov, &n, TRUE) != 0;
  if (!ok) return DeviceGone(GetLastError()) ? LineInput::kGone : LineInput::kBroken;
  got = n;
  return n > 0 ? LineInput::kBytes : LineInput::kNothing;
}

LineInput ReadFromThread(SerialLine& line, uint8_t* buffer, size_t size, size_t& got) {
  LineIo& io = *line.io;
  std::lock_guard<std::mutex> lock(io.mutex);
  if (!io.thread_bytes.empty()) {
    got = std::min(size, io.thread_bytes.size());
    std::memcpy(buffer, io.thread_bytes.data(), got);
    io.thread_bytes.erase(0, got);
    if (io.thread_bytes.empty() && !io.thread_ended) ResetEvent(io.read_event);
    return LineInput::kBytes;
  }
  if (io.thread_ended) return LineInput::kEnded;
  ResetEvent(io.read_event);
  return LineInput::kNothing;
}

void* ReadOnThread(void* arg) {
  // The thread keeps the line's reads alive for as long as it runs; the
  // process's end ends it in its blocking read.
  auto* held = static_cast<std::shared_ptr<LineIo>*>(arg);
  const std::shared_ptr<LineIo> io = *held;
  delete held;
  char chunk[4096];
  for (;;) {
    DWORD n = 0;
    const bool ok = ReadFile(io->in, chunk, sizeof chunk, &n, nullptr) != 0;
    std::lock_guard<std::mutex> lock(io->mutex);
    if (ok && n > 0) {
      io->thread_bytes.append(chunk, n);
    } else {
      io->thread_ended = true;
    }
    SetEvent(io->read_event);
    if (io->thread_ended) return nullptr;
  }
}

// Whether a handle was opened for overlapped I/O (FILE_FLAG_OVERLAPPED):
// the file object's mode says so.
bool OpenedOverlapped(HANDLE h) {
  using Query = LONG(WINAPI*)(HANDLE, void*, void*, ULONG, int);
  static const Query query =
      reinterpret_cast<Query>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationFile")));
  if (!query) return true;
  struct {
    void* status;
    ULONG_PTR information;
  } io_status{};
  ULONG mode = 0;
  constexpr int kFileModeInformation = 16;
  constexpr ULONG kSynchronousIo = 0x00000010 | 0x00000020;  // FILE_SYNCHRONOUS_IO_ALERT, _NONALERT
  if (query(h, &io_status, &mode, sizeof mode, kFileModeInformation) != 0) return true;
  return (mode & kSynchronousIo) == 0;
}

const char* HandleKind(HANDLE h) {
  // Windows takes a socket for a pipe; Winsock tells them apart.
  int type = 0;
  int len = sizeof type;
  std::string ignored;
  if (StartWinsock(ignored) &&
      getsockopt(reinterpret_cast<SOCKET>(h), SOL_SOCKET, SO_TYPE, reinterpret_cast<char*>(&type), &len) == 0) {
    return "a socket";
  }
  switch (GetFileType(h)) {
    case FILE_TYPE_DISK:
      return "a file";
    case FILE_TYPE_CHAR:
      return "a character device";
    case FILE_TYPE_PIPE:
      return "a pipe";
    default:
      return "no line";
  }
}

// A COM port read and written overlapped: a read takes what the port
// holds, the port's events say when more comes, a write never
// times out by itself. DCD is the carrier where the port reports it at the start.
void PrepareComPort(SerialLine& line) {
  const HANDLE h = static_cast<HANDLE>(line.in);
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  if (GetCommState(h, &dcb)) {
    dcb.fBinary = TRUE;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.fOutX = dcb.fInX = FALSE;
    dcb.fNull = FALSE;
    dcb.fAbortOnError = FALSE;
    SetCommState(h, &dcb);
  }
  COMMTIMEOUTS timeouts{};
  timeouts.ReadIntervalTimeout = MAXDWORD;  // a read returns with what the port holds
  SetCommTimeouts(h, &timeouts);
  SetCommMask(h, EV_RXCHAR | EV_RLSD);
  DWORD status = 0;
  if (GetCommModemStatus(h, &status) && (status & MS_RLSD_ON)) {
    line.modem_lines = true;
    line.dcd = true;
  }
}

// The Winsock socket for a handle that names a connected socket: the handle
// itself where Winsock takes it, else a copy Winsock makes of it. 0 when
// connected; else the Winsock error (WSAENOTSOCK: no socket).
int WinsockFor(SerialLine& line, SOCKET s) {
  sockaddr_storage peer{};
  int len = sizeof peer;
  if (getpeername(s, reinterpret_cast<sockaddr*>(&peer), &len) == 0) {
    line.winsock = s;
    return 0;
  }
  int err = WSAGetLastError();
  if (err != WSAENOTSOCK) return err;
  WSAPROTOCOL_INFOW info{};
  if (WSADuplicateSocketW(s, GetCurrentProcessId(), &info) != 0) return WSAENOTSOCK;
  const SOCKET copy = WSASocketW(FROM_PROTOCOL_INFO, FROM_PROTOCOL_INFO, FROM_PROTOCOL_INFO, &info, 0,
                                 WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
  if (copy == INVALID_SOCKET) return WSAENOTSOCK;
  len = sizeof peer;
  if (getpeername(copy, reinterpret_cast<sockaddr*>(&peer), &len) != 0) {
    err = WSAGetLastError();
    closesocket(copy);
    return err;
  }
  line.winsock = copy;
  line.own_winsock_copy = true;
  return 0;
}

// An inherited handle named by number: a connected socket (spoken to as
// telnet unless the framing says raw) or a COM port.
bool OpenInheritedHandle(int64_t number, int comm_type, SerialLine& line, std::string& why, Framing framing) {
  const HANDLE h = reinterpret_cast<HANDLE>(static_cast<intptr_t>(number));
  const std::string name = "handle " + std::to_string(number);
  DWORD flags = 0;
  if (number <= 0 || !GetHandleInformation(h, &flags)) {
    why = name + " is not open: the BBS must start the door with the caller's " +
          (comm_type == 1 ? "COM port" : "socket") + " inherited";
    return false;
  }
  line.kind = SerialLine::Kind::kFd;
  line.in = line.out = h;
  if (comm_type == 1) {
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(h, &dcb)) {
      why = name + " is " + HandleKind(h) + ", not the caller's serial port";
      return false;
    }
    PrepareComPort(line);
    StartLineIo(line, true, true);
    return true;
  }
  std::string winsock_why;
  if (!StartWinsock(winsock_why)) {
    why = winsock_why;
    return false;
  }
  const int err = WinsockFor(line, reinterpret_cast<SOCKET>(h));
  if (err == WSAENOTSOCK) {
    // A COM port named as "fd:" is a line too; anything else is not.
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (comm_type == 0 && GetCommState(h, &dcb)) {
      PrepareComPort(line);
      StartLineIo(line, true, true);
      return true;
    }
    why = name + " is " + HandleKind(h) + ", not the caller's telnet socket";
    return false;
  }
  if (err != 0) {
    why = name + " is a socket with no caller connected (" + WindowsErrorText(static_cast<unsigned long>(err)) + ")";
    return false;
  }
  line.socket = true;
  line.telnet = TelnetFraming(line, framing);
  StartLineIo(line, true, false);
  return true;
}

bool OpenStdioLine(SerialLine& line, std::string& why) {
  line.kind = SerialLine::Kind::kStdio;
  const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (in == nullptr || in == INVALID_HANDLE_VALUE || out == nullptr || out == INVALID_HANDLE_VALUE) {
    why = "standard input or output is closed";
    return false;
  }
  line.in = in;
  line.out = out;
  StartLineIo(line, false, false);
  DWORD mode = 0;
  if (GetConsoleMode(in, &mode)) {
    // The console's keys as they are typed, nothing echoed or edited.
    line.io->console_mode_saved = true;
    line.io->console_mode = mode;
    SetConsoleMode(in, mode & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT));
  }
  if (GetConsoleMode(out, &mode)) {
    // The door's bytes are code page 437 with ANSI sequences: the console
    // shows them as a BBS terminal would.
    line.io->console_out_saved = true;
    line.io->console_out_mode = mode;
    line.io->console_out_cp = GetConsoleOutputCP();
    SetConsoleOutputCP(437);
    SetConsoleMode(out, mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
  }
  return true;
}

// "COM3" (any COMn) as the device's name; any other text as it stands.
std::wstring ComDeviceName(const std::string& setting) {
  std::string name = setting;
  if (name.size() > 3 && (name[0] == 'C' || name[0] == 'c') && (name[1] == 'O' || name[1] == 'o') &&
      (name[2] == 'M' || name[2] == 'm') && name.find_first_not_of("0123456789", 3) == std::string::npos) {
    name = "\\\\.\\" + name;
  }
  std::wstring wide;
  const int n = MultiByteToWideChar(CP_UTF8, 0, name.data(), static_cast<int>(name.size()), nullptr, 0);
  wide.resize(static_cast<size_t>(n));
  MultiByteToWideChar(CP_UTF8, 0, name.data(), static_cast<int>(name.size()), wide.data(), n);
  return wide;
}

bool OpenComPort(const std::string& setting, SerialLine& line, std::string& why) {
  line.kind = SerialLine::Kind::kTty;
  const HANDLE h = CreateFileW(ComDeviceName(setting).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                               FILE_FLAG_OVERLAPPED, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    why = "cannot open " + setting + ": " + WindowsErrorText(GetLastError());
    return false;
  }
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  if (!GetCommState(h, &dcb)) {
    why = setting + " is not a serial port";
    CloseHandle(h);
    return false;
  }
  line.in = line.out = h;
  line.close_at_end = true;
  PrepareComPort(line);
  StartLineIo(line, true, true);
  return true;
}

}  // namespace

std::string WindowsErrorText(unsigned long error) {
  wchar_t* text = nullptr;
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                     FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string out;
  if (n > 0 && text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(n), nullptr, 0, nullptr, nullptr);
    out.resize(static_cast<size_t>(size));
    WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(n), out.data(), size, nullptr, nullptr);
  }
  if (text) LocalFree(text);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ' || out.back() == '.')) {
    out.pop_back();
  }
  if (out.empty()) out = "error";
  return out + " (" + std::to_string(error) + ")";
}

void StartLineIo(SerialLine& line, bool overlapped, bool com_port) {
  line.io = std::make_shared<LineIo>();
  line.io->overlapped = overlapped;
  line.io->com_port = com_port;
  if (com_port && !OpenedOverlapped(static_cast<HANDLE>(line.in))) {
    line.io->polled = true;
    line.io->overlapped = false;  // its writes are plain ones too
    LogMessage("FOSSIL: the COM port's handle was opened for synchronous I/O, so the door looks at it every " +
               std::to_string(kPolledLineMs) + " ms instead of waiting for it\n");
  }
  if (com_port) line.io->com_read_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  line.io->in = static_cast<HANDLE>(line.in);
  line.io->out = static_cast<HANDLE>(line.out);
  if (overlapped) {
    StartRead(*line.io);
    return;
  }
  pthread_t thread{};
  auto* held = new std::shared_ptr<LineIo>(line.io);
  if (!StartLineThread(ReadOnThread, held, true, thread)) {
    delete held;
    line.io->thread_ended = true;
    SetEvent(line.io->read_event);
  }
}

bool OpenSerialLine(const std::string& full_setting, SerialLine& line, std::string& why) {
  Framing framing = Framing::kDefault;
  const std::string setting = SplitFraming(full_setting, framing);
  bool opened = false;
  if (setting == "stdio") {
    opened = OpenStdioLine(line, why);
  } else if (StartsWith(setting, "fd:")) {
    const std::optional<int> handle = InheritedDescriptor(setting);
    if (!handle) {
      why = "no open handle " + setting.substr(3);
    } else {
      opened = OpenInheritedHandle(*handle, 0, line, why, framing);
    }
  } else if (StartsWith(setting, "listen:")) {
    opened = AcceptTelnetCaller(setting.substr(7), line, why);
  } else if (StartsWith(setting, "connect:")) {
    opened = ConnectToBbs(setting.substr(8), line, why);
    if (opened) line.telnet = TelnetFraming(line, framing);
  } else {
    opened = OpenComPort(setting, line, why);
  }
  if (!opened) {
    line = SerialLine{};
    return false;
  }
  return true;
}

bool OpenHandedLine(int comm_type, int64_t handle, SerialLine& line, std::string& why) {
  if (comm_type != 1 && comm_type != 2) {
    why = "comm type " + std::to_string(comm_type) + " names no kind of line (1 serial, 2 telnet)";
    return false;
  }
  if (handle < 0 || handle > kHighestDescriptor) {
    why = "the drop file gives no handle for the caller's line";
    return false;
  }
  if (!OpenInheritedHandle(handle, comm_type, line, why, comm_type == 2 ? Framing::kTelnet : Framing::kRaw)) {
    line = SerialLine{};
    return false;
  }
  return true;
}

LineInput ReadFromLine(SerialLine& line, uint8_t* buffer, size_t size, size_t& got) {
  got = 0;
  if (!line.io) return LineInput::kGone;
  if (line.io->com_port) return ReadCom(line, buffer, size, got);
  return line.io->overlapped ? ReadOverlapped(line, buffer, size, got) : ReadFromThread(line, buffer, size, got);
}

bool ReadModemLines(SerialLine& line, bool& gone) {
  gone = false;
  DWORD status = 0;
  if (GetCommModemStatus(static_cast<HANDLE>(line.in), &status)) {
    line.dcd = (status & MS_RLSD_ON) != 0;
    return true;
  }
  gone = DeviceGone(GetLastError());
  return false;
}

void WaitForLineInput(const SerialLine& line, int ms) {
  if (!line.io) return;
  if (line.io->polled) ms = std::min(ms, kPolledLineMs);
  StartRead(*line.io);
  HANDLE waits[2] = {line.io->read_event, HangupEvent()};
  WaitForMultipleObjects(HangupSignalled() ? 1 : 2, waits, FALSE, static_cast<DWORD>(ms < 0 ? 0 : ms));
}

void DrainLine(SerialLine& line) { FlushFileBuffers(static_cast<HANDLE>(line.out)); }

bool WriteToLine(const SerialLine& line, const char* data, size_t size, int limit_ms, uint64_t& write_calls) {
  if (!line.io) return true;
  if (HangupSignalled() && limit_ms < 0) limit_ms = kHangupDrainMs;  // a last chance, not a hang
  LineIo& io = *line.io;
  const HANDLE out = static_cast<HANDLE>(line.out);
  const int64_t limit_ns = static_cast<int64_t>(limit_ms < 0 ? kStuckOutputMs : limit_ms) * 1000000LL;
  size_t done = 0;
  while (done < size) {
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(size - done, 1 << 20));
    ++write_calls;
    DWORD n = 0;
    if (!io.overlapped) {
      if (!WriteFile(out, data + done, chunk, &n, nullptr) || n == 0) return !line.modem_lines;
      done += n;
      continue;
    }
    OVERLAPPED ov{};
    ResetEvent(io.write_event);
    ov.hEvent = io.write_event;
    if (!WriteFile(out, data + done, chunk, &n, &ov)) {
      if (GetLastError() != ERROR_IO_PENDING) return !line.modem_lines;
      // The caller is not taking the bytes as fast as they come: wait, but
      // not past the limit, and only briefly once the call is ending.
      const int64_t start = MonotonicNs();
      for (;;) {
        if (GetOverlappedResult(out, &ov, &n, FALSE)) break;
        if (GetLastError() != ERROR_IO_INCOMPLETE) return !line.modem_lines;
        const int64_t allowed = HangupSignalled() ? std::min<int64_t>(limit_ns, kHangupDrainMs * 1000000LL) : limit_ns;
        const int64_t left_ms = (allowed - (MonotonicNs() - start)) / 1000000;
        if (left_ms <= 0) {
          CancelIoEx(out, &ov);
          GetOverlappedResult(out, &ov, &n, TRUE);
          return limit_ms < 0;  // with no limit of its own: stopped reading long ago
        }
        HANDLE waits[2] = {io.write_event, HangupEvent()};
        WaitForMultipleObjects(HangupSignalled() ? 1 : 2, waits, FALSE, static_cast<DWORD>(std::min<int64_t>(left_ms, 1000)));
      }
    }
    done += n;
  }
  return false;
}

void EndLine(SerialLine& line, bool carrier, bool lost) {
  if (line.io && line.io->com_port && carrier && line.modem_lines) FlushFileBuffers(static_cast<HANDLE>(line.out));
  RestoreSerialLineModes(line);
  // The read in flight ends before its handle does.
  line.io.reset();
  if (line.close_at_end) {
    if (line.socket) {
      CloseSocketGently(line.winsock);
    } else {
      CloseHandle(static_cast<HANDLE>(line.in));
    }
  } else if (line.own_winsock_copy) {
    closesocket(line.winsock);
  }
  (void)lost;
  line.in = line.out = nullptr;
  line.winsock = ~static_cast<uintptr_t>(0);
  line.own_winsock_copy = false;
}

void RestoreSerialLineModes(SerialLine& line) {
  if (!line.io) return;
  if (line.io->console_mode_saved) SetConsoleMode(static_cast<HANDLE>(line.in), line.io->console_mode);
  if (line.io->console_out_saved) {
    SetConsoleMode(static_cast<HANDLE>(line.out), line.io->console_out_mode);
    SetConsoleOutputCP(line.io->console_out_cp);
  }
}

// A COM port's DCD is read at each look at the line (ReadModemLines).
void WatchCarrier(CarrierWatch&, const SerialLine&) {}

void AddLineWaits(const SerialLine& line, const CarrierWatch&, std::vector<LineWaitable>& waits) {
  if (!line.io) return;
  StartRead(*line.io);
  // kNoWaitable asks the wait to come back soon and look.
  waits.push_back(line.io->polled ? kNoWaitable : reinterpret_cast<LineWaitable>(line.io->read_event));
}

void NoteOpenedLineForLog(const SerialLine&) {}

std::string DefaultPortSetting(int number) { return "COM" + std::to_string(number + 1); }

bool SettingsUseStdout() {
  for (int n = 1; n <= 64; ++n) {
    const char* v = std::getenv(("FOSSIL_COM" + std::to_string(n)).c_str());
    if (!v) continue;
    Framing framing;
    if (SplitFraming(v, framing) == "stdio") return true;
  }
  return false;
}

}  // namespace quipstack::pc
