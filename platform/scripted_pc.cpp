/*
 * Answers a door's interrupts from plain fields that a test fills and reads, with no real device
 * behind them. Intr is the entrance: it settles standard error writes and call records itself and
 * hands the rest to the dispatch, which reaches the private handlers through Devices. Each handler
 * takes its inputs from the Registers and leaves its answer in the same object. The tick count and
 * the DOS time are separate fields, brought into step through SetHundredths.
 */
#include "platform/scripted_pc.h"

#include "platform/machine/service_vectors.h"
#include "platform/scripted_screen.h"

#include <cmath>
#include <cstring>

namespace quipstack::pc {

// The devices under the dispatch by vector: a nested class, so it reaches
// the machine's own handlers without the dispatch being a friend.
struct ScriptedPC::Devices {
  ScriptedPC& pc;
  void Video(Registers& r) { pc.Video(r); }
  void Line(Registers& r) { pc.Line(r); }
  void Multitasker(Registers& r) { pc.Multitasker(r); }
  void Keyboard(Registers& r) { pc.Keyboard(r); }
  void Dos(Registers& r) { pc.Dos(r); }
};

// The header must declare screen_memory_ before video: members are built in that order, and the
// reference is bound to what the pointer owns.
ScriptedPC::ScriptedPC()
    : screen_memory_(std::make_unique<Screen>()), video(*screen_memory_), country(UsCountryBlock()) {}

// Defined here because unique_ptr needs the complete Screen to delete it, and the header only
// declares that type.
ScriptedPC::~ScriptedPC() = default;

uint8_t ScriptedPC::CharAt(int row, int col) const { return video.At(row, col).ch; }
uint8_t ScriptedPC::AttrAt(int row, int col) const { return video.At(row, col).attr; }
int ScriptedPC::LocalBeeps() const { return video.bells; }
void ScriptedPC::Video(Registers& r) { video.Service(r); }

std::array<uint8_t, 34> ScriptedPC::UsCountryBlock() {
  std::array<uint8_t, 34> b{};
  b[0x00] = 0;    // month-day-year
  b[0x02] = '$';  // currency symbol, 0-terminated
  b[0x07] = ',';  // thousands separator
  b[0x09] = '.';  // decimal separator
  b[0x0B] = '-';  // date separator
  b[0x0D] = ':';  // time separator
  b[0x0F] = 0;    // currency format
  b[0x10] = 2;    // currency digits
  b[0x11] = 0;    // 12-hour clock
  b[0x16] = ',';  // list separator
  return b;
}

// The separators sit at 4 and 6 here, not at 7 and 9 as in the DOS 3 block; bytes left at 0 end
// each one-character string.
std::array<uint8_t, 34> ScriptedPC::Dos2CountryBlock(uint8_t date_format) {
  std::array<uint8_t, 34> b{};
  b[0x00] = date_format;
  b[0x02] = '$';
  b[0x04] = ',';
  b[0x06] = '.';
  return b;  // byte 7 is the 0 that ends the decimal separator
}

void ScriptedPC::Intr(uint8_t vector, Registers& r) {
  if (vector == kDosVector && r.AH() == 0x40 && r.bx == kStandardErrorHandle) {
    if (r.buffer) standard_error.append(static_cast<const char*>(r.buffer), r.cx);
    // The write counts as complete: AX gives back the full CX even when there was no buffer to
    // keep.
    r.ax = r.cx;
    r.cf = false;
    return;
  }
  if (vector == kDosVector && r.AH() == kCallRecordService) {
    CallRecord(r);
    return;
  }
  // Copies the registers before a handler overwrites them. The entry joins the log only after the
  // dispatch, so a key poll hook does not yet find its own poll in calls, and a hook that throws
  // leaves no entry.
  Call call{vector, r, {}};
  Devices devices{*this};
  DispatchService(devices, vector, r);
  call.out = r;
  calls.push_back(call);
}

void ScriptedPC::CallRecord(const Registers& r) {
  switch (r.AL()) {
    case kCallStarted: {
      CallStart start;
      // A record that does not decode leaves the earlier call_start as it was.
      if (DecodeCallStart(r, start)) call_start = start;
      break;
    }
    case kCallEnded:
      call_end = CallEndText(r);
      break;
    case kDoorActivity:
      activity = static_cast<DoorActivity>(r.BL());
      break;
    default:
      break;
  }
}

uint16_t ScriptedPC::PeekBiosWord(uint16_t offset) {
  peeks.push_back(offset);
  switch (offset) {
    case kBiosScreenColumns:
      return static_cast<uint16_t>(bios_columns >= 0 ? bios_columns : video.Columns());
    case kBiosTicksLow:
      return static_cast<uint16_t>(ticks & 0xFFFF);
    case kBiosTicksHigh:
      return static_cast<uint16_t>(ticks >> 16);
    default:
      return 0;
  }
}

void ScriptedPC::Terminate(int code) {
  // Stored before the throw, so a test that catches Halted can still read it.
  exit_code = code;
  throw Halted{code};
}

size_t ScriptedPC::CountCalls(uint8_t vector) const {
  size_t n = 0;
  for (const Call& c : calls) n += c.vector == vector;
  return n;
}

size_t ScriptedPC::CountCallsAH(uint8_t vector, uint8_t ah) const {
  size_t n = 0;
  // Matched on the registers at entry, because a handler may have put its answer in AH.
  for (const Call& c : calls) n += c.vector == vector && c.in.AH() == ah;
  return n;
}

size_t ScriptedPC::CountCallsAX(uint8_t vector, uint16_t ax) const {
  size_t n = 0;
  for (const Call& c : calls) n += c.vector == vector && c.in.ax == ax;
  return n;
}

std::string ScriptedPC::ScreenRow(int row) const {
  std::string s;
  for (int col = 0; col < video.Columns(); ++col) s.push_back(static_cast<char>(video.At(row, col).ch));
  return s;
}

std::string ScriptedPC::ScreenRowTrimmed(int row) const {
  std::string s = ScreenRow(row);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

void ScriptedPC::SetHundredths(int64_t hundredths) {
  hundredths %= 8640000;
  // The remainder keeps its sign: -100, one second before midnight, becomes 8639900, which is
  // 23:59:59.
  if (hundredths < 0) hundredths += 8640000;
  // The first tick count whose time (ticks * 1000 / 182) is at or after the
  // hundredths asked for; a tick is about 5.5 hundredths, so it may read back
  // a little later.
  ticks = static_cast<uint32_t>((hundredths * 182 + 999) / 1000);
  if (ticks >= kTicksPerDay) ticks = 0;
  // Split from the hundredths asked for, not from the rounded ticks, so the DOS time stays exact.
  const int64_t secs = hundredths / 100;
  time.hour = static_cast<uint8_t>(secs / 3600);
  time.minute = static_cast<uint8_t>(secs / 60 % 60);
  time.second = static_cast<uint8_t>(secs % 60);
  time.hundredths = static_cast<uint8_t>(hundredths % 100);
}

void ScriptedPC::SetTimeOfDay(int hour, int minute, int second) {
  SetHundredths((static_cast<int64_t>(hour) * 3600 + minute * 60 + second) * 100);
}

void ScriptedPC::AdvanceSeconds(double seconds) {
  // Starts from the ticks, so a DOS time set by hand is overwritten. Advancing by 0 keeps the
  // count: 19 ticks are 104 hundredths, which round up to 19 again.
  const int64_t now = static_cast<int64_t>(ticks) * 1000 / 182;
  SetHundredths(now + static_cast<int64_t>(std::llround(seconds * 100)));
}

void ScriptedPC::Line(Registers& r) {
  switch (r.AH()) {
    case 0x01:
      // Kept even when the carrier is gone; only the status in AH differs.
      line_out.push_back(static_cast<char>(r.AL()));
      r.SetAH(carrier ? 0x60 : 0x80);  // line status after the send
      break;
    case 0x02:
      if (line_in.empty()) {
        r.ax = 0x8000;  // timeout: nothing came
      } else {
        r.SetAL(line_in.front());
        r.SetAH(0);
        line_in.pop_front();
      }
      break;
    case 0x03:
      // With a carrier and a byte waiting, AX becomes 6188h; with neither, 6008h.
      r.SetAH(static_cast<uint8_t>(0x60 | (line_in.empty() ? 0 : 0x01)));
      r.SetAL(static_cast<uint8_t>(0x08 | (carrier ? 0x80 : 0)));
      break;
    case 0x04:
      r.ax = fossil ? 0x1954 : 0x0000;
      break;
    case 0x05:
      ++releases;
      break;
    case 0x08:
      ++drains;
      break;
    case 0x0A:
      line_in.clear();
      break;
    case 0x81:
      r.ax = 0;
      r.cx = callers_columns;
      r.dx = callers_rows;
      break;
    default:
      break;
  }
}

void ScriptedPC::Multitasker(Registers& r) {
  // With DESQview absent the registers stay as they came.
  if (r.ax == 0xDE07 && desqview_version != 0) r.SetAL(desqview_window);
}

void ScriptedPC::Keyboard(Registers& r) {
  switch (r.AH()) {
    case 0x01:
      ++key_polls;
      // Runs before the queue is looked at, so a key the hook presses is seen by this same poll.
      // The poll leaves the key queued; AH = 00h removes it.
      if (on_key_poll) on_key_poll(*this);
      r.zf = keys.empty();
      if (!keys.empty()) {
        r.SetAL(keys.front().ch);
        r.SetAH(keys.front().scan);
      }
      break;
    case 0x00:
      if (keys.empty()) {
        r.ax = 0;
      } else {
        r.SetAL(keys.front().ch);
        r.SetAH(keys.front().scan);
        keys.pop_front();
      }
      break;
    default:
      break;
  }
}

void ScriptedPC::Dos(Registers& r) {
  if (r.ax == 0x3800) {
    // The caller's buffer must hold all 34 bytes.
    if (r.buffer) std::memcpy(r.buffer, country.data(), country.size());
    r.bx = 1;
    r.cf = false;
    return;
  }
  if (r.ax == 0x2B01) {
    if (desqview_version == 0) {
      r.SetAL(0xFF);
    } else {
      r.SetAL(0);
      r.bx = desqview_version;
    }
    return;
  }
  if (r.AH() == 0x40 && r.bx == 1) {
    if (r.buffer) standard_output.append(static_cast<const char*>(r.buffer), r.cx);
    r.ax = r.cx;
    r.cf = false;
    return;
  }
  switch (r.AH()) {
    case 0x2A:
      r.cx = date.year;
      r.SetDH(date.month);
      r.SetDL(date.day);
      r.SetAL(date.weekday);
      break;
    case 0x2C:
      r.SetCH(time.hour);
      r.SetCL(time.minute);
      r.SetDH(time.second);
      r.SetDL(time.hundredths);
      break;
    default:
      break;
  }
}

}  // namespace quipstack::pc
