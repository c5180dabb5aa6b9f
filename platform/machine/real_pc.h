// The real machine.
//
// This room holds the PC the door runs on when it is not under test: the
// machine itself (this file) and the fast layer that answers the calls of
// every byte (fast_calls.h). It owns the devices of the other rooms (the
// FOSSIL driver of line/, the video memory, the sysop's terminal and the
// monitor of sysop/) and dispatches the door's interrupts to them; only the
// seam (pc.h) is above it. Below it, each room includes only rooms below
// itself: line/, then sysop/, then terminal/, files/ and clock/.
//
// The PC the door runs on: a Linux (or other POSIX) process, or a Windows
// one, chosen when the door is built; what differs is in posix/ and
// windows/ (machine_host.h). The video buffer is drawn on the
// sysop's terminal when there is one, keys come from it, the serial ports are
// a virtual FOSSIL driver, and the clock is local time.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "platform/machine/fast_calls.h"
#include "platform/sysop/video_buffer.h"
#include "platform/pc.h"

namespace quipstack::pc {

class MonitorServer;
class FossilDriver;
class SysopTerminal;

class RealPC final : public Machine {
 public:
  RealPC();
  ~RealPC() override;

  // What the hooks of the fast layer (fast_calls.h) do not answer: the
  // devices.
  void Intr(uint8_t vector, Registers& r) override { Service(vector, r); }
  // Hooks INT 10h and 14h, whose calls of every byte the fast layer answers.
  void Attached() override;
  // The program's arguments in UTF-8 (files/program_arguments.h).
  std::vector<std::string> CommandLine(int argc, const char* const* argv) override;
  // The local console's text goes into the sysop's log too.
  void ConsoleTextWritten(std::string_view text) override;
  uint16_t PeekBiosWord(uint16_t offset) override;
  void DisableInterrupts() override;
  void EnableInterrupts() override;
  [[noreturn]] void Terminate(int exit_code) override;

  VideoBuffer& Video() { return video_; }
  FossilDriver& Fossil() { return *fossil_; }
  // Whether the video buffer is drawn on a terminal and keys come from it.
  bool HasSysopTerminal() const;
  // Whether a sysop's console (qsmon) is attached and shows the screen.
  bool ConsoleAttached() const;
  // A line of the PC's own on the sysop's screen; false when headless.
  bool ShowNotice(const char* text);
  // Reads the sysop's waiting keys: whether Esc or Ctrl-C was among them.
  bool EscapePressed();
  // Puts the caller's line back at once with plain system calls, as a
  // fatal signal needs (the sysop's terminal: RestoreSysopTerminalFromSignal).
  void RestoreLinesFromSignal();

 private:
  // The hooks of INT 14h and 10h: for the calls of every byte, the fast
  // layer's answer, else the devices'; every other function straight to
  // the devices.
  template <uint8_t kVector>
  static void PassOn(Registers& r);
  static void StatusFunction(Registers& r);
  static void SendFunction(Registers& r);
  static void WriteFunction(Registers& r);
  static void CursorFunction(Registers& r);
  static const FunctionTable kLineFunctions;
  static const FunctionTable kVideoFunctions;
  // Hooks the fast tables of the vectors whose records are registered and
  // unhooks the others; only while this machine is in force.
  void HookFastCalls();
  template <uint8_t kVector>
  static constexpr FunctionTable Functions(uint8_t first_ah, VectorHandler first, uint8_t second_ah,
                                           VectorHandler second);
  // A call the fast layer left: answered by the device behind the vector
  // (service_vectors.h), then the fast layer is brought up to date.
  void Service(uint8_t vector, Registers& r);
  template <class Devices>
  friend void DispatchService(Devices& devices, uint8_t vector, Registers& r);
  void Video(Registers& r);
  void Line(Registers& r);
  void Multitasker(Registers&) {}  // DESQview is absent: giving up the slice and the window number do nothing
  void Dos(Registers& r);
  // The call's records for the log and the consoles (call_records.h).
  void CallRecord(const Registers& r);
  void Keyboard(Registers& r);
  // The screen on the terminal and the consoles; keys from both.
  void ShowScreen(bool force);
  // Whether a terminal or a console shows the screen at all.
  bool Watched() const;
  // A key came or a byte was sent: the door is not waiting.
  void NoteBusy();
  // Registers the port and the screen with the fast layer, or withdraws
  // them, after anything that may have changed which port the door uses,
  // whether it may be answered fast, or whether anyone watches the screen.
  void RegisterFastCalls();
  std::optional<uint16_t> PeekKey() const;
  std::optional<uint16_t> ReadKey();
  void WriteStandardOutput(Registers& r);
  uint32_t TicksNow() const;
  // The tick clock runs on from the local time at start-up, the way the
  // BIOS count runs on from the time DOS was given: a clock set back (the
  // end of summer time) does not make the door charge a caller a day.
  uint64_t clock_base_micros_ = 0;
  int64_t clock_base_steady_ = 0;
  // Called when the keyboard is polled with nothing waiting: after a few
  // empty polls in a row, flush and sleep until input or a few milliseconds.
  void IdlePoll();
  // The idle sleep itself, on the machine's own waits (posix/, windows/):
  // until the sysop's keys, a console, the caller's line or a hang-up wakes
  // it, or ms have passed.
  struct IdleWake {
    bool keys = false;           // the sysop's terminal has keys
    bool keyboard_gone = false;  // the sysop's terminal has gone away
    bool consoles = false;       // a console has something
    bool line = false;           // a caller's line has input (or news)
    bool waited = false;         // the wait itself worked
  };
  IdleWake WaitIdle(int ms);
  // Waits at most ms for the sysop's keys (INT 16h 00h with none waiting).
  void WaitForSysopKey(int ms);
  int IdleSleepMs() const;

  VideoBuffer video_;
  std::unique_ptr<FossilDriver> fossil_;
  std::unique_ptr<SysopTerminal> terminal_;
  std::unique_ptr<MonitorServer> consoles_;
  bool interrupts_disabled_ = false;
  uint32_t frozen_ticks_ = 0;
  bool line_on_stdout_ = false;  // a caller's line is standard output (read once)
  int empty_polls_ = 0;
  int64_t last_trim_ns_ = 0;  // when the heap's free pages last went back
  static constexpr int64_t kTrimIntervalNs = 1000000000;
  std::vector<intptr_t> waits_;  // kept to spare an allocation per sleep

  // A headless screen's rows at most: a caller's 60 and the status bar.
  static constexpr int kHeadlessScreenRowsMost = 61;
  static constexpr int kEmptyPollsBeforeSleep = 3;
  // The idle sleep ends just after the next whole second of the tick clock,
  // or at once when keys or the caller's bytes come; this only bounds it
  // should the clock's arithmetic ever go wrong.
  static constexpr int kLongestIdleSleepMs = 1100;
  // Microseconds since local midnight on the tick clock.
  uint64_t MicrosOfDay() const;
};

}  // namespace quipstack::pc
