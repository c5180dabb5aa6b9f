// A named pipe's end used without waiting: one overlapped read kept in
// flight (its event is what a wait waits on) and one write, so a door never
// waits for a console nor a console for a door. Also who a process runs as,
// from its token, for the trust rules.
#pragma once

#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <optional>
#include <string>

#include "platform/sysop/monitor_channel.h"

namespace quipstack::pc::monitor {

struct PipeIo {
  explicit PipeIo(HANDLE pipe);
  ~PipeIo();
  PipeIo(const PipeIo&) = delete;
  PipeIo& operator=(const PipeIo&) = delete;

  // Appends what has arrived and keeps a read in flight; false once the
  // other end has gone.
  bool Read(std::string& got);
  // Hands the pipe what it takes of `out`; false once the other end has gone.
  bool Write(std::string& out);
  bool WritePending() const { return write_pending_; }

  HANDLE pipe = INVALID_HANDLE_VALUE;
  HANDLE read_event = nullptr;   // set when the read in flight is done
  HANDLE write_event = nullptr;  // set when the write in flight is done
  bool ended = false;

 private:
  OVERLAPPED read_ov_{};
  OVERLAPPED write_ov_{};
  bool reading_ = false;
  bool write_pending_ = false;
  char buffer_[16384];
  std::string writing_;
};

// A door's pipe instance waiting for a console to connect.
struct PipeListen {
  ~PipeListen();
  HANDLE pipe = INVALID_HANDLE_VALUE;
  HANDLE event = nullptr;
  OVERLAPPED ov{};
  bool pending = false;
};

// Whether a pipe of that name is served now; it is not connected to.
bool PipeServed(const std::string& path);

// The user a process runs as (the text of its SID); nothing when its token
// cannot be read.
std::optional<UserId> ProcessUser(DWORD pid);
// Whether the process's token holds the Administrators group, enabled.
bool ProcessIsAdministrator(DWORD pid);
// This process's own user.
UserId OwnUser();
// The text of a Windows error number.
std::string ErrorText(DWORD error);

}  // namespace quipstack::pc::monitor
