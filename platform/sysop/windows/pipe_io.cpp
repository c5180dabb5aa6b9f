/*
 * Runs a byte pipe with at most one overlapped read and one overlapped write in flight, which Read
 * and Write poll instead of waiting for. Each operation's event is reset as it starts and set by
 * the system when it is done, so a caller can sleep on the event and then call again. An operation
 * that fails, rather than being unfinished, sets ended, and nothing here clears it. The remaining
 * functions read process tokens to tell, as SID text, who is at a pipe's other end.
 */
#include "platform/sysop/windows/pipe_io.h"

#include <sddl.h>

#include <algorithm>
#include <memory>

#include "platform/files/windows/wide_names.h"

namespace quipstack::pc::monitor {

namespace {

constexpr size_t kWriteChunk = 65536;

struct HandleCloser {
  void operator()(HANDLE h) const {
    if (h && h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
};
using Handle = std::unique_ptr<void, HandleCloser>;

// The process's token, opened to be read; null when it cannot be.
Handle TokenOf(DWORD pid) {
  Handle process(pid == GetCurrentProcessId() ? nullptr : OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  HANDLE token = nullptr;
  const HANDLE of = pid == GetCurrentProcessId() ? GetCurrentProcess() : process.get();
  if (!of || !OpenProcessToken(of, TOKEN_QUERY, &token)) return Handle(nullptr);
  return Handle(token);
}

// A token's information of one class, in a buffer of its size.
std::string TokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS what) {
  DWORD size = 0;
  // This call is expected to fail and only tells the size. The SIDs in the final result point into
  // the buffer, so it must outlive their use.
  GetTokenInformation(token, what, nullptr, 0, &size);
  if (size == 0) return {};
  std::string buffer(size, '\0');
  if (!GetTokenInformation(token, what, buffer.data(), size, &size)) return {};
  return buffer;
}

std::optional<std::string> SidText(PSID sid) {
  LPSTR text = nullptr;
  if (!ConvertSidToStringSidA(sid, &text)) return std::nullopt;
  std::string result = text;
  LocalFree(text);
  return result;
}

}  // namespace

PipeIo::PipeIo(HANDLE h) : pipe(h) {
  read_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  write_event = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  if (!read_event || !write_event) ended = true;
}

PipeIo::~PipeIo() {
  if (pipe != INVALID_HANDLE_VALUE) {
    // Cancelling only asks: the system may still use buffer_, writing_ and the OVERLAPPED
    // structures, so both operations are waited out before that memory goes.
    CancelIoEx(pipe, nullptr);
    DWORD n = 0;
    if (reading_) GetOverlappedResult(pipe, &read_ov_, &n, TRUE);
    if (write_pending_) GetOverlappedResult(pipe, &write_ov_, &n, TRUE);
    CloseHandle(pipe);
  }
  if (read_event) CloseHandle(read_event);
  if (write_event) CloseHandle(write_event);
}

bool PipeIo::Read(std::string& got) {
  // Starting and collecting a read takes two rounds, so one call brings at most 8 * 16384 = 131072
  // bytes and a busy sender cannot hold the caller here.
  for (int rounds = 0; rounds < 16 && !ended; ++rounds) {
    if (reading_) {
      DWORD n = 0;
      if (!GetOverlappedResult(pipe, &read_ov_, &n, FALSE)) {
        if (GetLastError() == ERROR_IO_INCOMPLETE) return true;
        ended = true;  // ERROR_BROKEN_PIPE: the other end closed
        break;
      }
      // read_event stays set until the next read starts, so if the rounds run out here the next
      // wait returns at once.
      reading_ = false;
      got.append(buffer_, n);
      continue;
    }
    ResetEvent(read_event);
    read_ov_ = OVERLAPPED{};
    read_ov_.hEvent = read_event;
    if (ReadFile(pipe, buffer_, sizeof buffer_, nullptr, &read_ov_) || GetLastError() == ERROR_IO_PENDING) {
      reading_ = true;
      continue;
    }
    ended = true;
  }
  return !ended;
}

bool PipeIo::Write(std::string& out) {
  while (!ended) {
    if (write_pending_) {
      DWORD n = 0;
      if (!GetOverlappedResult(pipe, &write_ov_, &n, FALSE)) {
        if (GetLastError() == ERROR_IO_INCOMPLETE) return true;
        ended = true;
        break;
      }
      write_pending_ = false;
      writing_.erase(0, std::min<size_t>(n, writing_.size()));
      // A byte pipe takes a write whole; what it did not is written first.
      if (!writing_.empty()) out.insert(0, writing_);
      writing_.clear();
    }
    if (out.empty()) return true;
    const size_t take = std::min(out.size(), kWriteChunk);
    // WriteFile may read this memory until the write is done, so the bytes move to writing_, which
    // stays untouched meanwhile. Of 150000 bytes queued, 65536 go first and 84464 stay in out.
    writing_.assign(out, 0, take);
    out.erase(0, take);
    ResetEvent(write_event);
    write_ov_ = OVERLAPPED{};
    write_ov_.hEvent = write_event;
    if (WriteFile(pipe, writing_.data(), static_cast<DWORD>(writing_.size()), nullptr, &write_ov_) ||
        GetLastError() == ERROR_IO_PENDING) {
      write_pending_ = true;
      continue;
    }
    ended = true;
  }
  return false;
}

PipeListen::~PipeListen() {
  if (pipe != INVALID_HANDLE_VALUE) {
    CancelIoEx(pipe, nullptr);
    DWORD n = 0;
    if (pending) GetOverlappedResult(pipe, &ov, &n, TRUE);
    CloseHandle(pipe);
  }
  if (event) CloseHandle(event);
}

// The wait is 1 ms because 0 would mean the server's own default. A timeout still counts as
// served: the name exists, but every instance is busy.
bool PipeServed(const std::string& path) {
  return WaitNamedPipeW(Widen(path).c_str(), 1) || GetLastError() == ERROR_SEM_TIMEOUT;
}

std::optional<UserId> ProcessUser(DWORD pid) {
  const Handle token = TokenOf(pid);
  if (!token) return std::nullopt;
  const std::string info = TokenInformation(token.get(), TokenUser);
  if (info.size() < sizeof(TOKEN_USER)) return std::nullopt;
  return SidText(reinterpret_cast<const TOKEN_USER*>(info.data())->User.Sid);
}

bool ProcessIsAdministrator(DWORD pid) {
  const Handle token = TokenOf(pid);
  if (!token) return false;
  const std::string info = TokenInformation(token.get(), TokenGroups);
  if (info.size() < sizeof(TOKEN_GROUPS)) return false;
  const auto* groups = reinterpret_cast<const TOKEN_GROUPS*>(info.data());
  for (DWORD i = 0; i < groups->GroupCount; ++i) {
    // An administrator's token that is not elevated lists the group without this flag, and so does
    // not count.
    if (!(groups->Groups[i].Attributes & SE_GROUP_ENABLED)) continue;
    if (SidText(groups->Groups[i].Sid) == std::optional<std::string>("S-1-5-32-544")) return true;
  }
  return false;
}

// In English, error 5 arrives as "Access is denied." with a line break and leaves as "Access is
// denied (5)"; a number without a text gives "error" and the number.
std::string ErrorText(DWORD error) {
  char text[256] = {};
  const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text,
                                 sizeof text, nullptr);
  std::string result(text, n);
  while (!result.empty() && (result.back() == '\n' || result.back() == '\r' || result.back() == '.')) result.pop_back();
  return (result.empty() ? "error" : result) + " (" + std::to_string(error) + ")";
}

UserId OwnUser() { return ProcessUser(GetCurrentProcessId()).value_or(UserId{}); }

}  // namespace quipstack::pc::monitor
