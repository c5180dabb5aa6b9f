#include "platform/line/fossil_driver.h"
#include "platform/line/fossil_port.h"

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <string>

#include "platform/sysop/door_log.h"
#include "platform/line/line_io.h"
#include "platform/line/serial_line.h"
#include "platform/terminal/caller_terminal.h"

namespace quipstack::pc {

namespace {

constexpr int64_t kPumpIntervalNs = 1000000;      // status pumps at most every 1 ms
constexpr int64_t kDcdIntervalNs = 20000000;     // modem lines are read every 20 ms when idle
constexpr int64_t kOutputAgeNs = 5000000;         // a byte waits at most 5 ms
constexpr size_t kInputBufferLimit = 65536;       // beyond this, reading pauses
constexpr size_t kReadPerPump = 65536;            // bytes taken from the line at one go, negotiation too
constexpr size_t kPendingOutputLimit = kOutputBufferSize;  // replies beyond this wait for the line
constexpr int kProbeAnswerMs = 500;               // FOSSIL_TERMINAL=auto waits this long for a reply
constexpr int kProbeSizeMs = 250;                 // ... and this long for the size
constexpr int kWindowSizeWaitMs = 300;            // a telnet client's NAWS may come a little late

}  // namespace

void FossilDriver::SetNoticeHook(NoticeHook hook) { SetLineNoticeHook(hook); }

void FossilDriver::SetGiveUpHook(LineWaitable keyboard, GiveUpHook hook) { SetLineGiveUpHook(keyboard, hook); }

void FossilDriver::HoldMessages(bool hold) { HoldLogMessages(hold); }

namespace {

std::string PortName(int number) { return "COM" + std::to_string(number + 1); }

}  // namespace

FossilDriver::FossilDriver() { InstallLineSignalHandlers(); }

FossilDriver::~FossilDriver() { Shutdown(); }

bool FossilDriver::UsesStdout() { return SettingsUseStdout(); }

FossilDriver::Port* FossilDriver::PortFor(uint16_t dx, bool create) {
  if (dx > 63) return nullptr;
  for (auto& p : ports_) {
    if (p->number == dx) return last_port_ = p.get();
  }
  if (!create) return nullptr;
  ports_.push_back(std::make_unique<Port>());
  ports_.back()->number = dx;
  return last_port_ = ports_.back().get();
}

namespace {

// The caller's line did not open: the log says why, and that no call was.
void SayLineIsDead(const std::string& why) {
  LogMessage(why + "; the line is dead\n");
  NoteDeadLine(why);
}

// Opens the port as its setting says; on failure the port stays dead and
// the reason is said once.
void OpenPort(FossilDriver::Port& p) {
  p.opened = true;
  bool known = true;
  const char* terminal = std::getenv("FOSSIL_TERMINAL");
  p.caller = CallerTerminal(ParseTerminalKind(terminal, known));
  if (!known) LogMessage(std::string("FOSSIL: FOSSIL_TERMINAL=") + terminal + " is none of bbs, utf8, auto; using bbs\n");
  const std::string setting_name = "FOSSIL_COM" + std::to_string(p.number + 1);
  const char* env = std::getenv(setting_name.c_str());
  std::string why;
  if (!env && p.handed_type != 0) {
    // The sysop's setting for the port wins over what the drop file names.
    NoteHandedLineForLog(p.handed_handle);
    if (!OpenHandedLine(p.handed_type, p.handed_handle, p.line, why)) {
      p.line = SerialLine{};
      SayLineIsDead("FOSSIL " + PortName(p.number) + " (the drop file's handle " + std::to_string(p.handed_handle) +
                    "): " + why);
    }
    return;
  }
  const std::string value = env ? env : DefaultPortSetting(p.number);
  NoteSettingForLog(value);
  if (!OpenSerialLine(value, p.line, why)) {
    SayLineIsDead("FOSSIL " + PortName(p.number) + " (" + setting_name + "=" + value + "): " + why);
    return;
  }
  // A device named by its path is known for what it is once open.
  NoteOpenedLineForLog(p.line);
}

}  // namespace

namespace {

// A terminal narrower than the door's 80 columns is said once, when its
// size is first known.
void NoteNarrowTerminal(FossilDriver::Port& p) {
  const CursorReport size = p.caller.KnownSize();
  if (size.col == 0 || size.col >= 80 || p.said_narrow) return;
  p.said_narrow = true;
  LogMessage("FOSSIL " + PortName(p.number) + ": the caller's terminal is " + std::to_string(size.col) +
             " columns wide; the door draws 80\n");
}

// What the caller sent, through the port's filters into its input.
void Received(FossilDriver::Port& p, const uint8_t* bytes, size_t n) {
  std::string replies;
  p.caller.Receive(bytes, n, p.input, replies, kInputBufferLimit);
  if (!p.line.telnet) return;
  if (p.output.empty() && !replies.empty()) p.output_since_ns = MonotonicNs();
  p.output += replies;
  NoteNarrowTerminal(p);
}

}  // namespace

namespace {

// Reads what the line has without waiting. Returns false when nothing came.
bool PumpPort(FossilDriver::Port& p) {
  p.last_pump_ns = MonotonicNs();
  if (p.Dead() || p.lost) return false;
  if (p.line.modem_lines) {
    p.last_dcd_ns = p.last_pump_ns;
    p.dcd_watch.Drain();
    bool gone = false;
    if (!ReadModemLines(p.line, gone) && gone) {
      p.Lose();  // a USB adapter pulled out: no DCD to read any more
      return false;
    }
  }
  bool got = false;
  uint8_t buf[1024];
  // Every byte read counts, telnet negotiation as much as data, and replies
  // not yet written stop the reading: a caller who floods the door with
  // requests meets the line's own flow control instead of growing its
  // memory, and the door gets back to its loop (and sees a hang-up signal)
  // between reads.
  size_t taken = 0;
  while (p.input.size() < kInputBufferLimit && taken < kReadPerPump && p.output.size() < kPendingOutputLimit &&
         !HangupSignalled()) {
    size_t n = 0;
    const LineInput input = ReadFromLine(p.line, buf, sizeof buf, n);
    if (input == LineInput::kBytes) {
      Received(p, buf, n);
      taken += n;
      got = true;
      if (n < sizeof buf) break;
      continue;
    }
    // End of file: a pipe or socket closed by the other side. A real
    // serial port reads 0 only once the kernel has hung it up. A read error
    // (hung up) leaves a modem line its DCD as the carrier, unless the
    // device itself has gone.
    if (input == LineInput::kEnded || input == LineInput::kGone ||
        (input == LineInput::kBroken && !p.line.modem_lines)) {
      p.Lose();
    }
    break;
  }
  return got;
}

// Waits for the full buffer the writer thread has in hand, so the bytes
// keep their order, and takes what it found.
void SettleBehind(FossilDriver::Port& p, uint64_t& write_calls) {
  if (!p.behind_used) return;
  const LineWriter::Outcome outcome = p.behind.Wait();
  write_calls += outcome.write_calls;
  if (outcome.lost) p.Lose();
}

// Writes the output buffer; with a time limit in ms (-1: the stuck limit).
void WriteOut(FossilDriver::Port& p, uint64_t& write_calls, int limit_ms) {
  SettleBehind(p, write_calls);
  if (p.output.empty()) return;
  if (!p.Dead() && !p.lost) {
    if (WriteToLine(p.line, p.output.data(), p.output.size(), limit_ms, write_calls)) p.Lose();
  }
  p.output.clear();
}

// A full buffer: handed to the writer thread, the door goes on at once.
void WriteOutBehind(FossilDriver::Port& p, uint64_t& write_calls) {
  SettleBehind(p, write_calls);
  if (p.Dead() || p.lost) {
    p.output.clear();
    return;
  }
  p.behind_used = true;
  p.behind.Hand(p.line, p.output, -1);
  p.output.reserve(kOutputBufferSize);  // what comes back may be a buffer never used
  p.NoteRoom();
}

// Reads what the caller sends for up to ms, until done() says enough.
template <typename Done>
void AwaitCaller(FossilDriver::Port& p, uint64_t& write_calls, int ms, Done done) {
  const int64_t end = MonotonicNs() + static_cast<int64_t>(ms) * 1000000;
  WriteOut(p, write_calls, 1000);
  while (!done() && p.Carrier()) {
    const int64_t left_ms = (end - MonotonicNs()) / 1000000;
    if (left_ms <= 0) break;
    WaitForLineInput(p.line, static_cast<int>(std::min<int64_t>(left_ms, 50)));
    PumpPort(p);
    WriteOut(p, write_calls, 1000);  // telnet answers
  }
}

// FOSSIL_TERMINAL=auto: asks the caller's terminal what it is (see
// terminal_probe.h) before the door writes anything.
void ProbeTerminal(FossilDriver::Port& p, uint64_t& write_calls) {
  p.output += p.caller.BeginProbe();
  const auto& reports = p.caller.ProbeReports();
  AwaitCaller(p, write_calls, kProbeAnswerMs, [&] { return reports.size() >= 2; });
  const ProbeVerdict verdict = DecideTerminal(reports);
  if (reports.size() >= 2) {
    p.output += SizeQuestion();
    AwaitCaller(p, write_calls, kProbeSizeMs, [&] { return reports.size() >= 3; });
    if (reports.size() >= 3) p.caller.NoteProbedSize(reports[2]);
  }
  p.output += ProbeCleanup(reports);
  WriteOut(p, write_calls, 1000);
  p.caller.EndProbe(verdict.kind, p.input);
  LogMessage("FOSSIL " + PortName(p.number) + ": the caller's terminal is taken for " +
             (verdict.kind == TerminalKind::kUtf8 ? "UTF-8" : "a BBS terminal (code page 437)") + ": " +
             verdict.why + "\n");
  NoteNarrowTerminal(p);
}

// For service 81h: on a telnet line the client's window size is given a
// moment to arrive while the client may still send it.
CursorReport CallersSize(FossilDriver::Port& p, uint64_t& write_calls) {
  const TelnetCodec& codec = p.caller.Telnet();
  if (p.line.telnet) {
    AwaitCaller(p, write_calls, kWindowSizeWaitMs, [&] {
      return codec.WindowRows() != 0 || !codec.RemoteOn(TelnetCodec::kOptNaws);
    });
  }
  return p.caller.KnownSize();
}

}  // namespace

[[gnu::noinline]] void FossilDriver::Refresh(Port& p) {
  const int64_t now = MonotonicNs();
  if (!p.output.empty() && now - p.output_since_ns >= kOutputAgeNs) WriteOut(p, write_calls_, -1);
  if (p.input.empty() && now - p.last_pump_ns >= kPumpIntervalNs) PumpPort(p);
}

void FossilDriver::Status(Port& p, Registers& r) {
  uint8_t ah = 0x60;  // transmitter ready and empty: the buffer takes bytes
  uint8_t al = 0x08;
  if (p.ClockDue() && (!p.output.empty() || p.input.empty())) Refresh(p);
  if (!p.input.empty()) ah |= 0x01;
  if (p.Carrier()) al |= 0x80;
  r.SetAH(ah);
  r.SetAL(al);
}

void FossilDriver::Send(Port& p, Registers& r) {
  if (!p.Carrier()) {
    r.SetAH(0x80);
    return;
  }
  p.NoteSent();
  if (p.output.empty()) p.output_since_ns = MonotonicNs();
  p.caller.Send(r.AL(), p.output);
  if (p.output.size() >= kOutputBufferSize) WriteOutBehind(p, write_calls_);
  p.NoteRoom();
  r.SetAH(0x60);
}

FastLine* FossilDriver::FastPort() {
  if (!last_port_ || !last_port_->fast) return nullptr;
  last_port_->NoteInput();
  return last_port_;
}

void FossilDriver::Service(Registers& r) {
  // The machine has already tried the fast answer where the port allows it;
  // what comes here is answered in full.
  Port* const last = last_port_;
  if (last && last->number == r.dx && last->opened && !last->Dead()) {
    if (r.AH() == 0x03) {
      Status(*last, r);
      return;
    }
    if (r.AH() == 0x01) {
      Send(*last, r);
      return;
    }
  }
  OtherService(r);
}

[[gnu::noinline]] void FossilDriver::OtherService(Registers& r) {
  // Every call of a run names the same port.
  Port* p = last_port_ && last_port_->number == r.dx ? last_port_ : PortFor(r.dx, r.AH() == 0x04 || r.AH() == 0x80);
  const bool live = p && p->opened && !p->Dead();
  switch (r.AH()) {
    case 0x04: {
      if (!p) {
        // Port 255 is what "COM0" (a local login) gives in a drop file; with
        // a speed beside it the door counts the call as remote. Say why the
        // line is dead instead of ending in silence.
        static bool said = false;
        if (!said) NoteDeadLine(r.dx == 255 ? "no COM0 to open for a call at a speed" : "no COM" + std::to_string(r.dx + 1));
        if (!said && r.dx == 255) {
          LogMessage(
              "FOSSIL: the port is COM0 (a drop file's COM0:, or the switch /0), which stands for a local login, "
              "but a speed was given, so the call counts as remote and there is no COM0 to open: the line is "
              "dead. For a local login have the BBS write the speed 0; for a caller, put a port switch after the "
              "drop-file switch (e.g. /D /1) and set FOSSIL_COM1 to the caller's line\n");
        } else if (!said) {
          LogMessage("FOSSIL: COM" + std::to_string(r.dx + 1) +
                      " is beyond the ports this driver has (COM1 to COM64): the line is dead. Put a port switch "
                      "after the drop-file switch (e.g. /D /1) and set FOSSIL_COM1 to the caller's line\n");
        }
        said = true;
        r.ax = 0;
        break;
      }
      if (!p->opened) {
        OpenPort(*p);
        if (!p->Dead() && p->line.modem_lines) WatchCarrier(p->dcd_watch, p->line);
        if (!p->Dead() && p->line.telnet) {
          if (p->output.empty()) p->output_since_ns = MonotonicNs();
          std::string offer;
          p->caller.StartTelnet(offer);
          p->output += offer;
        }
        if (!p->Dead() && p->caller.Kind() == TerminalKind::kAuto) ProbeTerminal(*p, write_calls_);
        p->Recheck();
      }
      if (p->Dead()) {
        r.ax = 0;  // no driver answers for this port
      } else {
        r.ax = 0x1954;
        r.bx = 0x051B;  // revision 5, highest function 1Bh
      }
      break;
    }
    case 0x03:
      if (live) {
        Status(*p, r);
      } else {
        r.SetAH(0x80);  // time-out: nothing there
        r.SetAL(0);
      }
      break;
    case 0x01:
      if (live) {
        Send(*p, r);
      } else {
        r.SetAH(0x80);
      }
      break;
    case 0x02: {
      // Waits for a byte as the driver does, but not past the end of the call.
      if (!live) {
        r.ax = 0x8000;
        break;
      }
      if (p->input.empty()) {
        WriteOut(*p, write_calls_, -1);
        PumpPort(*p);
      }
      while (p->input.empty() && p->Carrier()) {
        WaitForLineInput(p->line, 100);
        PumpPort(*p);
      }
      if (p->input.empty()) {
        r.ax = 0x8000;
        break;
      }
      r.SetAL(p->input.front());
      r.SetAH(0);
      p->input.pop_front();
      break;
    }
    case 0x80:
      // Names the line a drop file handed over; only before the port opens.
      if (p && !p->opened) {
        p->handed_type = r.AL();
        const uint32_t handle = (static_cast<uint32_t>(r.bx) << 16) | r.cx;
        p->handed_handle = handle == 0xFFFFFFFFu ? -1 : static_cast<int64_t>(handle);
      }
      break;
    case 0x05:
      // Release: the line stays open for the rest of the run; what is sent
      // goes out now.
      if (live) WriteOut(*p, write_calls_, -1);
      break;
    case 0x08:
      if (live) {
        WriteOut(*p, write_calls_, -1);
        if (p->line.kind == SerialLine::Kind::kTty && p->Carrier() && p->line.modem_lines) DrainLine(p->line);
      }
      break;
    case 0x0A:
      if (live) {
        PumpPort(*p);
        p->input.clear();
      }
      break;
    case 0x81: {
      // The caller's terminal size, where the line has told it: CX columns,
      // DX rows, both 0 when unknown.
      const CursorReport size = live ? CallersSize(*p, write_calls_) : CursorReport{0, 0};
      r.cx = static_cast<uint16_t>(size.col);
      r.dx = static_cast<uint16_t>(size.row);
      r.ax = 0;
      break;
    }
    default:
      break;
  }
}

void FossilDriver::Flush() {
  for (auto& p : ports_) WriteOut(*p, write_calls_, -1);
}

void FossilDriver::AddInputWaits(std::vector<LineWaitable>& waits) const {
  for (const auto& p : ports_) {
    if (p->lost || p->Dead()) continue;
    AddLineWaits(p->line, p->dcd_watch, waits);
  }
}

bool FossilDriver::InputBuffered() const {
  for (const auto& p : ports_) {
    if (!p->input.empty()) return true;
  }
  return false;
}

void FossilDriver::Pump() {
  for (auto& p : ports_) {
    if (!p->Dead()) PumpPort(*p);
  }
}

bool FossilDriver::TakeCarrierLoss() {
  bool gone = false;
  for (auto& p : ports_) {
    const bool carrier = p->Carrier();
    gone |= p->carrier_seen && !carrier;
    p->carrier_seen = carrier;
  }
  return gone;
}

void FossilDriver::NoteLinesQuiet() {
  const int64_t now = MonotonicNs();
  for (auto& p : ports_) {
    if (p->Dead() || p->lost) continue;
    if (p->line.modem_lines && now - p->last_dcd_ns >= kDcdIntervalNs) {
      PumpPort(*p);
    } else {
      p->last_pump_ns = now;
    }
  }
}

uint64_t FossilDriver::WriteCalls() const { return write_calls_; }

void FossilDriver::RestoreLinesNow() {
  for (auto& p : ports_) RestoreSerialLineModes(p->line);
}

void FossilDriver::Shutdown() {
  for (auto& p : ports_) {
    if (p->Dead()) continue;
    WriteOut(*p, write_calls_, kShutdownDrainMs);
    EndLine(p->line, p->Carrier(), p->lost);
    p->line.kind = SerialLine::Kind::kDead;
    p->Recheck();
  }
}

}  // namespace quipstack::pc
