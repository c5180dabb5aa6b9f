/*
 * Routes the caller's bytes through telnet unwrapping where the line needs it, then to the probe,
 * the UTF-8 decoder or straight to input. The probe sets keys aside, and its end replays them by
 * the route its verdict chose.
 */
#include "platform/terminal/caller_terminal.h"

namespace quipstack::pc {

void CallerTerminal::Arrived(uint8_t b, std::deque<uint8_t>& input, size_t input_limit) {
  if (probing_) {
    if (probe_keys_.size() < input_limit) probe_replies_.Take(b, probe_keys_);
  } else if (kind_ == TerminalKind::kUtf8) {
    from_utf8_.Take(b, input);
  } else {
    input.push_back(b);
  }
}

void CallerTerminal::Receive(const uint8_t* bytes, size_t n, std::deque<uint8_t>& input, std::string& replies,
                             size_t input_limit) {
  const bool as_sent = kind_ == TerminalKind::kBbs && !probing_;
  if (!telnet_) {
    if (as_sent) {
      input.insert(input.end(), bytes, bytes + n);
    } else {
      for (size_t i = 0; i < n; ++i) Arrived(bytes[i], input, input_limit);
    }
    return;
  }
  std::deque<uint8_t> data;  // past telnet, on its way through the other filters
  std::deque<uint8_t>& into = as_sent ? input : data;
  for (size_t i = 0; i < n; ++i) codec_.Receive(bytes[i], into, replies);
  for (uint8_t b : data) Arrived(b, input, input_limit);
}

void CallerTerminal::EndProbe(TerminalKind verdict, std::deque<uint8_t>& input) {
  // Both fields change before the replay, so that Arrived sends the keys by the new route; the
  // limit of 0 is not read there.
  probing_ = false;
  kind_ = verdict;
  probe_replies_.Flush(probe_keys_);
  for (char c : probe_keys_) Arrived(static_cast<uint8_t>(c), input, 0);
  probe_keys_.clear();
}

CursorReport CallerTerminal::KnownSize() const {
  // A window of 80 columns and 0 rows counts as unknown, so the probed size stands.
  if (codec_.WindowRows() != 0 && codec_.WindowColumns() != 0) {
    return CursorReport{codec_.WindowRows(), codec_.WindowColumns()};
  }
  return probed_size_;
}

}  // namespace quipstack::pc
