// What a port's setting says, read the same on both machines: the framing
// suffix, an inherited descriptor's number, a listening or dialled address;
// the hooks the wait for a telnet caller tells the sysop through; and what
// the log is told of the caller's line before it opens.
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/line/line_io.h"
#include "platform/line/serial_line.h"
#include "platform/sysop/door_log.h"

namespace quipstack::pc {

namespace {

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

LineNoticeHook g_notice_hook = nullptr;
LineGiveUpHook g_give_up_hook = nullptr;
LineWaitable g_give_up_keyboard = kNoWaitable;

}  // namespace

std::optional<int> InheritedDescriptor(const std::string& setting) {
  if (!StartsWith(setting, "fd:")) return std::nullopt;
  const char* number = setting.c_str() + 3;
  char* end = nullptr;
  const long fd = std::strtol(number, &end, 10);
  if (end == number || *end != '\0' || fd < 0 || fd > kHighestDescriptor) return std::nullopt;
  return static_cast<int>(fd);
}

std::string SplitFraming(const std::string& setting, Framing& framing) {
  framing = Framing::kDefault;
  // Only the socket kinds take a framing; a tty path may hold a comma.
  if (!StartsWith(setting, "fd:") && !StartsWith(setting, "connect:")) return setting;
  const size_t comma = setting.rfind(',');
  if (comma == std::string::npos) return setting;
  const std::string suffix = setting.substr(comma + 1);
  if (suffix == "telnet") {
    framing = Framing::kTelnet;
  } else if (suffix == "raw") {
    framing = Framing::kRaw;
  } else {
    return setting;  // no framing: the whole setting is read, and refused, as it is
  }
  return setting.substr(0, comma);
}

bool TelnetFraming(const SerialLine& line, Framing framing) {
  // The door dials a BBS that does the telnet itself; a socket handed over
  // is the caller's own connection.
  const bool telnet_by_default = line.socket && line.kind != SerialLine::Kind::kConnect;
  return framing == Framing::kDefault ? telnet_by_default : framing == Framing::kTelnet;
}

bool SplitLoopbackAddress(const std::string& setting, std::string& host, std::string& port, std::string& why) {
  host = "127.0.0.1";
  port = setting;
  if (const size_t colon = setting.rfind(':'); colon != std::string::npos) {
    host = setting.substr(0, colon);
    port = setting.substr(colon + 1);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  }
  // A port number only, 1 to 65535: getaddrinfo would take 99999 as 34463,
  // a service name as its number and nothing at all as a random port.
  long number = 0;
  bool digits = !port.empty() && port.size() <= 5;
  for (char c : port) {
    digits = digits && c >= '0' && c <= '9';
    if (digits) number = number * 10 + (c - '0');
  }
  if (!digits || number < 1 || number > 65535) {
    why = "\"" + port + "\" is no port number (1 to 65535)";
    return false;
  }
  return true;
}

void SetLineNoticeHook(LineNoticeHook hook) { g_notice_hook = hook; }

void SetLineGiveUpHook(LineWaitable keyboard, LineGiveUpHook hook) {
  g_give_up_keyboard = keyboard;
  g_give_up_hook = hook;
}

void NoteSettingForLog(const std::string& value) {
  Framing framing;
  const std::string setting = SplitFraming(value, framing);
  if (setting == "stdio") {
    NoteCallersLine(0);
    NoteCallersLine(1);
  } else if (const std::optional<int> fd = InheritedDescriptor(setting)) {
    NoteCallersLine(*fd);
  }
  CallersLineKnown();
}

void NoteHandedLineForLog(int64_t handle) {
  if (handle >= 0 && handle <= kHighestDescriptor) NoteCallersLine(static_cast<int>(handle));
  CallersLineKnown();
}

LineNoticeHook CurrentLineNoticeHook() { return g_notice_hook; }
LineGiveUpHook CurrentLineGiveUpHook() { return g_give_up_hook; }
LineWaitable CurrentLineGiveUpKeyboard() { return g_give_up_keyboard; }

}  // namespace quipstack::pc
