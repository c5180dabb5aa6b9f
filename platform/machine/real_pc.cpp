#include "platform/machine/real_pc.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/files/files_log.h"
#include "platform/files/program_arguments.h"
#include "platform/call_records.h"
#include "platform/machine/machine_host.h"
#include "platform/sysop/monitor_server.h"
#include "platform/sysop/door_log.h"
#include "platform/line/fossil_driver.h"
#include "platform/clock/local_time.h"
#include "platform/clock/monotonic_clock.h"
#include "platform/machine/service_vectors.h"
#include "platform/pc_codes.h"
#include "platform/sysop/sysop_terminal.h"

namespace quipstack::pc {

namespace {

constexpr uint64_t kMicrosPerDay = 86400000000ULL;

int64_t SteadyMicros() { return MonotonicNs() / 1000; }

uint64_t LocalMicrosOfDay() {
  const LocalTime local = LocalTimeNow();
  return (static_cast<uint64_t>(local.hour) * 3600 + static_cast<uint64_t>(local.minute) * 60 +
          static_cast<uint64_t>(local.second)) * 1000000ULL + static_cast<uint64_t>(local.micros);
}

RealPC* g_real_pc = nullptr;

bool ShowDriverNotice(const char* text) { return g_real_pc && g_real_pc->ShowNotice(text); }

bool SysopGivesUpWaiting() { return g_real_pc && g_real_pc->EscapePressed(); }

// What a crash or an interrupt from outside puts back before the machine's
// handler lets it do what it would have (machine_host.h).
void RestoreLinesOnCrash() {
  if (g_real_pc) g_real_pc->RestoreLinesFromSignal();
}

}  // namespace

RealPC::RealPC() {
  clock_base_micros_ = LocalMicrosOfDay();
  clock_base_steady_ = SteadyMicros();
  g_real_pc = this;
  SetFilesLog(LogMessage);
  fossil_ = std::make_unique<FossilDriver>();
  // Installed before the terminal starts so that curses keeps its hands off.
  InstallCrashHandlers(RestoreLinesOnCrash);
  line_on_stdout_ = FossilDriver::UsesStdout();
  terminal_ = std::make_unique<SysopTerminal>(line_on_stdout_);
  consoles_ = std::make_unique<MonitorServer>(video_);
  // With no terminal to fit, the screen is as tall as a caller needs: the
  // door asks for more rows only when a caller wants more than it has.
  static_assert(kHeadlessScreenRowsMost <= monitor::kMostScreenRows, "the consoles must show all of it");
  if (!terminal_->Active()) video_.grow_limit = kHeadlessScreenRowsMost;
  // The log never goes onto the caller's line, nor into the picture on the
  // sysop's terminal.
  const LogPlace log = WhereTheLogGoes(line_on_stdout_, terminal_->Active());
  if (terminal_->Active()) {
    video_.Resize(terminal_->Rows(), 80);
    // Messages for standard error would land in the middle of the picture.
    if (log.stderr_is_terminal) FossilDriver::HoldMessages(true);
    FossilDriver::SetNoticeHook(ShowDriverNotice);
    FossilDriver::SetGiveUpHook(terminal_->InputWaitable(), SysopGivesUpWaiting);
  }
  StartCallLog(log.stderr_free);
}

RealPC::~RealPC() {
  if (detail::g_machine == this) {
    FastCalls::Clear();
    HookVector(kLineVector, nullptr);
    HookVector(kVideoVector, nullptr);
  }
  // A program that returns from main instead of calling Halt ends here.
  fossil_->Shutdown();
  ShowScreen(true);
  consoles_->Close();
  EndCallLog(0);
  terminal_->Restore();
  FossilDriver::HoldMessages(false);
  if (g_real_pc == this) g_real_pc = nullptr;
  SetFilesLog(nullptr);
  FossilDriver::SetNoticeHook(nullptr);
  FossilDriver::SetGiveUpHook(kNoWaitable, nullptr);
}

bool RealPC::HasSysopTerminal() const { return terminal_->Active(); }

bool RealPC::ConsoleAttached() const { return consoles_->Attached(); }

inline bool RealPC::Watched() const { return terminal_->Active() || consoles_->AnyConsole(); }

void RealPC::ShowScreen(bool force) {
  if (terminal_->Active()) terminal_->Draw(video_, force);
  if (consoles_->AnyConsole()) consoles_->Publish(force);
}

std::optional<uint16_t> RealPC::PeekKey() const {
  if (const auto key = terminal_->PeekKey()) return key;
  return consoles_->PeekKey();
}

std::optional<uint16_t> RealPC::ReadKey() {
  if (const auto key = terminal_->ReadKey()) return key;
  return consoles_->ReadKey();
}

bool RealPC::ShowNotice(const char* text) {
  const bool shown = terminal_->ShowNotice(text);
  RegisterFastCalls();
  return shown;
}

bool RealPC::EscapePressed() {
  // Keys typed while nothing of the door runs yet are not kept.
  terminal_->PumpKeys(true);
  bool escape = false;
  while (const auto key = terminal_->ReadKey()) escape |= (*key & 0xFF) == kEsc || (*key & 0xFF) == 3;
  RegisterFastCalls();
  return escape;
}

void RealPC::RestoreLinesFromSignal() { fossil_->RestoreLinesNow(); }


uint64_t RealPC::MicrosOfDay() const {
  if (clock_base_steady_ == 0) return LocalMicrosOfDay();
  const int64_t elapsed = SteadyMicros() - clock_base_steady_;
  return (clock_base_micros_ + static_cast<uint64_t>(elapsed > 0 ? elapsed : 0)) % kMicrosPerDay;
}

uint32_t RealPC::TicksNow() const {
  const uint64_t ticks = MicrosOfDay() * kTicksPerDay / kMicrosPerDay;
  return static_cast<uint32_t>(ticks >= kTicksPerDay ? kTicksPerDay - 1 : ticks);
}

void RealPC::DisableInterrupts() {
  interrupts_disabled_ = true;
  frozen_ticks_ = TicksNow();
}

void RealPC::EnableInterrupts() { interrupts_disabled_ = false; }

uint16_t RealPC::PeekBiosWord(uint16_t offset) {
  switch (offset) {
    case kBiosScreenColumns:
      return static_cast<uint16_t>(video_.Columns());
    case kBiosTicksLow:
    case kBiosTicksHigh: {
      const uint32_t t = interrupts_disabled_ ? frozen_ticks_ : TicksNow();
      return static_cast<uint16_t>(offset == kBiosTicksLow ? (t & 0xFFFF) : (t >> 16));
    }
    case kBiosBreakFlag:
      return HangupSignalled() ? kBreakFlagBit : 0;
    default:
      return 0;
  }
}

[[gnu::noinline]] void RealPC::Service(uint8_t vector, Registers& r) {
  // The calls of every byte shown are mostly answered before they get here
  // (fast_calls.h): what comes is everything else, and the screen's calls
  // while it is watched.
  DispatchService(*this, vector, r);
  RegisterFastCalls();
}

void RealPC::Line(Registers& r) {
  const uint8_t ah = r.AH();
  if (ah == 0x01) {
    NoteBusy();
  } else if (ah == 0x02 || ah == 0x08) {
    // Before the driver may wait, the sysop sees the screen as it stands.
    ShowScreen(true);
  }
  fossil_->Service(r);
}

void RealPC::Video(Registers& r) {
  video_.Service(r);
  ShowScreen(false);
}

// Hooked only by the machine in force (SetMachine unhooks them), so the
// machine is there and is this one; the fast functions only while their
// record is registered.
template <uint8_t kVector>
void RealPC::PassOn(Registers& r) {
  static_cast<RealPC*>(detail::g_machine)->Service(kVector, r);
}

void RealPC::StatusFunction(Registers& r) {
  if (FastCalls::AnswerStatus(r)) [[likely]]
    return;
  PassOn<kLineVector>(r);
}

void RealPC::SendFunction(Registers& r) {
  if (FastCalls::AnswerSend(r)) [[likely]]
    return;
  PassOn<kLineVector>(r);
}

void RealPC::WriteFunction(Registers& r) {
  if (FastCalls::AnswerWrite(r)) [[likely]]
    return;
  PassOn<kVideoVector>(r);
}

void RealPC::CursorFunction(Registers& r) {
  if (FastCalls::AnswerCursor(r)) [[likely]]
    return;
  PassOn<kVideoVector>(r);
}

template <uint8_t kVector>
constexpr FunctionTable RealPC::Functions(uint8_t first_ah, VectorHandler first, uint8_t second_ah,
                                          VectorHandler second) {
  FunctionTable functions{};
  for (VectorHandler& handler : functions) handler = PassOn<kVector>;
  functions[first_ah] = first;
  functions[second_ah] = second;
  return functions;
}

constinit const FunctionTable RealPC::kLineFunctions =
    Functions<kLineVector>(0x01, SendFunction, 0x03, StatusFunction);
constinit const FunctionTable RealPC::kVideoFunctions =
    Functions<kVideoVector>(0x09, WriteFunction, 0x02, CursorFunction);

void RealPC::Attached() { RegisterFastCalls(); }

void RealPC::ConsoleTextWritten(std::string_view text) { LogDoorText(text); }

std::vector<std::string> RealPC::CommandLine(int argc, const char* const* argv) {
  return ProgramArguments(argc, argv);
}

void RealPC::HookFastCalls() {
  if (detail::g_machine != this) return;
  // With nothing registered the vector goes to Intr, which has the devices
  // answer.
  HookVector(kLineVector, FastCalls::HasLine() ? &kLineFunctions : nullptr);
  HookVector(kVideoVector, FastCalls::HasVideo() ? &kVideoFunctions : nullptr);
}

void RealPC::RegisterFastCalls() {
  // The screen's changes are answered fast only while nobody has to be
  // shown each of them.
  // The layer is the machine in force's alone.
  if (detail::g_machine != this) return;
  FastCalls::RegisterLine(fossil_->FastPort());
  FastCalls::RegisterVideo(Watched() ? nullptr : &video_);
  HookFastCalls();
}

void RealPC::NoteBusy() {
  empty_polls_ = 0;
  consoles_->SetWaiting(false);
}

int RealPC::IdleSleepMs() const {
  // Until just after the tick count reaches the next whole second as the
  // door reckons it (ticks * 1000 / 182 hundredths). Everything the door
  // does while it waits (the time on the status bar, the bell after a
  // minute, the drop after two, the end of the time limit) happens on such
  // a second, so a longer sleep would be late and a shorter one wakes for
  // nothing. The rule is the same whether or not a terminal or a console
  // shows the bar: the PC cannot tell which second the door will act on.
  const uint64_t now = MicrosOfDay();
  const uint64_t ticks = now * kTicksPerDay / kMicrosPerDay;
  const uint64_t second = ticks * 1000 / 182 / 100;
  const uint64_t next_ticks = ((second + 1) * 182 + 9) / 10;
  const uint64_t next_micros = (next_ticks * kMicrosPerDay + kTicksPerDay - 1) / kTicksPerDay;
  const uint64_t wait_ms = next_micros > now ? (next_micros - now) / 1000 + 1 : 1;
  return static_cast<int>(wait_ms < static_cast<uint64_t>(kLongestIdleSleepMs) ? wait_ms : kLongestIdleSleepMs);
}

void RealPC::IdlePoll() {
  // The library polls flat out. What the door sent goes out at the first
  // empty poll (an echo need not wait for the others); after a few empty
  // polls in a row it sleeps until either side has input or the clock has
  // something to show.
  if (detail::g_machine == this && FastCalls::TakeSent()) NoteBusy();  // bytes went out since the last poll
  if (++empty_polls_ < kEmptyPollsBeforeSleep) {
    if (empty_polls_ == 1) fossil_->Flush();
    return;
  }
  fossil_->Flush();
  consoles_->SetWaiting(true);
  ShowScreen(true);
  // A line lost since the last look (a read, a write, a signal) is news
  // as much as a key: the door is not put to sleep before it has seen it.
  if (fossil_->TakeCarrierLoss()) {
    NoteBusy();
    return;
  }
  if (fossil_->InputBuffered() || PeekKey()) return;
  // The first sleep of a wait gives back the heap pages that what came
  // before (reading the wall, the drop file, the clock's zone) left free: a
  // door waits far longer than it works. The caller has the door's bytes by
  // then. A caller typing makes a wait of every key: there it is done at
  // most once a second, or the pages given back would be taken again, page
  // by page, by the next key's echo.
  if (empty_polls_ == kEmptyPollsBeforeSleep) {
    const int64_t now = MonotonicNs();
    if (last_trim_ns_ == 0 || now - last_trim_ns_ >= kTrimIntervalNs) {
      GiveBackFreeMemory();
      last_trim_ns_ = now;
    }
  }
  const IdleWake wake = WaitIdle(IdleSleepMs());
  if (wake.consoles) consoles_->Pump(true);
  if (wake.keyboard_gone) {
    terminal_->Abandon();  // else every later wait would end at once
  } else if (wake.keys) {
    terminal_->PumpKeys(true);
  }
  if (wake.line) {
    fossil_->Pump();
  } else if (wake.waited) {
    fossil_->NoteLinesQuiet();
  }
  // The end of the line wakes the door as a key does: it is seen at the
  // next status call instead of after a sleep to the next whole second.
  if (fossil_->TakeCarrierLoss()) NoteBusy();
}

void RealPC::Keyboard(Registers& r) {
  // SIGHUP and SIGTERM end a remote call as a lost carrier; a local call has
  // no line to lose, so the program ends here, through its exit chain.
  if (HangupSignalled() && !fossil_->AnyPortOpen()) Halt(0);
  terminal_->PumpKeys();
  consoles_->Pump(false);
  switch (r.AH()) {
    case 0x01: {
      const auto key = PeekKey();
      r.zf = !key.has_value();
      if (key) {
        r.ax = *key;
        NoteBusy();
      } else {
        IdlePoll();
      }
      break;
    }
    case 0x00: {
      auto key = ReadKey();
      while (!key && terminal_->Active()) {
        ShowScreen(true);
        WaitForSysopKey(100);
        terminal_->PumpKeys(true);
        consoles_->Pump(true);
        key = ReadKey();
      }
      r.ax = key.value_or(0);
      NoteBusy();
      break;
    }
    default:
      break;
  }
}

void RealPC::Dos(Registers& r) {
  if (r.AH() == 0x40 && r.bx == kStandardErrorHandle) {
    // Standard error is the sysop's log, never the caller's line.
    if (r.buffer) LogDoorText(std::string_view(static_cast<const char*>(r.buffer), r.cx));
    r.ax = r.cx;
    r.cf = false;
    return;
  }
  if (r.AH() == kCallRecordService) {
    CallRecord(r);
    return;
  }
  if (r.ax == 0x3800) {
    if (r.buffer) FillCountryBlock(static_cast<uint8_t*>(r.buffer));
    r.bx = 1;
    r.cf = false;
    return;
  }
  if (r.ax == 0x2B01) {
    r.SetAL(0xFF);  // no DESQview: DOS refuses the impossible date
    return;
  }
  if (r.AH() == 0x40 && r.bx == 1) {
    WriteStandardOutput(r);
    return;
  }
  const LocalTime local = LocalTimeNow();
  switch (r.AH()) {
    case 0x2A:
      r.cx = static_cast<uint16_t>(local.year);
      r.SetDH(static_cast<uint8_t>(local.month));
      r.SetDL(static_cast<uint8_t>(local.day));
      r.SetAL(static_cast<uint8_t>(local.weekday));
      break;
    case 0x2C:
      r.SetCH(static_cast<uint8_t>(local.hour));
      r.SetCL(static_cast<uint8_t>(local.minute));
      r.SetDH(static_cast<uint8_t>(local.second));
      r.SetDL(static_cast<uint8_t>(local.micros / 10000));
      break;
    default:
      break;
  }
}

void RealPC::CallRecord(const Registers& r) {
  switch (r.AL()) {
    case kCallStarted: {
      CallStart start;
      if (!DecodeCallStart(r, start)) return;
      consoles_->NoteCallStart(start);  // names the node first, for the line's stamp
      LogCallStart(start);
      return;
    }
    case kCallEnded:
      NoteCallEnd(CallEndText(r));
      return;
    case kDoorActivity:
      consoles_->SetActivity(r.BL() == static_cast<uint8_t>(DoorActivity::kChatting) ? DoorActivity::kChatting
                                                                                    : DoorActivity::kWorking);
      return;
    default:
      return;
  }
}

// DOS's standard output handle. Redirected, as a sysop who runs the door by
// hand redirects it, it is the process's standard output; where that is the
// sysop's terminal (drawn on by the PC) or a caller's line, the text goes
// to the local console instead.
void RealPC::WriteStandardOutput(Registers& r) {
  const char* text = static_cast<const char*>(r.buffer);
  const size_t size = text ? r.cx : 0;
  if (terminal_->Active() || line_on_stdout_) {
    // Lines end in LF, as on the sysop's shell; the console needs CR too.
    std::string console;
    for (size_t i = 0; i < size; ++i) {
      if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) console += '\r';
      console += text[i];
    }
    ConsoleWrite(console);
  } else {
    WriteProcessStdout(text, size);
  }
  r.ax = static_cast<uint16_t>(size);
  r.cf = false;
}

void RealPC::Terminate(int exit_code) {
  if (detail::g_machine == this) FastCalls::Clear();
  HookFastCalls();
  fossil_->Shutdown();
  ShowScreen(true);
  consoles_->Close();
  exit_code = EndCallLog(exit_code);
  terminal_->Restore();
  FossilDriver::HoldMessages(false);
  std::fflush(nullptr);
  std::exit(exit_code);
}

}  // namespace quipstack::pc
