#include "door/input/chat_log.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "door/devices/call_log.h"
#include "door/devices/local_console.h"
#include "door/devices/status_bar.h"
#include "door/setup/door_internals.h"
#include "door/setup/door_state.h"
#include "door/setup/text_utils.h"
#include "platform/files/door_files.h"
#include "platform/pc_codes.h"
#include "platform/files/paths.h"
#include "platform/pc.h"

namespace quipstack {

namespace {

constexpr long kMarkWindow = 128;     // the mark is looked for in the last block only
constexpr uint8_t kNoticeAttr = 12;   // light red on black

// The stream buffer of the open log: bytes reach the disk when it fills, at
// a stamp line and when the log closes, never one by one. Made when a log is
// first opened and kept for the run: a door without a chat has no page of it.
constexpr size_t kLogBufferSize = 4096;

char* LogBuffer() {
  static char* const buffer = new char[kLogBufferSize];
  return buffer;
}

// Gives a stream that was just opened the log's buffer; a stream takes its
// buffer only before anything is read from or written to it.
std::FILE* Buffered(std::FILE* f) {
  if (f) std::setvbuf(f, LogBuffer(), _IOFBF, kLogBufferSize);
  return f;
}

// Opens an existing log for writing at its end, or at the end-of-file mark
// in its last block (the mark and anything after it are cut off first).
std::FILE* OpenExistingForAppend(const std::string& name) {
  std::FILE* f = Buffered(pc::OpenDoorStream(name, "r+b"));
  if (!f) {
    // A log that may be written but not read is still appended to, only
    // without looking for the mark.
    if (!pc::PathExists(name)) return nullptr;
    return Buffered(pc::OpenDoorStream(name, "ab"));
  }
  if (std::fseek(f, 0, SEEK_END) != 0) {
    std::fclose(f);
    return nullptr;
  }
  const long size = std::ftell(f);
  const long start = size > kMarkWindow ? size - kMarkWindow : 0;
  long mark = -1;
  if (size > 0 && std::fseek(f, start, SEEK_SET) == 0) {
    for (long pos = start; pos < size; ++pos) {
      const int c = std::fgetc(f);
      if (c == EOF) break;
      if (c == pc::kCtrlZ) {  // where old DOS editors end a text file
        mark = pos;
        break;
      }
    }
  }
  if (mark >= 0) {
    // Where the file cannot be cut, writing from the mark still overwrites it.
    if (!pc::TruncateStream(f, mark)) {
      std::fseek(f, mark, SEEK_SET);
      return f;
    }
  }
  // A stream that was read must be positioned before it is written.
  if (std::fseek(f, 0, SEEK_END) != 0) {
    std::fclose(f);
    return nullptr;
  }
  return f;
}

// Creates the log as a new file. An existing file is never emptied: one that
// could not be opened for appending holds earlier chats, and a log that
// cannot be written to is better reported than lost.
std::FILE* CreateNew(const std::string& name) {
  if (pc::LinkOrPathExists(name)) return nullptr;
  return Buffered(pc::OpenDoorStream(name, "wbx"));
}

bool WriteBytes(std::string_view bytes) {
  return std::fwrite(bytes.data(), 1, bytes.size(), Internals.LogFile.file) == bytes.size();
}

void CloseLogFile() {
  if (Internals.LogFile.file) std::fclose(Internals.LogFile.file);  // a failed close has nothing left to tell
  Internals.LogFile.file = nullptr;
  Internals.LogFile.write_failed = false;
}

// The program may end while a chat is logged (the caller hangs up or runs
// out of time during it), and nothing closes the log then. std::exit flushes
// every open stdio stream, and the real PC ends through std::exit; this
// handler makes the flush explicit and runs ahead of the streams' own
// teardown.
void RegisterExitFlush() {
  static bool registered = false;
  if (registered) return;
  registered = std::atexit(FlushLogAtExit) == 0;
}

}  // namespace

void WriteStandardError(std::string_view text) {
  // A door written for 1.1 says how its call ended as a text of its own,
  // without a line end; the PC now takes the call's end as a record.
  if (text.starts_with(pc::kCallEndText) && text.find('\n') == std::string_view::npos) {
    SayHowTheCallEnded(text.substr(pc::kCallEndText.size()));
    return;
  }
  pc::Registers r;
  r.SetAH(0x40);
  r.bx = pc::kStandardErrorHandle;
  r.cx = static_cast<uint16_t>(std::min<size_t>(text.size(), 0xFFFF));
  r.buffer = const_cast<char*>(text.data());
  pc::Intr(pc::kDosVector, r);
}

void Notice(const Text& text) {
  // The sysop's log keeps what the screen will soon scroll away.
  WriteStandardError("*** " + text.str() + " ***\n");
  Door.LocalAttr = kNoticeAttr;
  LocalNewLine();
  // Written in three pieces so that a long text is not cut by the frame.
  LocalWriteText("*** ");
  LocalWriteText(text);
  LocalWriteText(" ***");
  LocalNewLine();
}

void OpenLog(const Text& text) {
  CloseLogFile();  // never two streams on the one buffer
  Door.LogOpen = true;
  const std::string name = pc::ExistingFileName(Door.LogFileName.view());
  std::FILE* f = OpenExistingForAppend(name);
  if (!f) f = CreateNew(name);
  if (f) {
    Internals.LogFile.file = f;
    Internals.LogFile.write_failed = false;
    RegisterExitFlush();
  } else {
    Door.LogOpen = false;
    Notice("Error creating " + Door.LogFileName);
  }
  ShowStatusFlags();
  LogLine(text);
}

void LogLine(const Text& text) {
  if (!Door.LogOpen) return;
  bool failed = Internals.LogFile.file == nullptr;
  if (!failed) {
    if (Door.AnsiEnabled) failed |= !WriteBytes("\x1b[0m");
    failed |= !WriteBytes("\r\n");
    Text line = "** ";
    line += text;
    line += " at ";
    line += TimeStamp();
    failed |= !WriteBytes(line.view());
    failed |= !WriteBytes("\r\n");
    // Flushing here is what tells whether the bytes buffered since the last
    // stamp line reached the disk.
    failed |= std::fflush(Internals.LogFile.file) != 0;
    failed |= std::ferror(Internals.LogFile.file) != 0;
  }
  if (failed || Internals.LogFile.write_failed) {
    CloseLogFile();
    Door.LogOpen = false;
    ShowStatusFlags();
    Notice("Error writing " + Door.LogFileName);
  }
}

void CloseLog(const Text& text) {
  LogLine(text);
  CloseLogFile();
  Door.LogOpen = false;
  ShowStatusFlags();
}

void LogByte(uint8_t b) { Internals.LogFile.Put(b); }

void FlushLogAtExit() {
  if (Internals.LogFile.file) std::fflush(Internals.LogFile.file);
}

}  // namespace quipstack
