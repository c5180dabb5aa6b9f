/*
 * Reports the call's start, its end and the chat state to the PC, each as one request on the DOS
 * vector in a register block of its own rather than in the shared ServiceRegisters.
 */
#include "door/devices/call_log.h"

#include <algorithm>
#include <string>

#include "door/setup/door_state.h"
#include "platform/call_records.h"
#include "platform/pc.h"

namespace quipstack {

void SayCallStarted(std::string_view drop_file) {
  pc::CallStart start;
  start.node = Door.LineNumber;
  start.time_limit_minutes = Door.TimeLimitMinutes;
  start.caller = Door.UserName.str();
  start.speed = IsLocalCall() ? std::string("local") : Door.BaudText.str();
  start.drop_file = std::string(drop_file);
  pc::Registers r;
  std::string record;
  pc::EncodeCallStart(start, r, record);
  pc::Intr(pc::kDosVector, r);
}

void SayHowTheCallEnded(std::string_view how) {
  pc::Registers r;
  r.SetAH(pc::kCallRecordService);
  r.SetAL(pc::kCallEnded);
  // DX holds 16 bits: a text of 70000 bytes is sent as 65535, not wrapped round to 4464.
  r.dx = static_cast<uint16_t>(std::min<size_t>(how.size(), 0xFFFF));
  // Points at the caller's own bytes, which must last until Intr returns.
  r.buffer = const_cast<char*>(how.data());
  pc::Intr(pc::kDosVector, r);
}

void SayChatting(bool chatting) {
  pc::Registers r;
  r.SetAH(pc::kCallRecordService);
  r.SetAL(pc::kDoorActivity);
  r.SetBL(static_cast<uint8_t>(chatting ? pc::DoorActivity::kChatting : pc::DoorActivity::kWorking));
  pc::Intr(pc::kDosVector, r);
}

}  // namespace quipstack
