// The parts of the PC that both machines share: the machine in force, the
// end-of-program chain, the command line and the program's standard output.
// The case-insensitive file lookup is the files room's (files/posix/,
// files/windows/).
#include "platform/pc.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <utility>
#include <vector>

namespace quipstack::pc {

namespace detail {

Machine* g_machine = nullptr;

void ToMachine(uint8_t vector, Registers& r) { TheMachine().Intr(vector, r); }

namespace {

// What an unhooked vector leads to: each of its functions to the machine's
// Intr, with the vector the handler stands for.
template <uint8_t kVector>
void ToMachineAt(Registers& r) {
  ToMachine(kVector, r);
}

constexpr size_t kSlots = kTableVectors.size();

template <size_t... kSlot>
constexpr std::array<VectorHandler, kSlots> EveryVectorsPassOn(std::index_sequence<kSlot...>) {
  return {ToMachineAt<kTableVectors[kSlot]>...};
}

constexpr std::array<VectorHandler, kSlots> kToTheMachine = EveryVectorsPassOn(std::make_index_sequence<kSlots>());

constexpr FunctionTable EveryFunctionToTheMachine(size_t slot) {
  FunctionTable functions{};
  for (VectorHandler& handler : functions) handler = kToTheMachine[slot];
  return functions;
}

constexpr std::array<FunctionTable, kSlots> EveryVectorToTheMachine() {
  std::array<FunctionTable, kSlots> vectors{};
  for (size_t i = 0; i < vectors.size(); ++i) vectors[i] = EveryFunctionToTheMachine(i);
  return vectors;
}

// The table each vector has now (nullptr: the machine's Intr): the machine
// hooks again after each call its devices answer, which copies nothing
// when nothing changed.
std::array<const FunctionTable*, kSlots> g_hooked{};

}  // namespace

// Constant-initialised: a call before any machine reaches NoMachine.
constinit std::array<FunctionTable, kTableVectors.size()> g_vectors = EveryVectorToTheMachine();

void NoMachine() { std::abort(); }

}  // namespace detail

// A door's call, out of line: the door's headers show no vector table.
void Intr(uint8_t vector, Registers& r) { fast::Intr(vector, r); }

namespace {

ExitHandler g_exit_proc = nullptr;
std::vector<std::string> g_args;
uint8_t g_console_attr = 7;

}  // namespace

void SetMachine(Machine* machine) {
  detail::g_machine = machine;
  for (const uint8_t vector : kTableVectors) HookVector(vector, nullptr);
  if (machine) machine->Attached();
}

void HookVector(uint8_t vector, const FunctionTable* functions) {
  const int slot = TableSlot(vector);
  if (slot < 0) return;
  const size_t index = static_cast<size_t>(slot);
  if (detail::g_hooked[index] == functions) return;
  detail::g_hooked[index] = functions;
  detail::g_vectors[index] = functions ? *functions : detail::EveryFunctionToTheMachine(index);
}

ExitHandler ExitProc() { return g_exit_proc; }
void SetExitProc(ExitHandler handler) { g_exit_proc = handler; }

void Halt(int exit_code) {
  // A handler may hand on to the one it replaced by putting it back.
  while (ExitHandler handler = g_exit_proc) {
    g_exit_proc = nullptr;
    handler();
  }
  TheMachine().Terminate(exit_code);
  std::abort();  // Terminate does not come back
}

void RunError(int code) {
  ConsoleWriteLine("Runtime error " + std::to_string(code));
  Halt(code);
}

int DosErrorFromErrno(int err, int fallback) {
  switch (err) {
    case ENOENT:
      return kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
      return kPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
      return kAccessDenied;
    default:
      return fallback;
  }
}

void SetCommandLine(int argc, const char* const* argv) {
  if (detail::g_machine) {
    g_args = detail::g_machine->CommandLine(argc, argv);
  } else {
    g_args.assign(argv, argv + argc);
  }
}

int ParamCount() { return g_args.empty() ? 0 : static_cast<int>(g_args.size()) - 1; }

std::string ParamStr(int i) {
  if (i < 0 || i >= static_cast<int>(g_args.size())) return {};
  return g_args[static_cast<size_t>(i)];
}

uint8_t ConsoleTextAttr() { return g_console_attr; }
void SetConsoleTextAttr(uint8_t attr) { g_console_attr = attr; }

void ConsoleWrite(std::string_view text) {
  TheMachine().ConsoleTextWritten(text);  // the screen scrolls; the sysop's log keeps it
  // Teletype through the BIOS in the console's colour: the cursor moves on,
  // wraps at the right edge and the whole screen scrolls at the bottom.
  Registers r;
  r.SetAH(0x03);
  fast::Intr(0x10, r);
  int row = r.DH();
  int col = r.DL();
  const int columns = PeekBiosWord(kBiosScreenColumns);
  int last_row = 24;
  {
    Registers f;
    f.ax = 0x1130;
    f.SetDL(24);
    fast::Intr(0x10, f);
    last_row = f.DL();
  }
  auto line_feed = [&] {
    if (row >= last_row) {
      Registers s;
      s.SetAH(0x06);
      s.SetAL(1);
      s.SetBH(g_console_attr);
      s.SetDH(static_cast<uint8_t>(last_row));
      s.SetDL(static_cast<uint8_t>(columns - 1));
      fast::Intr(0x10, s);
    } else {
      ++row;
    }
  };
  for (unsigned char ch : text) {
    if (ch == 13) {
      col = 0;
    } else if (ch == 10) {
      line_feed();
    } else if (ch == 8) {
      if (col > 0) --col;
    } else if (ch == 7) {
      Registers b;
      b.ax = 0x0E07;
      fast::Intr(0x10, b);
    } else {
      Registers w;
      w.SetAH(0x09);
      w.SetAL(ch);
      w.SetBL(g_console_attr);
      w.cx = 1;
      fast::Intr(0x10, w);
      if (++col >= columns) {
        col = 0;
        line_feed();
      }
    }
    Registers c;
    c.SetAH(0x02);
    c.SetDH(static_cast<uint8_t>(row));
    c.SetDL(static_cast<uint8_t>(col));
    fast::Intr(0x10, c);
  }
}

void StandardOutputWrite(std::string_view text) {
  Registers r;
  r.SetAH(0x40);
  r.bx = 1;
  r.cx = static_cast<uint16_t>(std::min<size_t>(text.size(), 0xFFFF));
  r.buffer = const_cast<char*>(text.data());
  fast::Intr(0x21, r);
}

void ConsoleWriteLine(std::string_view text) {
  ConsoleWrite(text);
  ConsoleWrite("\r\n");
}

}  // namespace quipstack::pc
