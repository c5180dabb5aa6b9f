// What the driver asks of a line, answered by each machine its own way
// (posix/line_device.cpp with read(2), poll(2) and termios; windows/ with
// overlapped ReadFile and WriteFile and WaitForMultipleObjects). The
// driver's rules (buffers, status, the caller's terminal, the carrier) stay
// in fossil_driver.cpp, the same on both.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/line/serial_line.h"

namespace quipstack::pc {

class CarrierWatch;

// What a read that does not wait found.
enum class LineInput {
  kBytes,    // got bytes
  kNothing,  // nothing waiting
  kEnded,    // end of file: the other side closed (a pipe, a socket, a hung-up tty)
  kBroken,   // a read error: gone, unless the line is a modem's (DCD decides)
  kGone,     // the device itself is no longer there (a USB adapter pulled out)
};
LineInput ReadFromLine(SerialLine& line, uint8_t* buffer, size_t size, size_t& got);

// A modem line's DCD: read into line.dcd (true), or not to be had (false);
// gone when the device itself has gone.
bool ReadModemLines(SerialLine& line, bool& gone);

// Waits at most ms for input on the line (or a hang-up); returns early.
void WaitForLineInput(const SerialLine& line, int ms);

// Waits until a modem line has sent what it was given.
void DrainLine(SerialLine& line);

// The line at program end, after its last output: its modes put back, a
// line of the driver's own closed (a socket gently, once the caller has the
// last screen), an inherited socket left open once its data is acknowledged.
void EndLine(SerialLine& line, bool carrier, bool lost);

// Starts watching a modem line's DCD so that a change wakes the door.
void WatchCarrier(CarrierWatch& watch, const SerialLine& line);
// Adds what brings the line's input (and the watch's wake-ups) to a wait.
void AddLineWaits(const SerialLine& line, const CarrierWatch& watch, std::vector<LineWaitable>& waits);

// The log must know which of the process's standard files is the caller's
// line (so nothing of the log goes onto it): told before a setting's line is
// opened (which may wait and say so), once it is open, and for a drop
// file's handle.
void NoteSettingForLog(const std::string& setting);
void NoteOpenedLineForLog(const SerialLine& line);
void NoteHandedLineForLog(int64_t handle);

// The line of a port with no setting of its own: the machine's serial
// device of that number (0 = COM1).
std::string DefaultPortSetting(int number);

// Whether a configured port's setting is the process's standard output.
bool SettingsUseStdout();

}  // namespace quipstack::pc
