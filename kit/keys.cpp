#include "kit/keys.h"

#include <algorithm>

#include "door/input/key_input.h"
#include "door/input/sysop_keys.h"
#include "door/screen/screen_model.h"
#include "door/screen/terminal_output.h"
#include "door/setup/door_state.h"
#include "door/setup/text_utils.h"
#include "kit/output.h"
#include "kit/screen.h"
#include "kit/text.h"
#include "platform/pc_codes.h"

namespace quipstack::kit {

namespace {

constexpr uint8_t kBackspace = 8;
constexpr uint8_t kEnter = 13;
constexpr uint8_t kCtrlX = 24;
using pc::kEsc;
constexpr uint8_t kDelete = 127;
constexpr uint8_t kDeleteLeft = 127;  // PutChar's control: back, blank, back

bool IsLetter(uint8_t b) { return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z'); }

// A key read after an escape that turned out to be no cursor key's
// sequence: handed over by the next read, with where it came from.
struct HeldKey {
  bool held = false;
  uint8_t ch = 0;
  uint8_t scan = 0;
};
// One slot is enough: NextKey empties it before WaitKey can look past another escape.
HeldKey g_held;

// The next key: the held one, or the library's.
uint8_t NextKey() {
  if (!g_held.held) return GetKey();
  g_held.held = false;
  // WaitKey tests the scan code right after the key, so it must be the held key's own and not that
  // of the last GetKey.
  Door.LocalScanCode = g_held.scan;
  return g_held.ch;
}

// After the caller's escape: when another key follows at once and it is
// '[', the rest of a cursor key's sequence (up to its letter or '~') is
// read and dropped (true). Any other key is held for the next read.
bool DroppedCursorSequence() {
  // Nothing waiting means the caller pressed Esc itself. A sequence whose rest arrives later is
  // taken for a plain Esc too.
  if (!KeyWaiting()) return false;
  const uint8_t following = GetKey();
  if (following == '[' && Door.LocalScanCode == 0) {
    // Reads only what is already waiting, and at most 8 bytes, so a broken sequence neither blocks
    // nor swallows much typing. For ESC [ A the loop ends at the A.
    for (int i = 0; i < 8 && KeyWaiting(); ++i) {
      const uint8_t b = GetKey();
      if (IsLetter(b) || b == '~') break;
    }
    return true;
  }
  g_held = HeldKey{true, following, Door.LocalScanCode};
  return false;
}

}  // namespace

uint8_t WaitKey() {
  while (Door.Online) {
    const uint8_t key = NextKey();
    // The call may end while the key is awaited; what came back then is not used.
    if (!Door.Online) break;
    if (key == kEsc && Door.LocalScanCode == 0) {
      if (DroppedCursorSequence()) continue;
      // Looking for a sequence may have read a key with a scan code of its own; the escape came
      // from the caller, so the code goes back to 0.
      Door.LocalScanCode = 0;
      return kEsc;
    }
    if (key != 0) return key;
    // No character: the caller's repaint, or one of the sysop's keys.
    if (Door.LocalScanCode == 0) continue;
    // Taken before SysopKey runs, since the chat it may start writes over the door's screen.
    const ScreenSnapshot before = ScreenSnapshot::Take();
    SysopKey();
    if (Door.ChatMode) {
      ReadKey();  // the chat, until the sysop ends it
      if (Door.Online) before.Restore();
    }
  }
  // The call is over: a key still held must not turn up in a later read.
  g_held = HeldKey{};
  return 0;
}

// Waits for one of keys and ignores the rest in silence. Letters match in either case, but the
// result is spelled as in keys: with "YN" a typed y returns 'Y', so callers compare with their own
// spelling only. 0 means the call ended.
uint8_t HotKey(std::string_view keys) {
  for (;;) {
    const uint8_t key = WaitKey();
    if (key == 0) return 0;
    for (const char c : keys) {
      const auto k = static_cast<uint8_t>(c);
      if (k == key || (IsLetter(k) && UpCaseChar(k) == UpCaseChar(key))) return k;
    }
  }
}

bool AskYesNo(std::string_view question, bool default_yes) {
  WriteSafe(question);
  WriteSafe(default_yes ? " (Y/n)? " : " (y/N)? ");
  const uint8_t key = HotKey("YN\r");
  // An ended call counts as no, even when yes is the default.
  if (key == 0) return false;
  const bool yes = key == '\r' ? default_yes : key == 'Y';
  WriteSafe(yes ? "Yes" : "No");
  NewLine();
  return yes;
}

void PressAnyKey(std::string_view prompt, Colour colour) {
  const uint8_t before = Door.CurrentAttr;
  SetColour(colour);
  PressAnyKey(prompt);
  if (Door.Online) SetColour(before);
}

void PressAnyKey(std::string_view prompt) {
  // The column is noted before the prompt so that just the prompt is wiped and text to its left
  // stays. This works within one line, so the prompt must not wrap.
  const uint8_t col = Door.CursorCol;
  WriteSafe(prompt);
  WaitKey();
  if (!Door.Online) return;
  GotoColumn(col);
  ClearToEndOfLine();
}

int Choose(const Menu& menu) {
  const uint8_t colour = Door.CurrentAttr;
  if (menu.clear_screen) ClearScreen();
  if (!menu.title.empty()) {
    SetColour(menu.title_colour);
    WriteSafe(menu.title);
    NewLine();
    NewLine();
  }
  const size_t count = menu.items.size();
  const size_t number_width = count > 9 ? 2 : 1;
  for (size_t i = 0; i < count; ++i) {
    SetColour(menu.number_colour);
    WriteSafe("  " + Fit(std::to_string(i + 1), number_width, Align::kRight) + ") ");
    SetColour(menu.item_colour);
    WriteSafe(menu.items[i]);
    NewLine();
  }
  NewLine();
  SetColour(menu.prompt_colour);
  WriteSafe(menu.prompt);
  if (count == 0) {
    WriteSafe(" (Q to quit)? ");
  } else if (count == 1) {
    WriteSafe(" (1, Q to quit)? ");
  } else {
    Print(" (1-{}, Q to quit)? ", count);
  }
  int chosen = -1;
  if (count <= 9) {
    std::string keys = "Q\r\x1b";
    for (size_t i = 0; i < count; ++i) keys += static_cast<char>('1' + i);
    const uint8_t key = HotKey(keys);
    if (key >= '1' && key <= '9') {
      chosen = key - '1';
      WriteSafe(KeyText(key));
      NewLine();
    }
  } else {
    LineOptions options;
    options.max_length = 4;
    options.allowed = "0123456789Qq";
    options.valid = [count](std::string_view text) {
      if (text.empty() || text == "q" || text == "Q") return true;
      const auto n = ParseNumber(text);
      return n && *n >= 1 && static_cast<size_t>(*n) <= count;
    };
    if (const auto line = ReadLine(options)) {
      if (const auto n = ParseNumber(*line)) chosen = static_cast<int>(*n - 1);
    }
  }
  SetColour(colour);
  return Door.Online ? chosen : -1;
}

std::optional<std::string> ReadLine(const LineOptions& options) {
  std::string line = options.initial.substr(0, options.max_length);
  WriteSafe(line);
  for (;;) {
    uint8_t key = WaitKey();
    if (key == 0) return std::nullopt;
    if (options.upper_case) key = UpCaseChar(key);
    switch (key) {
      case kEnter:
        if ((options.required && line.find_first_not_of(' ') == std::string::npos) ||
            (options.valid && !options.valid(line))) {
          Bell();
          continue;
        }
        NewLine();
        return line;
      case kEsc:
        NewLine();
        return std::nullopt;
      case kBackspace:
      case kDelete:
        if (!line.empty()) {
          line.pop_back();
          PutChar(kDeleteLeft);
        }
        continue;
      case kCtrlX:
        while (!line.empty()) {
          line.pop_back();
          PutChar(kDeleteLeft);
        }
        continue;
      default:
        break;
    }
    const bool printable = key >= 32 && key != kDelete && key != 255;
    const bool allowed = options.allowed.empty() ? printable
                                                 : printable && options.allowed.find(static_cast<char>(key)) !=
                                                                    std::string::npos;
    if (!allowed || line.size() >= options.max_length) {
      Bell();
      continue;
    }
    line += static_cast<char>(key);
    PutChar(key);
  }
}

std::optional<long> ReadInteger(long min, long max, std::optional<long> initial) {
  LineOptions options;
  options.initial = initial ? std::to_string(*initial) : std::string();
  options.allowed = min < 0 ? "-0123456789" : "0123456789";
  options.max_length = std::max(std::to_string(min).size(), std::to_string(max).size());
  options.valid = [&](std::string_view text) {
    const auto n = ParseNumber(text);
    return n && *n >= min && *n <= max;
  };
  const auto line = ReadLine(options);
  if (!line) return std::nullopt;
  return ParseNumber(*line);
}

std::optional<std::string> AskLine(std::string_view label, const LineOptions& options) {
  const uint8_t before = Door.CurrentAttr;
  PrintArgs(label, nullptr, 0);
  std::optional<std::string> line = ReadLine(options);
  if (Door.Online) SetColour(before);
  return line;
}

}  // namespace quipstack::kit
