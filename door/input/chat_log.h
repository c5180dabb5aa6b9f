// Local notices for the sysop, and the chat log.
#pragma once

#include <cstdint>
#include <string_view>

#include "door/setup/bounded_text.h"

namespace quipstack {

/// Shows a one-line message to the sysop on the local screen only ("*** text
/// ***"), and keeps it in the sysop's log; the caller sees nothing.
void Notice(const Text& text);
/// Writes text to DOS's standard error handle, which the PC keeps as the
/// sysop's log of the door; the caller never sees it.
void WriteStandardError(std::string_view text);
/// Opens the chat log (LogFileName), writes a stamped line with the text, and
/// sets LogOpen: from then on every byte sent to the caller is logged too.
void OpenLog(const Text& text);
/// Writes a stamped line with the text to the open chat log.
void LogLine(const Text& text);
/// Writes a last stamped line with the text and closes the chat log.
void CloseLog(const Text& text);
/// Appends one byte sent to the caller to the open log, remembering a
/// failure for the next stamp line.
void LogByte(uint8_t b);
/// Pushes the log's buffer to the file; registered to run at program end so
/// a log left open by a call that ended during a chat is complete.
void FlushLogAtExit();

}  // namespace quipstack

#include "door/global_names.h"
