// Every header of the 1.1 library by the name it had, and every name those
// headers declared for a door, used once: if 2.0 lost one, this file does
// not compile. (What 1.1 showed of the library's insides, the real PC's
// records for the calls of every byte, the scripted PC's video memory and
// the state record's working fields (ServiceRegisters, TopLine, EscSeen and
// the like), was no door's and is left out.)
#include "door/devices/local_console.h"
#include "door/devices/serial_link.h"
#include "door/devices/status_bar.h"
#include "door/door.h"
#include "door/door_main.h"
#include "door/input/chat_log.h"
#include "door/input/key_input.h"
#include "door/input/line_input.h"
#include "door/input/sysop_keys.h"
#include "door/screen/ansi_interpreter.h"
#include "door/screen/screen_model.h"
#include "door/screen/screen_repaint.h"
#include "door/screen/terminal_output.h"
#include "door/setup/bounded_text.h"
#include "door/setup/command_line.h"
#include "door/setup/door_state.h"
#include "door/setup/drop_files.h"
#include "door/setup/text_utils.h"
#include "platform/byte_buffer.h"
#include "platform/files.h"
#include "platform/line_signals.h"
#include "platform/pc.h"
#include "platform/quick_calls.h"
#include "platform/scripted_pc.h"
#include "platform/video_buffer.h"

#include <utility>

// Nothing in the body does any work when run; the compiler makes the checks. A using line fails if
// the name is gone, but says nothing about its parameters. Taking a method's address also fails if
// the method is no longer accessible, or if it gains an overload, since the cast to void cannot
// choose between two. For data members, sizeof over std::declval names the member without needing
// an object or a constructor, and nothing in it is evaluated; it would refuse a bit-field or a
// member of incomplete type.
void UseEveryName();

// The names at the top level and in pc, as 1.1 doors wrote them, then the
// members of the library's records and classes.
void UseEveryName() {
  using ::AdvanceLine;
  using ::AllocScreenModel;
  using ::AnsiColourDigits;
  using ::AnsiDispatch;
  using ::AnsiFeed;
  using ::AttrAt;
  using ::Bell;
  using ::BoundedText;
  using ::CallersTerminalSize;
  using ::CharAt;
  using ::ClearScreen;
  using ::ClearToEol;
  using ::CloseLink;
  using ::CloseLog;
  using ::DayHundredths;
  using ::DetectDesqview;
  using ::DoorState;
  using ::DrawStatusBar;
  using ::EraseAll;
  using ::EraseToEol;
  using ::FindProgramDir;
  using ::FlushLink;
  using ::FlushLogAtExit;
  using ::FreeScreenModel;
  using ::GetKey;
  using ::GotoColumn;
  using ::GotoXY;
  using ::HideStatusBar;
  using ::IdleLimit;
  using ::IdleWarning;
  using ::InitDoor;
  using ::InputLine;
  using ::KeyWaiting;
  using ::LineFeed;
  using ::LinkState;
  using ::LinkStatus;
  using ::LocalAttrAt;
  using ::LocalBeep;
  using ::LocalCharAt;
  using ::LocalClear;
  using ::LocalClearToEol;
  using ::LocalCursorInit;
  using ::LocalLineFeed;
  using ::LocalNewLine;
  using ::LocalPutChar;
  using ::LocalScroll;
  using ::LocalSetCursor;
  using ::LocalWriteText;
  using ::LogByte;
  using ::LogFileHandle;
  using ::LogLine;
  using ::LowCaseChar;
  using ::NewLine;
  using ::NoShell;
  using ::Notice;
  using ::OpenDoor;
  using ::OpenLink;
  using ::OpenLog;
  using ::ParseCommandLine;
  using ::PlaceCursor;
  using ::ProperName;
  using ::PurgeInput;
  using ::PutChar;
  using ::PutPrintable;
  using ::RandomBelow;
  using ::ReadCallinfo;
  using ::ReadChainFile;
  using ::ReadCountryInfo;
  using ::ReadDoor32Sys;
  using ::ReadDoorSys;
  using ::ReadDorinfo;
  using ::ReadDropFileAt;
  using ::ReadKey;
  using ::ReadLongNumber;
  using ::ReadNumber;
  using ::ReceiveByte;
  using ::RedrawLocal;
  using ::RedrawRemote;
  using ::RepeatChar;
  using ::RunDoor;
  using ::ScreenColumns;
  using ::ScreenLine;
  using ::SeedRandom;
  using ::SendByte;
  using ::SendText;
  using ::SetAttrMode;
  using ::SetColour;
  using ::ShellRoutine;
  using ::ShowStatusFlags;
  using ::ShowTimeLeft;
  using ::ShowUsage;
  using ::SpeedCode;
  using ::StatusFill;
  using ::StatusWrite;
  using ::SwitchHelpFor;
  using ::SwitchSeen;
  using ::SysopKey;
  using ::TerminalSize;
  using ::Text;
  using ::TickTime;
  using ::TimeLeftText;
  using ::TimeStamp;
  using ::UnscrambleText;
  using ::UpCaseChar;
  using ::UpperTitle;
  using ::WriteLine;
  using ::WriteStandardError;
  using ::WriteText;
  using ::pc::ConsoleTextAttr;
  using ::pc::ConsoleWrite;
  using ::pc::ConsoleWriteLine;
  using ::pc::DosErrorFromErrno;
  using ::pc::ExclusiveLock;
  using ::pc::ExistingFileName;
  using ::pc::ExitHandler;
  using ::pc::ExitProc;
  using ::pc::Halt;
  using ::pc::Halted;
  using ::pc::Intr;
  using ::pc::IsReadOnlyFile;
  using ::pc::Machine;
  using ::pc::OpenFileSize;
  using ::pc::ParamCount;
  using ::pc::ParamStr;
  using ::pc::PeekBiosWord;
  using ::pc::RealFileName;
  using ::pc::Registers;
  using ::pc::ReplaceFile;
  using ::pc::RunError;
  using ::pc::ScriptedPC;
  using ::pc::SetCommandLine;
  using ::pc::SetConsoleTextAttr;
  using ::pc::SetExitProc;
  using ::pc::SetMachine;
  using ::pc::StandardOutputWrite;
  using ::pc::TheMachine;
  using ::pc::kAccessDenied;
  using ::pc::kBiosScreenColumns;
  using ::pc::kBiosTicksHigh;
  using ::pc::kBiosTicksLow;
  using ::pc::kCallEndText;
  using ::pc::kCallStartText;
  using ::pc::kDiskReadError;
  using ::pc::kDiskWriteError;
  using ::pc::kFileNotFound;
  using ::pc::kFileNotOpen;
  using ::pc::kPathNotFound;
  using ::pc::kStandardErrorHandle;
  using ::pc::kTicksPerDay;
  (void)&::Text::Assign;
  (void)&::Text::Set;
  (void)&::Text::Truncate;
  (void)&::Text::back;
  (void)&::Text::clear;
  (void)&::Text::empty;
  (void)sizeof(std::declval<::Text&>().kMax);
  (void)&::Text::length;
  (void)&::Text::pop_back;
  (void)&::Text::size;
  (void)&::Text::str;
  (void)&::Text::view;
  (void)&::pc::ExclusiveLock::Acquire;
  (void)&::pc::ExclusiveLock::Held;
  (void)&::pc::ExclusiveLock::Release;
  (void)&::pc::Machine::DisableInterrupts;
  (void)&::pc::Machine::EnableInterrupts;
  (void)&::pc::Machine::Intr;
  (void)&::pc::Machine::PeekBiosWord;
  (void)&::pc::Machine::Terminate;
  (void)&::pc::ScriptedPC::AdvanceSeconds;
  (void)&::pc::ScriptedPC::AttrAt;
  (void)sizeof(::pc::ScriptedPC::Call);
  (void)&::pc::ScriptedPC::CallerTypes;
  (void)&::pc::ScriptedPC::CharAt;
  (void)&::pc::ScriptedPC::ClearLog;
  (void)&::pc::ScriptedPC::CountCalls;
  (void)&::pc::ScriptedPC::CountCallsAH;
  (void)&::pc::ScriptedPC::CountCallsAX;
  (void)&::pc::ScriptedPC::Dos2CountryBlock;
  (void)sizeof(::pc::ScriptedPC::DosDate);
  (void)sizeof(::pc::ScriptedPC::DosTime);
  (void)&::pc::ScriptedPC::Intr;
  (void)sizeof(::pc::ScriptedPC::Key);
  (void)&::pc::ScriptedPC::LocalBeeps;
  (void)&::pc::ScriptedPC::PeekBiosWord;
  (void)&::pc::ScriptedPC::PressKey;
  (void)&::pc::ScriptedPC::ScreenRow;
  (void)&::pc::ScriptedPC::ScreenRowTrimmed;
  (void)&::pc::ScriptedPC::SetCallersSize;
  (void)&::pc::ScriptedPC::SetHundredths;
  (void)&::pc::ScriptedPC::SetTimeOfDay;
  (void)&::pc::ScriptedPC::Terminate;
  (void)&::pc::ScriptedPC::UsCountryBlock;
  (void)sizeof(std::declval<::pc::ScriptedPC&>().bios_columns);
  (void)sizeof(std::declval<::pc::ScriptedPC&>().callers_columns);
  (void)sizeof(std::declval<::pc::ScriptedPC&>().callers_rows);
  (void)sizeof(std::declval<::pc::ScriptedPC&>().calls);
  (void)sizeof(std::declval<::pc::ScriptedPC&>().carrier);
  (void)sizeof(std::declval<::pc::ScriptedPC&>().country);
  (void)sizeof(std::declval<::pc::ScriptedPC&>().desqview_version);
  (void)sizeof(std::declval<::pc::ScriptedPC&>().desqview_window);
  (void)sizeof(std::declval<::pc::ScriptedPC&>().drains);
  (void)sizeof(std::declval<::pc::ScriptedPC&>().exit_code);
  (void)sizeof(std::declval<::pc::ScriptedPC&>().fossil);
  (void)sizeof(std::declval<::pc::ScriptedPC&>().key_polls);
  (void)sizeof(std::declval<::pc::ScriptedPC&>().keys);
  (void)sizeof(std::declval<::pc::ScriptedPC&>().line_in);
  (void)sizeof(std::declval<::pc::ScriptedPC&>().line_out);
  (void)sizeof(std::declval<::pc::ScriptedPC&>().on_key_poll);
  (void)sizeof(std::declval<::pc::ScriptedPC&>().peeks);
  (void)sizeof(std::declval<::pc::ScriptedPC&>().releases);
  (void)sizeof(std::declval<::pc::ScriptedPC&>().standard_error);
  (void)sizeof(std::declval<::pc::ScriptedPC&>().standard_output);
  (void)sizeof(std::declval<::pc::ScriptedPC&>().ticks);
  (void)sizeof(std::declval<::DoorState&>().AnsiEnabled);
  (void)sizeof(std::declval<::DoorState&>().ArgCount);
  (void)sizeof(std::declval<::DoorState&>().AuthorText);
  (void)sizeof(std::declval<::DoorState&>().BaudText);
  (void)sizeof(std::declval<::DoorState&>().BbsName);
  (void)sizeof(std::declval<::DoorState&>().ChatMode);
  (void)sizeof(std::declval<::DoorState&>().ComPort);
  (void)sizeof(std::declval<::DoorState&>().CurrencyDigits);
  (void)sizeof(std::declval<::DoorState&>().CurrencyFormat);
  (void)sizeof(std::declval<::DoorState&>().CurrencySymbol);
  (void)sizeof(std::declval<::DoorState&>().CurrentAttr);
  (void)sizeof(std::declval<::DoorState&>().CursorCol);
  (void)sizeof(std::declval<::DoorState&>().CursorRow);
  (void)sizeof(std::declval<::DoorState&>().DateOrder);
  (void)sizeof(std::declval<::DoorState&>().DateSeparator);
  (void)sizeof(std::declval<::DoorState&>().DecimalSeparator);
  (void)sizeof(std::declval<::DoorState&>().DesqviewVersion);
  (void)sizeof(std::declval<::DoorState&>().DoorTitle);
  (void)sizeof(std::declval<::DoorState&>().FossilActive);
  (void)sizeof(std::declval<::DoorState&>().LineNumber);
  (void)sizeof(std::declval<::DoorState&>().ListSeparator);
  (void)sizeof(std::declval<::DoorState&>().LocalAttr);
  (void)sizeof(std::declval<::DoorState&>().LocalCol);
  (void)sizeof(std::declval<::DoorState&>().LocalRow);
  (void)sizeof(std::declval<::DoorState&>().LocalRows);
  (void)sizeof(std::declval<::DoorState&>().LocalScanCode);
  (void)sizeof(std::declval<::DoorState&>().LogFileName);
  (void)sizeof(std::declval<::DoorState&>().LogOpen);
  (void)sizeof(std::declval<::DoorState&>().Online);
  (void)sizeof(std::declval<::DoorState&>().ProgramDir);
  (void)sizeof(std::declval<::DoorState&>().ProgramName);
  (void)sizeof(std::declval<::DoorState&>().ProgramVersion);
  (void)sizeof(std::declval<::DoorState&>().ScreenModelReady);
  (void)sizeof(std::declval<::DoorState&>().SecondsLeft);
  (void)sizeof(std::declval<::DoorState&>().ShellHook);
  (void)sizeof(std::declval<::DoorState&>().SwitchHelp);
  (void)sizeof(std::declval<::DoorState&>().SwitchesSeen);
  (void)sizeof(std::declval<::DoorState&>().SysopName);
  (void)sizeof(std::declval<::DoorState&>().ThousandsSeparator);
  (void)sizeof(std::declval<::DoorState&>().TimeFormat);
  (void)sizeof(std::declval<::DoorState&>().TimeLimitMinutes);
  (void)sizeof(std::declval<::DoorState&>().TimeSeparator);
  (void)sizeof(std::declval<::DoorState&>().UserFirstName);
  (void)sizeof(std::declval<::DoorState&>().UserName);
  (void)sizeof(std::declval<::DoorState&>().UserRows);
  (void)sizeof(std::declval<::DoorState&>().UserRowsGiven);
  (void)sizeof(std::declval<::DoorState&>().WrittenNote);
  (void)sizeof(std::declval<::LinkState&>().carrier);
  (void)sizeof(std::declval<::LinkState&>().data_ready);
  (void)sizeof(std::declval<::LogFileHandle&>().file);
  (void)sizeof(std::declval<::LogFileHandle&>().write_failed);
  (void)sizeof(std::declval<::ScreenLine&>().Attrs);
  (void)sizeof(std::declval<::ScreenLine&>().Chars);
  (void)sizeof(std::declval<::ScreenLine&>().Next);
  (void)sizeof(std::declval<::TerminalSize&>().columns);
  (void)sizeof(std::declval<::TerminalSize&>().rows);
  (void)sizeof(std::declval<::pc::Halted&>().exit_code);
  (void)&::pc::Registers::AH;
  (void)&::pc::Registers::AL;
  (void)&::pc::Registers::BH;
  (void)&::pc::Registers::BL;
  (void)&::pc::Registers::CH;
  (void)&::pc::Registers::CL;
  (void)&::pc::Registers::DH;
  (void)&::pc::Registers::DL;
  (void)&::pc::Registers::Hi;
  (void)&::pc::Registers::Lo;
  (void)&::pc::Registers::SetAH;
  (void)&::pc::Registers::SetAL;
  (void)&::pc::Registers::SetBH;
  (void)&::pc::Registers::SetBL;
  (void)&::pc::Registers::SetCH;
  (void)&::pc::Registers::SetCL;
  (void)&::pc::Registers::SetDH;
  (void)&::pc::Registers::SetDL;
  (void)&::pc::Registers::SetHi;
  (void)&::pc::Registers::SetLo;
  (void)sizeof(std::declval<::pc::Registers&>().ax);
  (void)sizeof(std::declval<::pc::Registers&>().bp);
  (void)sizeof(std::declval<::pc::Registers&>().buffer);
  (void)sizeof(std::declval<::pc::Registers&>().bx);
  (void)sizeof(std::declval<::pc::Registers&>().cf);
  (void)sizeof(std::declval<::pc::Registers&>().cx);
  (void)sizeof(std::declval<::pc::Registers&>().di);
  (void)sizeof(std::declval<::pc::Registers&>().ds);
  (void)sizeof(std::declval<::pc::Registers&>().dx);
  (void)sizeof(std::declval<::pc::Registers&>().es);
  (void)sizeof(std::declval<::pc::Registers&>().si);
  (void)sizeof(std::declval<::pc::Registers&>().zf);
  (void)sizeof(std::declval<::pc::ScriptedPC::Call&>().in);
  (void)sizeof(std::declval<::pc::ScriptedPC::Call&>().out);
  (void)sizeof(std::declval<::pc::ScriptedPC::Call&>().vector);
  (void)sizeof(std::declval<::pc::ScriptedPC::DosDate&>().day);
  (void)sizeof(std::declval<::pc::ScriptedPC::DosDate&>().month);
  (void)sizeof(std::declval<::pc::ScriptedPC::DosDate&>().weekday);
  (void)sizeof(std::declval<::pc::ScriptedPC::DosDate&>().year);
  (void)sizeof(std::declval<::pc::ScriptedPC::DosTime&>().hour);
  (void)sizeof(std::declval<::pc::ScriptedPC::DosTime&>().hundredths);
  (void)sizeof(std::declval<::pc::ScriptedPC::DosTime&>().minute);
  (void)sizeof(std::declval<::pc::ScriptedPC::DosTime&>().second);
  (void)sizeof(std::declval<::pc::ScriptedPC::Key&>().ch);
  (void)sizeof(std::declval<::pc::ScriptedPC::Key&>().scan);
}
