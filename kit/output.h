/// @file
/// Text to the caller, formatted and in colour, through the library's one
/// output path (so the sysop's screen and the model of the caller's screen
/// keep in step). A caller without ANSI gets the same text without colours.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "kit/format.h"

namespace quipstack::kit {

/// Writes a format (see kit/format.h) to the caller. In the format, "\n"
/// starts a new line (carriage return and line feed) and the other control
/// characters act as PutChar says. Arguments are shown as text: a control
/// character in one (an escape, a form feed, or a byte 80h to 9Fh, which a
/// terminal on a "bbs" line may take as a C1 control) is written as '?', so
/// a name or a line someone typed can never move the cursor or send a
/// sequence.
void PrintArgs(std::string_view format, const FormatArg* args, size_t count);

/// Writes a format with its arguments to the caller:
/// kit::Print("{yellow}Hello{reset}, {}!\n", Door.UserFirstName).
template <typename... Args>
void Print(std::string_view format, const Args&... args) {
  const std::array<FormatArg, sizeof...(Args)> list{FormatArg(args)...};
  PrintArgs(format, list.data(), list.size());
}

/// Print, then a new line.
template <typename... Args>
void PrintLine(std::string_view format, const Args&... args) {
  const std::array<FormatArg, sizeof...(Args)> list{FormatArg(args)...};
  PrintArgs(format, list.data(), list.size());
  PrintArgs("\n", nullptr, 0);
}

/// A text that someone else wrote, shown as text: its control characters
/// (80h to 9Fh among them, as for Print's arguments) are written as '?' and its colour codes are not read. Any length (the library's
/// own WriteText keeps 255 characters).
void WriteSafe(std::string_view text);

/// A text whose pipe codes (|00 to |15, read as the wall reads them: every |
/// and the two characters after it) and colour names ({yellow}) are to be
/// shown as colours, as the wall shows its lines with pipe codes; braces that
/// are no colour stay as they are. Control characters are written as '?'.
void WriteWithCodes(std::string_view text);

/// Where a text stands in a column of a given width.
enum class Align : uint8_t { kLeft, kRight, kCentre };

/// The text cut or padded with spaces to width columns.
std::string Fit(std::string_view text, size_t width, Align align = Align::kLeft);

/// One row of a table: each cell fitted to its column's width, the columns
/// one space apart, then a new line. Cells beyond the widths are left out.
void WriteColumns(std::initializer_list<std::string_view> cells, std::initializer_list<size_t> widths,
                  std::initializer_list<Align> aligns = {});

}  // namespace quipstack::kit
