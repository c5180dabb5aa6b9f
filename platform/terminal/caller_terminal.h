// The caller's terminal: what stands between the door's bytes and the
// caller's line, and between the caller's bytes and the door.
//
// This room holds one pipeline per port (CallerTerminal, below) that owns
// the filters a call's bytes pass and their buffers: telnet
// (telnet_codec.h) on a socket, the UTF-8 translation for a VT-style
// terminal (terminal_translator.h), and the probe that asks an unknown
// terminal what it is (terminal_probe.h). Under those, the one escape
// parser below the seam (escape_parser.h), the one UTF-8 decoder
// (utf8.h) and the code page 437 table (cp437.h). Pure byte machines: no
// descriptors, no clock; the FOSSIL driver (line/) reads and writes the
// line and does the waiting.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/terminal/telnet_codec.h"
#include "platform/terminal/terminal_probe.h"
#include "platform/terminal/terminal_translator.h"

namespace quipstack::pc {

class CallerTerminal {
 public:
  // What FOSSIL_TERMINAL said; kAuto until the probe has decided.
  explicit CallerTerminal(TerminalKind kind = TerminalKind::kBbs) : kind_(kind) {}
  TerminalKind Kind() const { return kind_; }

  // The line is a telnet one: its offers are appended to out, and from now
  // on the caller's bytes are unwrapped and the door's escaped.
  void StartTelnet(std::string& out) {
    telnet_ = true;
    codec_.Offer(out);
  }
  const TelnetCodec& Telnet() const { return codec_; }

  // Bytes read from the caller's line: the data goes to input (past the
  // probe while it runs, decoded on a UTF-8 terminal), telnet's answers to
  // replies. While the probe runs, keys beyond input_limit are dropped.
  void Receive(const uint8_t* bytes, size_t n, std::deque<uint8_t>& input, std::string& replies,
               size_t input_limit);

  // One byte of the door's, as it goes on the line: appended to output
  // (the driver's output buffer, or any string-like run of bytes).
  template <typename Output>
  void Send(uint8_t b, Output& output) {
    if (kind_ != TerminalKind::kUtf8) {
      Put(b, output);
      return;
    }
    translated_.clear();
    to_utf8_.Put(b, translated_);
    for (char c : translated_) Put(static_cast<uint8_t>(c), output);
  }

  // The probe (terminal_probe.h): its question, the replies found so far,
  // and its end, when the terminal is taken for what the verdict says and
  // the keys typed meanwhile go to input as they would have.
  std::string BeginProbe() {
    probing_ = true;
    return ProbeQuestion();
  }
  const std::vector<CursorReport>& ProbeReports() const { return probe_replies_.Reports(); }
  void NoteProbedSize(CursorReport size) { probed_size_ = size; }
  void EndProbe(TerminalKind verdict, std::deque<uint8_t>& input);

  // The terminal's size as the line knows it: the telnet client's window,
  // else what the probe found; 0 where nothing said it.
  CursorReport KnownSize() const;

 private:
  template <typename Output>
  void Put(uint8_t b, Output& output) {
    if (telnet_) {
      escaped_.clear();
      TelnetCodec::Escape(b, escaped_);
      output += escaped_;
    } else {
      output.push_back(static_cast<char>(b));
    }
  }
  void Arrived(uint8_t b, std::deque<uint8_t>& input, size_t input_limit);

  TerminalKind kind_;
  bool telnet_ = false;
  TelnetCodec codec_;
  Utf8Output to_utf8_;
  std::string translated_;  // one byte's worth, kept to spare an allocation
  std::string escaped_;     // the same for a telnet line
  Utf8Input from_utf8_;
  bool probing_ = false;
  CursorReportParser probe_replies_;
  std::string probe_keys_;  // typed while the probe ran
  CursorReport probed_size_{0, 0};
};

}  // namespace quipstack::pc
