#include "kit/keys.h"

#include <algorithm>
#include <charconv>
#include <utility>

#include "door/input/key_input.h"
#include "door/input/sysop_keys.h"
#include "door/screen/screen_model.h"
#include "door/screen/terminal_output.h"
#include "door/setup/door_state.h"
#include "door/setup/text_utils.h"
#include "kit/output.h"
#include "kit/screen.h"

namespace quipstack::kit {

namespace {

constexpr uint8_t kBackspace = 8;
constexpr uint8_t kEnter = 13;
constexpr uint8_t kCtrlX = 24;
constexpr uint8_t kEsc = 27;
constexpr uint8_t kDelete = 127;
constexpr uint8_t kDeleteLeft = 127;  // PutChar's control: back, blank, back

bool IsLetter(uint8_t b) { return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z'); }

// The caller's key after an escape when one follows at once: the rest of a
// cursor key's sequence (ESC [ ... letter or ~) is read and dropped. True
// when a sequence was dropped.
bool DroppedCursorSequence(uint8_t& following) {
  following = 0;
  if (!KeyWaiting()) return false;
  following = GetKey();
  if (following != '[' || Door.LocalScanCode != 0) return false;
  for (int i = 0; i < 8 && KeyWaiting(); ++i) {
    const uint8_t b = GetKey();
    if (IsLetter(b) || b == '~') break;
  }
  return true;
}

// A key typed right after an escape that was no sequence, given next.
uint8_t g_held_key = 0;

}  // namespace

uint8_t WaitKey() {
  if (g_held_key != 0) {
    const uint8_t key = std::exchange(g_held_key, 0);
    return key;
  }
  while (Door.Online) {
    const uint8_t key = GetKey();
    if (!Door.Online) break;
    if (key == kEsc && Door.LocalScanCode == 0) {
      uint8_t following = 0;
      if (DroppedCursorSequence(following)) continue;
      g_held_key = following;
      return kEsc;
    }
    if (key != 0) return key;
    // No character: the caller's repaint, or one of the sysop's keys.
    if (Door.LocalScanCode == 0) continue;
    const ScreenSnapshot before = ScreenSnapshot::Take();
    SysopKey();
    if (Door.ChatMode) {
      ReadKey();  // the chat, until the sysop ends it
      if (Door.Online) before.Restore();
    }
  }
  g_held_key = 0;
  return 0;
}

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
  if (key == 0) return false;
  const bool yes = key == '\r' ? default_yes : key == 'Y';
  WriteSafe(yes ? "Yes" : "No");
  NewLine();
  return yes;
}

void PressAnyKey(std::string_view prompt) {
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
  int chosen = -1;
  if (count == 0) {
    WriteSafe(" (Q to quit)? ");
    HotKey("Q\r\x1b");
  } else if (count <= 9) {
    Print(" (1-{}, Q to quit)? ", count);
    std::string keys = "Q\r\x1b";
    for (size_t i = 0; i < count; ++i) keys += static_cast<char>('1' + i);
    const uint8_t key = HotKey(keys);
    if (key >= '1' && key <= '9') {
      chosen = key - '1';
      WriteSafe(std::string(1, static_cast<char>(key)));
      NewLine();
    }
  } else {
    Print(" (1-{}, Q to quit)? ", count);
    LineOptions options;
    options.max_length = 4;
    options.allowed = "0123456789Qq";
    options.valid = [count](std::string_view text) {
      if (text.empty() || text == "q" || text == "Q") return true;
      long n = 0;
      const auto result = std::from_chars(text.data(), text.data() + text.size(), n);
      return result.ec == std::errc() && result.ptr == text.data() + text.size() && n >= 1 &&
             static_cast<size_t>(n) <= count;
    };
    if (const auto line = ReadLine(options); line && !line->empty() && (*line)[0] != 'q' && (*line)[0] != 'Q') {
      chosen = std::stoi(*line) - 1;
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
        if (options.valid && !options.valid(line)) {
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
  auto value_of = [](std::string_view text) -> std::optional<long> {
    long n = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), n);
    if (text.empty() || result.ec != std::errc() || result.ptr != text.data() + text.size()) return std::nullopt;
    return n;
  };
  options.valid = [&](std::string_view text) {
    const auto n = value_of(text);
    return n && *n >= min && *n <= max;
  };
  const auto line = ReadLine(options);
  if (!line) return std::nullopt;
  return value_of(*line);
}

}  // namespace quipstack::kit
