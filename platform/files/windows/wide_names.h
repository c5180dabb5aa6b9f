// Names are UTF-8 inside the door and UTF-16 at the Windows API: the two
// conversions, and a path made absolute, as ReplaceFileW needs.
#pragma once

#include <string>
#include <string_view>

namespace quipstack::pc {

std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view utf16);
// The full path of a name (relative to the current directory), UTF-16.
std::wstring AbsoluteWide(const std::string& path);

}  // namespace quipstack::pc
