// The sysop's side on Windows, for now headless: no screen is drawn, no
// key comes from a console and no monitor serves one, as on a POSIX machine
// with no terminal (headless_pc.h does the same for the tools). The video
// buffer is kept right all the same, so the door runs a whole call.
#include <string>

#include "platform/sysop/monitor_server.h"
#include "platform/sysop/sysop_keys.h"
#include "platform/sysop/sysop_terminal.h"

namespace quipstack::pc {

void RestoreSysopTerminalFromSignal() {}

std::optional<uint16_t> SysopKeyboard::PeekKey() const { return keys_.Peek(); }
std::optional<uint16_t> SysopKeyboard::ReadKey() { return keys_.Read(); }

SysopTerminal::SysopTerminal(bool) {}
SysopTerminal::~SysopTerminal() = default;
int SysopTerminal::TerminalRows() const { return 0; }
int SysopTerminal::TerminalColumns() const { return 0; }
void SysopTerminal::Draw(const VideoBuffer&, bool) {}
void SysopTerminal::PumpKeys(bool) {}
bool SysopTerminal::ShowNotice(const char*) { return false; }
void SysopTerminal::Restore() {}

struct MonitorServer::Console {};

MonitorServer::MonitorServer(const VideoBuffer& video) : video_(video) {}
MonitorServer::~MonitorServer() = default;
void MonitorServer::NoteCallStart(const CallStart&) {}
bool MonitorServer::Attached() const { return false; }
void MonitorServer::Pump(bool) {}
void MonitorServer::Publish(bool) {}
std::optional<uint16_t> MonitorServer::PeekKey() const { return std::nullopt; }
std::optional<uint16_t> MonitorServer::ReadKey() { return std::nullopt; }
void MonitorServer::Close() {}

}  // namespace quipstack::pc
