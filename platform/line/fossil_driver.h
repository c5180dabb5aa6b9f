// The caller's line.
//
// This room holds the FOSSIL driver (this file), the INT 14h dispatcher
// over the ports (fossil_port.h), and under it each kind of line
// (serial_line.h: a tty, standard input and output, an inherited
// descriptor, a telnet caller accepted or a BBS's port dialled, a drop
// file's handle), the writer thread (line_writer.h), the output buffer and
// the fast record of a line (byte_buffer.h, fast_line.h) and the hang-up
// signals (line_signals.h). What a call's bytes
// become on the caller's terminal, telnet included, is terminal/'s; this
// room reads, writes and waits.
//
// The virtual FOSSIL driver behind INT 14h: one port per COMn, configured by
// the driver's own setting FOSSIL_COM<n>:
//
//   unset               the serial device /dev/ttyS<n-1> (on Windows COMn)
//   a path              that tty device (serial port, USB adapter, pty); on
//                       Windows a port's name, COM1 to COM256
//   stdio               the process's standard input and output
//   fd:<k>              an inherited, already connected descriptor (on
//                       Windows a handle's number)
//   listen:[host:]port  one telnet caller accepted on that address
//                       (127.0.0.1 when no host is named)
//   connect:[host:]port the door connects to a port the BBS opened for the
//                       call (127.0.0.1 when no host is named), waiting 5 s
//                       at most; raw bytes, as the BBS does the telnet
//
// fd: and connect: may end in ",telnet" or ",raw" to choose the framing
// (by default telnet on an inherited socket, raw bytes otherwise).
//
// The caller's terminal is set by FOSSIL_TERMINAL (terminal_translator.h):
//
//   bbs (or unset)      a BBS terminal: bytes go out as the door writes them
//   utf8                an xterm-like UTF-8 terminal: code page 437 goes out
//                       as UTF-8, made to wrap and clear as a BBS terminal
//                       does; the caller's UTF-8 comes in as code page 437
//   auto                asks the terminal when the port opens, then one of
//                       the two (terminal_probe.h); the decision is logged
//
// Extension services, beside the FOSSIL calls (the PC's own, for the call's
// records, are on INT 21h: platform/call_records.h):
//
//   AH = 80h  name port DX's line as a drop file hands it over: AL = comm
//             type (1 an inherited serial tty, 2 an inherited telnet
//             socket), BX:CX = the descriptor (FFFF:FFFFh: the file gave
//             none). Honoured before the port's init (04h) opens it, and
//             only when no FOSSIL_COM<n> is set for the port. A handle that
//             is no open descriptor of that kind makes a dead line, said in
//             the log. No result.
//   AH = 81h  the caller's terminal size for port DX: CX columns, DX rows,
//             both 0 when unknown. Known from a telnet client's window size
//             (NAWS, waited for a moment while the client may still send it)
//             or from the FOSSIL_TERMINAL=auto probe. A width below 80 is
//             logged once.
//
// Beside them, the video service has one (video_buffer.h): INT 10h AH = 80h
// grows a headless PC's screen to a caller's rows and the status bar when
// the caller wants more rows than it has (AL = 00h, DL = the last row
// wanted; answers AL = 80h and DL = the last row it has). A screen drawn on
// the sysop's terminal keeps its rows.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/line/fast_line.h"
#include "platform/line/line_device.h"
#include "platform/pc.h"

namespace quipstack::pc {

class FossilDriver {
 public:
  FossilDriver();
  ~FossilDriver();
  FossilDriver(const FossilDriver&) = delete;
  FossilDriver& operator=(const FossilDriver&) = delete;

  // INT 14h with DX = port: 01h send, 02h receive, 03h status, 04h init,
  // 05h release, 08h drain output, 0Ah purge input; 80h name the handed
  // line, 81h the caller's terminal size (above).
  void Service(Registers& r);
  // The port whose status and send the machine may answer fast (the last
  // one named, while it allows that; see fast_line.h), or none. Asked after
  // every call the driver or the machine answers, it brings the port's fast
  // status up to date with the input.
  FastLine* FastPort();

  // Writes out what the driver holds for the caller.
  void Flush();
  // Adds what brings the callers' input to a wait (descriptors, or handles
  // on Windows), and for a modem line what wakes when its DCD changes.
  void AddInputWaits(std::vector<LineWaitable>& waits) const;
  // Whether received bytes wait in the driver's buffer.
  bool InputBuffered() const;
  // Reads what the lines have ready into the buffers without waiting.
  void Pump();
  // A poll has just shown that no line has input: spares the next status
  // calls a read (the carrier of a modem line is still looked at now and
  // then).
  void NoteLinesQuiet();
  // Whether a port's carrier has gone since the last call (the other side
  // closed, the device went, DCD dropped, a hang-up signal): the door is
  // woken for it as for a key, so a lost line ends the call at once.
  bool TakeCarrierLoss();
  // Whether the door has opened any port (a local call opens none).
  bool AnyPortOpen() const { return !ports_.empty(); }
  // Whether any configured port is the process's standard output.
  static bool UsesStdout();
  // Called at program end: flushes and closes every port, puts ttys back.
  void Shutdown();
  // Puts ttys and descriptor flags back without flushing; safe to call from
  // a fatal-signal handler.
  void RestoreLinesNow();

  // Number of write calls made for the callers' output so far.
  uint64_t WriteCalls() const;

  // While the sysop's terminal holds the screen, messages for standard
  // error wait; releasing prints them.
  static void HoldMessages(bool hold);
  // Where the driver says something the sysop needs now (where it waits for
  // a caller) while the terminal is held: returns false when it could not.
  using NoticeHook = bool (*)(const char* text);
  static void SetNoticeHook(NoticeHook hook);
  // While the driver waits for a telnet caller it also watches the sysop's
  // keyboard on fd: when keys come, the hook says whether the sysop gave up
  // (then the line is dead and the door ends instead of waiting on).
  using GiveUpHook = bool (*)();
  static void SetGiveUpHook(LineWaitable keyboard, GiveUpHook hook);

  // One COM port's line and buffers (fossil_port.h); opaque outside the
  // driver.
  struct Port;

 private:
  Port* PortFor(uint16_t dx, bool create);
  // Status (03h) and send (01h) on an open, live port: the two calls of
  // every byte the door sends.
  void Status(Port& p, Registers& r);
  void Send(Port& p, Registers& r);
  // Every other call, and these two on another port or a dead one.
  void OtherService(Registers& r);
  // Writes out what waited too long and reads the line, when due.
  void Refresh(Port& p);
  std::vector<std::unique_ptr<Port>> ports_;
  Port* last_port_ = nullptr;
  uint64_t write_calls_ = 0;
};

}  // namespace quipstack::pc
