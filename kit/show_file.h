/// @file
/// Showing a text or ANSI file to the caller a page at a time.
#pragma once

#include <string>
#include <string_view>

#include "kit/pager.h"

namespace quipstack::kit {

/// The file a name means for this caller: a name with an extension as it
/// stands; otherwise name.ans for a caller with ANSI, then name.asc, then
/// name.txt (a caller without ANSI never gets the .ans). Found whatever the
/// case of its name on the disk; "" when there is none.
std::string ChooseFile(std::string_view name);

/// Shows a file through the library's ANSI interpreter: its sequences take
/// effect on both screens, plain text is word-wrapped as the library writes
/// it, a Ctrl-Z ends it (a SAUCE record may follow). At every full page the
/// caller is asked whether to go on, as a Pager asks, and the question is
/// taken off the row.
Shown ShowFile(std::string_view name, const ShowOptions& options = {});

}  // namespace quipstack::kit
