/// @file
/// Showing a text or ANSI file to the caller a page at a time.
#pragma once

#include <string>
#include <string_view>

namespace quipstack::kit {

struct ShowOptions {
  /// Stop at each full page: the caller's rows less the one the question
  /// takes. Off: the whole file at once.
  bool pause = true;
  std::string more_prompt = "-- More -- (Enter: on, N: non-stop, Q: stop) ";
  uint8_t prompt_colour = 14;
};

enum class Shown : uint8_t {
  kWhole,    ///< the whole file went out
  kStopped,  ///< the caller stopped it with Q, or the call ended
  kMissing,  ///< no such file (the sysop is told in a notice)
};

/// The file a name means for this caller: a name with an extension as it
/// stands; otherwise name.ans for a caller with ANSI, then name.asc, then
/// name.txt (a caller without ANSI never gets the .ans). Found whatever the
/// case of its name on the disk; "" when there is none.
std::string ChooseFile(std::string_view name);

/// Shows a file through the library's ANSI interpreter: its sequences take
/// effect on both screens, plain text is word-wrapped as the library writes
/// it, a Ctrl-Z ends it (a SAUCE record may follow). At every full page the
/// caller is asked whether to go on, and the question is taken off the row.
Shown ShowFile(std::string_view name, const ShowOptions& options = {});

}  // namespace quipstack::kit
