// A PC for tests: every service call is logged with its registers, and the
// video buffer, the keyboard, the caller's line and the clock are plain data
// that the test sets and reads. Time only moves when the test moves it.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/call_records.h"
#include "platform/pc.h"

namespace quipstack::pc {

/// A PC for a door's tests: every service call is logged with its
/// registers, and the local screen, the keyboard, the caller's line and the
/// clock are plain data that the test sets and reads. Time only moves when
/// the test moves it; Terminate throws Halted. Put it in force with
/// SetMachine.
class ScriptedPC : public Machine {
 public:
  /// @cond LIBRARY_INSIDE
  // The local screen's memory, which `video` names. A door's tests read it
  // through ScreenRow, CharAt and AttrAt; the library's own tests reach the
  // memory itself through platform/scripted_screen.h, which is not installed.
  struct Screen;
  /// @endcond

 private:
  std::unique_ptr<Screen> screen_memory_;

 public:
  /// One service call as logged.
  struct Call {
    uint8_t vector;  ///< the interrupt raised
    Registers in;    ///< the registers it was raised with
    Registers out;   ///< the registers it left
  };
  /// A key pressed on the local keyboard.
  struct Key {
    uint8_t ch;    ///< its character, 0 for an extended key
    uint8_t scan;  ///< its BIOS scan code
  };

  ScriptedPC();
  ~ScriptedPC() override;

  void Intr(uint8_t vector, Registers& r) override;
  uint16_t PeekBiosWord(uint16_t offset) override;
  [[noreturn]] void Terminate(int exit_code) override;

  /// ---- the log --------------------------------------------------------------
  std::vector<Call> calls;
  /// Number of logged calls to a vector, and with AH (or AX) as given.
  size_t CountCalls(uint8_t vector) const;
  size_t CountCallsAH(uint8_t vector, uint8_t ah) const;   ///< with AH as given
  size_t CountCallsAX(uint8_t vector, uint16_t ax) const;  ///< with AX as given
  void ClearLog() { calls.clear(); }                       ///< forgets the calls so far
  /// Peeks of the BIOS data area, in order (offsets).
  std::vector<uint16_t> peeks;

  /// ---- the local screen -------------------------------------------------------
  /// @cond LIBRARY_INSIDE
  Screen& video;
  /// @endcond
  /// The characters of one row of the video buffer, as bytes.
  std::string ScreenRow(int row) const;
  /// Row text with trailing blanks removed.
  std::string ScreenRowTrimmed(int row) const;
  uint8_t CharAt(int row, int col) const;  ///< the character at a row and column of the local screen
  uint8_t AttrAt(int row, int col) const;  ///< its attribute
  /// The columns word at 0040:004Ah; follows the video buffer unless set.
  int bios_columns = -1;

  /// ---- the local keyboard ---------------------------------------------------
  std::deque<Key> keys;  ///< keys pressed locally, not yet read
  /// Presses a local key: its character (0 for an extended key) and scan code.
  void PressKey(uint8_t ch, uint8_t scan) { keys.push_back({ch, scan}); }
  /// Called at every keyboard status poll (INT 16h AH = 01h) before it is
  /// answered: the place where a test lets time pass or types a key.
  std::function<void(ScriptedPC&)> on_key_poll;
  size_t key_polls = 0;  ///< keyboard status polls so far
  /// Teletype bells rung through INT 10h AH = 0Eh.
  int LocalBeeps() const;

  /// ---- the caller's line (FOSSIL on INT 14h) --------------------------------
  bool fossil = true;          ///< the driver answers 1954h on init
  bool carrier = true;         ///< AL bit 7 of the status call
  std::deque<uint8_t> line_in;   ///< bytes the caller has typed, not yet read
  std::string line_out;          ///< bytes transmitted to the caller
  int drains = 0;              ///< AH = 08h calls
  int releases = 0;            ///< AH = 05h calls
  /// The caller's terminal size that AH = 81h answers; 0 and 0 is unknown.
  void SetCallersSize(uint16_t columns, uint16_t rows) {
    callers_columns = columns;
    callers_rows = rows;
  }
  uint16_t callers_columns = 0;  ///< see SetCallersSize
  uint16_t callers_rows = 0;     ///< see SetCallersSize
  /// The caller types these bytes: they wait in line_in.
  void CallerTypes(std::string_view bytes) { line_in.insert(line_in.end(), bytes.begin(), bytes.end()); }

  /// ---- the clock --------------------------------------------------------------
  uint32_t ticks = 0;  ///< BIOS tick count since midnight
  /// The date DOS gives (INT 21h AH = 2Ah).
  struct DosDate {
    uint16_t year;    ///< for example 1995
    uint8_t month;    ///< 1 to 12
    uint8_t day;      ///< 1 to 31
    uint8_t weekday;  ///< 0 = Sunday
  } date{1995, 3, 14, 2};  ///< the date DOS gives
  /// The time DOS gives (INT 21h AH = 2Ch).
  struct DosTime {
    uint8_t hour;        ///< 0 to 23
    uint8_t minute;      ///< 0 to 59
    uint8_t second;      ///< 0 to 59
    uint8_t hundredths;  ///< 0 to 99
  } time{21, 5, 0, 0};   ///< the time DOS gives; SetTimeOfDay keeps the ticks with it
  /// Sets the DOS time and the tick count that belongs to it.
  void SetTimeOfDay(int hour, int minute, int second);
  /// Moves the tick count on by whole seconds (wrapping at midnight) and the
  /// DOS time with it.
  void AdvanceSeconds(double seconds);
  /// Moves the tick count to a time in hundredths of a second since midnight.
  void SetHundredths(int64_t hundredths);

  /// ---- DOS and DESQview -------------------------------------------------------
  std::array<uint8_t, 34> country{};  ///< the block INT 21h AX = 3800h fills
  uint16_t desqview_version = 0;      ///< 0: DESQview absent
  uint8_t desqview_window = 1;        ///< the window DESQview says the door runs in

  /// What the program wrote to DOS's standard error (INT 21h AH = 40h,
  /// BX = 2). Kept out of `calls`: the sysop's log is no service of the
  /// screen, the keyboard or the line.
  std::string standard_error;
  /// What was written to DOS's standard output handle (INT 21h AH = 40h,
  /// BX = 1).
  std::string standard_output;
  /// The call's records (INT 21h AH = E0h, call_records.h), kept out of
  /// `calls` too: what the call's start said (when it was said), how the call
  /// ended as last said, and what the door said it is doing.
  std::optional<CallStart> call_start;
  std::string call_end;                            ///< how the call ended, as last said
  DoorActivity activity = DoorActivity::kWorking;  ///< what the door last said it is doing

  /// Terminate's exit code, once the program has ended.
  int exit_code = -1;

  /// A DOS 3 country block for the United States (date m-d-y, 12-hour clock).
  static std::array<uint8_t, 34> UsCountryBlock();
  /// A DOS 2 country block (date format, currency, separators only).
  static std::array<uint8_t, 34> Dos2CountryBlock(uint8_t date_format);

 private:
  struct Devices;  // the devices, as the dispatch by vector names them
  void Video(Registers& r);
  void Line(Registers& r);
  void Multitasker(Registers& r);
  void Keyboard(Registers& r);
  void Dos(Registers& r);
  void CallRecord(const Registers& r);
};

}  // namespace quipstack::pc
