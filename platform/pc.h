// The seam between the door library and the machine it runs on.
//
// The library talks to "the PC" the way a DOS program talks to DOS, the BIOS
// and a FOSSIL driver: it loads a register block and raises a software
// interrupt, and it peeks at two words of the BIOS data area. Behind the seam
// sits either the real PC (a Linux process with a terminal and serial lines)
// or the scripted PC that the tests drive.
//
// The top of platform/ holds the seam alone: this file (the register block,
// the machine and Intr, with the program's end, command line and standard
// output around them), the vector table Intr goes through in the library's
// own build (vector_table.h, which a door never sees), the records the door hands the PC
// (call_records.h), the codes both sides share (pc_codes.h), and the
// machines that tests and tools run on (scripted_pc.h, headless_pc.h). How a
// machine answers a call stays behind the vector table: the real PC and its
// rooms are below (machine/, line/, terminal/, sysop/, files/), and nothing
// of their state crosses here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/global_pc_name.h"
#include "platform/replaced_names.h"

namespace quipstack::pc {

/// The 8086 register block of one service call. The 8-bit halves are reached
/// through the accessors so that code reads like the service tables:
/// r.SetAH(0x09); r.SetAL(ch); r.bx = attr; r.cx = 1; Intr(0x10, r);
/// Aligned to its size: a block the library reuses for every call never
/// straddles a cache line (or a page), which would make each of the calls of
/// every byte pay for a split store.
struct alignas(32) Registers {
  uint16_t ax = 0;  ///< AX: AH the function, AL its argument or result
  uint16_t bx = 0;  ///< BX
  uint16_t cx = 0;  ///< CX
  uint16_t dx = 0;  ///< DX
  uint16_t bp = 0;  ///< BP
  uint16_t si = 0;  ///< SI
  uint16_t di = 0;  ///< DI
  uint16_t ds = 0;  ///< DS
  uint16_t es = 0;  ///< ES
  bool zf = false;  ///< zero flag
  bool cf = false;  ///< carry flag
  /// Stands for the far pointer DS:DX where a service fills a caller's buffer
  /// (the country block of INT 21h AX = 3800h) or reads one (standard error,
  /// the call's records).
  void* buffer = nullptr;

  /// The high byte of a 16-bit register.
  static uint8_t Hi(uint16_t r) { return static_cast<uint8_t>(r >> 8); }
  /// The low byte of a 16-bit register.
  static uint8_t Lo(uint16_t r) { return static_cast<uint8_t>(r & 0xFF); }
  /// Sets the high byte of a 16-bit register, keeping the low one.
  static void SetHi(uint16_t& r, uint8_t v) { r = static_cast<uint16_t>((r & 0x00FF) | (v << 8)); }
  /// Sets the low byte of a 16-bit register, keeping the high one.
  static void SetLo(uint16_t& r, uint8_t v) { r = static_cast<uint16_t>((r & 0xFF00) | v); }

  uint8_t AH() const { return Hi(ax); }  ///< the high byte of AX
  uint8_t AL() const { return Lo(ax); }  ///< the low byte of AX
  uint8_t BH() const { return Hi(bx); }  ///< the high byte of BX
  uint8_t BL() const { return Lo(bx); }  ///< the low byte of BX
  uint8_t CH() const { return Hi(cx); }  ///< the high byte of CX
  uint8_t CL() const { return Lo(cx); }  ///< the low byte of CX
  uint8_t DH() const { return Hi(dx); }  ///< the high byte of DX
  uint8_t DL() const { return Lo(dx); }  ///< the low byte of DX
  void SetAH(uint8_t v) { SetHi(ax, v); }  ///< sets the high byte of AX
  void SetAL(uint8_t v) { SetLo(ax, v); }  ///< sets the low byte of AX
  void SetBH(uint8_t v) { SetHi(bx, v); }  ///< sets the high byte of BX
  void SetBL(uint8_t v) { SetLo(bx, v); }  ///< sets the low byte of BX
  void SetCH(uint8_t v) { SetHi(cx, v); }  ///< sets the high byte of CX
  void SetCL(uint8_t v) { SetLo(cx, v); }  ///< sets the low byte of CX
  void SetDH(uint8_t v) { SetHi(dx, v); }  ///< sets the high byte of DX
  void SetDL(uint8_t v) { SetLo(dx, v); }  ///< sets the low byte of DX
};
static_assert(sizeof(Registers) == 32);

/// Offsets in the BIOS data area (segment 0040h) that the library reads:
/// the screen's columns,
inline constexpr uint16_t kBiosScreenColumns = 0x004A;
inline constexpr uint16_t kBiosTicksLow = 0x006C;   ///< the tick count's low word,
inline constexpr uint16_t kBiosTicksHigh = 0x006E;  ///< and its high word
/// The BIOS sets the tick count back to 0 when it reaches this, at midnight.
inline constexpr uint32_t kTicksPerDay = 1573040;
/// The BIOS's break flag: bit 7 of the byte at 0040:0071 (the low byte of
/// the word read there). The machine sets it when the BBS ends the call from
/// outside (a hang-up, a request to end, the console closed), so that a loop
/// over a file's bytes for the caller stops early.
inline constexpr uint16_t kBiosBreakFlag = 0x0071;
inline constexpr uint16_t kBreakFlagBit = 0x80;  ///< the break flag's bit in that word

/// A machine under the seam: the real PC, the scripted PC of a door's tests,
/// or one of a door's own. The library reaches it only through Intr and
/// PeekBiosWord.
class Machine {
 public:
  virtual ~Machine() = default;

  /// A software interrupt: 10h video, 14h FOSSIL, 15h DESQview, 16h keyboard,
  /// 21h DOS. Services the PC does not know leave the registers as they are.
  virtual void Intr(uint8_t vector, Registers& r) = 0;

  /// One 16-bit word of the BIOS data area, segment 0040h.
  virtual uint16_t PeekBiosWord(uint16_t offset) = 0;

  /// CLI around reads that must see a consistent tick count.
  virtual void DisableInterrupts() {}
  /// STI after them.
  virtual void EnableInterrupts() {}

  /// Called by SetMachine once the machine is in force and every vector
  /// leads to Intr: the real PC hooks the vectors it answers fastest here.
  virtual void Attached() {}

  /// The program's arguments as SetCommandLine keeps them: argv as given,
  /// unless the machine reads them its own way (Windows' UTF-16 command
  /// line, in UTF-8).
  virtual std::vector<std::string> CommandLine(int argc, const char* const* argv) {
    return std::vector<std::string>(argv, argv + argc);
  }

  /// Text the program writes to the local console (ConsoleWrite), before it
  /// goes on the screen: the screen scrolls, a machine may keep it in the
  /// sysop's log.
  virtual void ConsoleTextWritten(std::string_view) {}

  /// The last step of Halt, after the end-of-program chain has run: put the
  /// sysop's terminal back, push out what the serial driver holds, and end
  /// the process with the exit code. The scripted PC throws pc::Halted.
  [[noreturn]] virtual void Terminate(int exit_code) = 0;
};

/// Thrown by the scripted PC's Terminate so a test can watch a program end.
struct Halted {
  int exit_code;  ///< the code the program ended with
};

/// Puts the machine in force (nullptr: none) and points every vector at it.
void SetMachine(Machine* machine);

/// The vectors the library raises, which a door may raise through Intr too.
inline constexpr uint8_t kVideoVector = 0x10;        ///< the BIOS's video services
inline constexpr uint8_t kLineVector = 0x14;         ///< the FOSSIL driver
inline constexpr uint8_t kMultitaskerVector = 0x15;  ///< DESQview's calls
inline constexpr uint8_t kKeyboardVector = 0x16;     ///< the BIOS's keyboard
inline constexpr uint8_t kDosVector = 0x21;          ///< DOS

/// @cond LIBRARY_INSIDE
namespace detail {
/// Set by SetMachine; read on every service call, so reached without a call.
extern Machine* g_machine;
[[noreturn]] void NoMachine();
}  // namespace detail
/// @endcond

/// The machine in force; the program starts one before anything else.
inline Machine& TheMachine() {
  if (!detail::g_machine) detail::NoMachine();
  return *detail::g_machine;
}

#if defined(QUIPSTACK_BUILDING_LIBRARY)  // the library's own build: the call inline
}  // namespace quipstack::pc
#include "platform/vector_table.h"  // the library's own build
namespace quipstack::pc {
#else  // the library's own build
/// Raises a software interrupt with the registers, as INT n did: the machine
/// in force answers in them (10h video, 14h FOSSIL, 15h DESQview, 16h
/// keyboard, 21h DOS; a service it does not know leaves them as they are).
void Intr(uint8_t vector, Registers& r);
#endif  // the library's own build
/// One word of the BIOS data area, segment 0040h, from the machine in force.
inline uint16_t PeekBiosWord(uint16_t offset) { return TheMachine().PeekBiosWord(offset); }
/// Whether the break flag is set: the call is being ended from outside.
inline bool BreakFlagSet() { return (PeekBiosWord(kBiosBreakFlag) & kBreakFlagBit) != 0; }

// ---- Program end -----------------------------------------------------------

/// The end-of-program chain. The handler in force runs at program end; a
/// handler that replaced another puts the old one back before it returns, and
/// the chain runs the handler in force again until there is none.
using ExitHandler = void (*)();
/// The handler in force; nullptr when there is none.
ExitHandler ExitProc();
/// Puts a handler in force; keep the one before (ExitProc) to put it back.
void SetExitProc(ExitHandler handler);

/// Runs the end-of-program chain and ends the program with the exit code.
[[noreturn]] void Halt(int exit_code);
/// Writes "Runtime error <code>" on the local screen, then Halt(code).
[[noreturn]] void RunError(int code);

/// DOS error numbers for failed file operations of the application: the
/// file is not there,
inline constexpr int kFileNotFound = 2;
inline constexpr int kPathNotFound = 3;      ///< a directory of the path is not there
inline constexpr int kAccessDenied = 5;      ///< the file may not be opened or changed
inline constexpr int kDiskReadError = 100;   ///< reading failed
inline constexpr int kDiskWriteError = 101;  ///< writing failed
inline constexpr int kFileNotOpen = 103;     ///< the file was not open
/// Maps the errno of a failed open to the DOS number (2, 3 or 5); any other
/// errno gives the fallback.
int DosErrorFromErrno(int err, int fallback);

// ---- Command line ----------------------------------------------------------

/// Hands the PC the program's command line (main's argc and argv); a door's
/// tests give the one they want.
void SetCommandLine(int argc, const char* const* argv);
/// The number of arguments after the program's name.
int ParamCount();
/// Argument i, counted from 1; ParamStr(0) is the program's own path.
std::string ParamStr(int i);

// ---- The program's standard output -------------------------------------------

/// DOS meant the local console: text goes into the video buffer at the BIOS
/// cursor, teletype style, in the console's own text colour. It never reaches
/// the process's file descriptor 1.
void ConsoleWrite(std::string_view text);
/// ConsoleWrite, then a line end.
void ConsoleWriteLine(std::string_view text);
/// DOS's standard output handle (INT 21h AH = 40h, BX = 1), for what a
/// sysop runs by hand (--version, --help): the real PC writes it to the
/// process's standard output when that is neither the sysop's terminal nor a
/// caller's line, and to the local console otherwise.
void StandardOutputWrite(std::string_view text);
/// The local console's text colour (ConsoleWrite's attribute).
uint8_t ConsoleTextAttr();
/// Sets the local console's text colour.
void SetConsoleTextAttr(uint8_t attr);

// ---- Standard error (INT 21h AH = 40h, BX = 2) -------------------------------

/// DOS's standard error handle: CX bytes at the buffer. The real PC keeps it
/// as the sysop's log of the door, never on the caller's line. The call's
/// start and end reach the log as records instead (call_records.h).
inline constexpr uint8_t kStandardErrorHandle = 2;

/// How a door written for 1.1 began its line of the call's start on
/// standard error. The library now says the call's start itself.
QUIPSTACK_REPLACED("the library says the call's start itself")
inline constexpr std::string_view kCallStartText = "call started: ";
/// How a door written for 1.1 began the text, written to standard error
/// without a line end, that says how its call ended ("call ended: a vote
/// cast"). The library still takes such a text as the call's end; a door now
/// says it with quipstack::SayHowTheCallEnded or ends through
/// quipstack::kit::End.
QUIPSTACK_REPLACED("say how the call ended with quipstack::SayHowTheCallEnded or end with quipstack::kit::End")
inline constexpr std::string_view kCallEndText = "call ended: ";

// ---- Files -----------------------------------------------------------------

/// DOS names are case-insensitive: when the exact name does not exist, the
/// name of an existing file in the same directory that matches it without
/// regard to case; otherwise the name unchanged (for creating).
QUIPSTACK_REPLACED("open a door's own data file through quipstack::kit::DataFile, which finds it whatever the case")
std::string ExistingFileName(std::string_view name);

}  // namespace quipstack::pc
