// The PC's own extension services for what it keeps about a call: the
// sysop's log and the sysop's consoles learn the call's facts and what the
// door is doing as records, not as text to be read back. They sit on
// INT 21h beside DOS's standard error handle, which they replace for this
// purpose; the serial driver has extensions of its own inside the PC.
//
//   AH = E0h, AL = 00h  a call starts. BX = the node, CX = the time limit in
//             minutes, DX = the length of the record at the buffer: the
//             caller's name, the speed as shown ("local" or the rate) and
//             the drop file's name ("none"), each a 16-bit length (low
//             byte first) and its bytes in code page 437. The log gets its
//             line; the consoles listen on the node's socket.
//   AH = E0h, AL = 01h  how the call ended ("a line added", "hung up"): DX
//             bytes of code page 437 at the buffer, said before the program
//             ends; a later one replaces it. At program end the log's line
//             gets the exit code and the call's length.
//   AH = E0h, AL = 02h  what the door is doing, for the consoles: BL = 0 its
//             own work, 1 a chat with the sysop.
//
// No results: AX and the flags are left as they were. A record that does
// not fit its length is ignored.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/pc.h"

namespace quipstack::pc {

inline constexpr uint8_t kCallRecordService = 0xE0;  ///< AH on INT 21h
inline constexpr uint8_t kCallStarted = 0x00;        ///< AL
inline constexpr uint8_t kCallEnded = 0x01;          ///< AL: how the call ended
inline constexpr uint8_t kDoorActivity = 0x02;       ///< AL: what the door is doing

/// How the log's line of a call's start begins.
inline constexpr std::string_view kCallStartedLine = "call started: ";
/// How the log's line of a call's end begins.
inline constexpr std::string_view kCallEndedLine = "call ended:";

/// The facts of a call as the library tells the PC when the call starts.
struct CallStart {
  int node = 0;                ///< the BBS's node, 0 when none was named
  int time_limit_minutes = 0;  ///< the caller's time limit
  std::string caller{};        ///< the caller's name
  std::string speed{};         ///< the speed, or "local"
  std::string drop_file{};     ///< the drop file read, or empty
};

/// What the door says it is doing, for the sysop's consoles.
enum class DoorActivity : uint8_t {
  kWorking = 0,   ///< serving the caller
  kChatting = 1,  ///< in a chat with the sysop
};

/// The registers and the record of AL = 00h; the buffer must outlive the
/// call that r is loaded for.
void EncodeCallStart(const CallStart& start, Registers& r, std::string& buffer);
/// The record of an AL = 00h call; false when it does not fit its length.
bool DecodeCallStart(const Registers& r, CallStart& start);
/// The text of an AL = 01h call.
std::string_view CallEndText(const Registers& r);

}  // namespace quipstack::pc
