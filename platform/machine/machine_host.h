// What the real PC asks of the operating system it runs on, beyond its
// rooms' devices: each machine answers in its own folder (posix/, windows/),
// beside its half of RealPC (the idle wait and the wait for a key).
#pragma once

#include <cstddef>
#include <cstdint>

namespace quipstack::pc {

// A crash, or an interrupt from outside, still leaves the sysop's terminal
// and the caller's line as they were (restore_lines puts the line back);
// then it does what it would have.
void InstallCrashHandlers(void (*restore_lines)());

// Where the sysop's log may go.
struct LogPlace {
  bool stderr_free = true;          // standard error is neither the caller's line nor the sysop's terminal
  bool stderr_is_terminal = false;  // standard error is the terminal the screen is drawn on
};
LogPlace WhereTheLogGoes(bool line_on_stdout, bool terminal_active);

// The DOS 3 country block (34 bytes), from the conventions the machine's
// settings give for dates, times and numbers, else the United States'.
void FillCountryBlock(uint8_t* block);

// Gives the heap's free pages back while the door waits.
void GiveBackFreeMemory();

// The process's own standard output, for what a sysop runs by hand.
void WriteProcessStdout(const char* text, size_t size);

}  // namespace quipstack::pc
