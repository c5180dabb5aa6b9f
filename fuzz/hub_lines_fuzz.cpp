// Arbitrary lines from a hub, and arbitrary bytes as the sync's state file:
// whatever a hub holds, what reaches the wall is at most 80 characters
// without control codes, another BBS's line shows its origin and only
// two-digit pipe codes, and a state file is read or refused, never more.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

#include "app/hub/hub_text.h"
#include "app/hub/sync_state.h"
#include "fuzz/fuzz_scratch.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  EnterScratchDirectory("qs-fuzz-hub-");
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // text NUL origin NUL form
  const size_t first = bytes.find('\0');
  const std::string_view text = bytes.substr(0, first);
  const std::string_view rest = first == std::string_view::npos ? "" : bytes.substr(first + 1);
  const size_t second = rest.find('\0');
  const std::string_view origin = rest.substr(0, second);
  const std::string_view form = second == std::string_view::npos ? hub::kDefaultForm : rest.substr(second + 1);

  for (const bool own : {false, true}) {
    const OneLiner line = hub::WallLineFromHub(text, origin, own, form);
    const std::string_view shown = line.view();
    Check(shown.size() <= kMaxLineLength);
    for (unsigned char c : shown) Check(c >= 0x20 && c != 0x7F);
    if (own) continue;
    const std::string_view used = hub::WhyNotAForm(form).empty() ? form : hub::kDefaultForm;
    if (used.find("{bbs}") != std::string_view::npos) Check(shown.find(hub::ShownOrigin(origin)) != std::string_view::npos);
    // The text's own pipe codes are whole: a '|' of the text stands before
    // two digits. (The form's are the sysop's.)
    const std::string checked = hub::WithCheckedPipes(hub::WallTextFromHub(text));
    for (size_t i = 0; i < checked.size(); ++i) {
      if (checked[i] == '|') Check(i + 2 < checked.size() && IsDigit(checked[i + 1]) && IsDigit(checked[i + 2]));
    }
  }
  // The wall's text to the hub and back is the text less its control codes.
  const std::string wall_text(text.substr(0, kMaxLineLength));
  std::string without_controls;
  for (unsigned char c : wall_text) {
    if (c >= 0x20 && c != 0x7F) without_controls += static_cast<char>(c);
  }
  Check(hub::WallTextFromHub(hub::HubTextFromWall(wall_text)) == without_controls);

  // The same bytes as a state file.
  {
    std::ofstream("quipstak.hub", std::ios::binary | std::ios::trunc) << bytes;
  }
  hub::SyncState state;
  std::string error;
  if (hub::LoadSyncState("quipstak.hub", state, error)) {
    std::vector<OneLiner> wall;
    for (const auto& e : state.known) wall.push_back(e.text);
    hub::ReadChanges(wall, state, "Here");
  } else {
    Check(!error.empty());
  }
  return 0;
}
