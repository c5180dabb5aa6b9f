// Placeholder: headless until the terminal drawing lands.
#include "platform/sysop_terminal.h"

namespace pc {

struct SysopTerminal::Impl {};

// Opens nothing whatever the argument says; impl_ stays null, so the defaulted destructor has
// nothing to release.
SysopTerminal::SysopTerminal(bool) : impl_(nullptr) {}
SysopTerminal::~SysopTerminal() = default;
bool SysopTerminal::Active() const { return false; }
// A usable height even without a terminal, since the video buffer takes its size from here.
int SysopTerminal::Rows() const { return 25; }
void SysopTerminal::Draw(const VideoBuffer&, bool) {}
void SysopTerminal::PumpKeys() {}
bool SysopTerminal::KeyWaiting() const { return false; }
std::optional<uint16_t> SysopTerminal::PeekKey() const { return std::nullopt; }
std::optional<uint16_t> SysopTerminal::ReadKey() { return std::nullopt; }
int SysopTerminal::InputFd() const { return -1; }
void SysopTerminal::Beep() {}
void SysopTerminal::Restore() {}

}  // namespace pc
