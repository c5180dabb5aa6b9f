// The sysop's terminal: the video buffer drawn with CP437 glyphs and PC
// colours, and the keys typed there turned into BIOS key codes.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/video_buffer.h"

namespace pc {

class SysopTerminal {
 public:
  // Opens the terminal on standard output when it is a terminal and not the
  // caller's line; otherwise the PC runs headless.
  explicit SysopTerminal(bool stdout_is_callers_line);
  ~SysopTerminal();

  bool Active() const;
  // The size the video buffer should take (rows up to 50, 80 columns).
  int Rows() const;

  // Draws what changed, at most every few milliseconds unless forced.
  void Draw(const VideoBuffer& video, bool force);
  // Decodes the keys typed so far into (character, scan code) pairs.
  void PumpKeys();
  bool KeyWaiting() const;
  std::optional<uint16_t> PeekKey() const;  // AH = scan code, AL = character
  std::optional<uint16_t> ReadKey();
  // The descriptor to wait on for the sysop's keys, or -1.
  int InputFd() const;
  // Sounds the terminal's bell.
  void Beep();
  // Puts the terminal back as it was, leaving the final screen visible.
  void Restore();

 private:
  struct Impl;
  Impl* impl_;
};

}  // namespace pc
