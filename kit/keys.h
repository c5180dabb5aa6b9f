/// @file
/// Keys from the caller (and the sysop, who may type for the caller), with
/// the sysop's hot keys and the chat handled inside every wait: a door calls
/// these and gets a key, and after a chat the caller's screen is as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/colour.h"

namespace quipstack::kit {

/// Waits for a character key and gives it; 0 only once the call is over
/// (Door.Online is false and Door.EndReason says why). While it waits the
/// library counts the caller's time, warns and ends an idle call and
/// watches the carrier; the sysop's hot keys act (time, line noise, shell);
/// a chat the sysop starts runs to its end inside, and the caller's screen
/// is then painted again as it was before the chat. The caller's Ctrl-R
/// paints it again at any time. The cursor keys of an ANSI terminal (ESC [
/// and a letter) are no keys here and are passed over.
uint8_t WaitKey();

/// Waits until one of the keys given is pressed and gives it as it is
/// written in keys; letters match either case. "\r" in keys takes Enter.
/// 0 once the call is over.
uint8_t HotKey(std::string_view keys);

/// Asks a question that Y or N answers; Enter takes the default. Writes the
/// question, " (Y/n)? " or " (y/N)? ", and the answer as "Yes" or "No" with
/// a new line. False when the call ended before an answer.
bool AskYesNo(std::string_view question, bool default_yes);

/// Writes the prompt, waits for any key and takes the prompt off the row
/// again (the cursor back where the prompt began).
void PressAnyKey(std::string_view prompt = "Press any key to go on... ");
/// PressAnyKey with the prompt in a colour; the colour before it is back
/// afterwards.
void PressAnyKey(std::string_view prompt, Colour colour);

/// A numbered menu: a title, the items numbered from 1 and a prompt.
struct Menu {
  std::string title{};               ///< above the items; none when empty
  std::vector<std::string> items{};  ///< shown as text, numbered from 1
  std::string prompt = "Your choice";  ///< before the choices it offers
  uint8_t title_colour = 15;   ///< white
  uint8_t number_colour = 14;  ///< yellow
  uint8_t item_colour = 11;    ///< light cyan
  uint8_t prompt_colour = 10;  ///< light green
  bool clear_screen = true;  ///< start on a cleared screen
};

/// Shows the menu and gives the item chosen, counted from 0; -1 for Q (and
/// Esc, and Enter on nothing) or once the call is over. Up to nine items take
/// a single key; more take a number and Enter. The prompt names the
/// numbers: "(1-3, Q to quit)", "(1, Q to quit)" for a single item.
int Choose(const Menu& menu);

/// What a line of input may hold and what it starts with.
///
/// Every field has its default, so a door names only those it changes:
/// kit::LineOptions{.max_length = 10, .upper_case = true}.
struct LineOptions {
  std::string initial{};  ///< shown and edited; Enter alone keeps it
  size_t max_length = 40;  ///< characters the line may hold
  /// The characters that may be typed (an empty text: any printable one).
  std::string allowed{};
  /// Enter is taken only when it says yes; otherwise the bell rings and the
  /// line stays to be edited.
  std::function<bool(std::string_view)> valid{};
  bool upper_case = false;  ///< letters are taken in upper case
  /// Enter on a line that is empty or only blanks rings the bell instead.
  bool required = false;
};

/// Reads a line where the cursor stands: the caller types over the initial
/// text, Backspace takes the last character off, Ctrl-X starts again and Esc
/// gives up. Enter ends the line with a new line. The line, or nothing after
/// Esc or once the call is over.
std::optional<std::string> ReadLine(const LineOptions& options = {});

/// A labelled line: writes the label (a format without arguments, so its
/// colour codes set the colours: "{yellow}Your answer: {white}") and reads
/// the line after it as ReadLine does; the colour before the label is back
/// afterwards.
std::optional<std::string> AskLine(std::string_view label, const LineOptions& options = {});

/// A whole number from min to max read as a line (digits and a leading
/// minus); nothing after Esc or once the call is over.
std::optional<long> ReadInteger(long min, long max, std::optional<long> initial = std::nullopt);

}  // namespace quipstack::kit
