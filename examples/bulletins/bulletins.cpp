/*
 * Reads the list file into memory once per run and offers its titles as a menu, showing the chosen
 * file and returning to the menu each time. Menu items and list entries stand in the same order,
 * so the chosen index serves both. Each way out of RunBulletins goes through Leave, which ends the
 * door.
 */
#include "bulletins.h"

namespace kit = quipstack::kit;

std::vector<Bulletin> ReadBulletinList() {
  std::vector<Bulletin> list;
  const auto lines = kit::RecordFile(kBulletinList, {.separator = ' ', .fields = 2}).Read();
  for (const kit::Record& line : lines.value_or(std::vector<kit::Record>{})) {
    // Only kept entries count towards the nine; lines skipped below do not.
    if (list.size() == 9) break;
    if (line[0].empty()) continue;  // a line that starts with a blank names no file
    list.push_back({line[0], line.size() > 1 ? line[1] : line[0]});
  }
  return list;
}

namespace {

void ShowBulletin(const Bulletin& bulletin) {
  kit::ClearScreen();
  const kit::Shown shown = kit::ShowFile(
      bulletin.file, {.pause = !kit::SwitchGiven('C'), .more_prompt = "-- More -- (Enter: next page, Q: stop) "});
  if (shown == kit::Shown::kMissing) kit::Print("That bulletin is not there today.\n");
  // A missing file also waits here, so its message can be read; a caller who stopped the pager
  // goes straight back to the menu.
  if (shown != kit::Shown::kStopped) kit::PressAnyKey("-- End -- (any key) ", kit::kYellow);
}

[[noreturn]] void Leave(std::string_view text) {
  kit::ClearScreen();
  kit::PrintLine("{white}{}", text);
  kit::End();
}

}  // namespace

const kit::DoorInfo& BulletinsDoor() {
  static const kit::DoorInfo door{.title = "Bulletin",
                                  .program_name = "A bulletin reader",
                                  .program_version = "2.0",
                                  .author = "The Quipstack developers",
                                  .switches = {{.letter = 'C', .help = "show bulletins without pausing"}}};
  return door;
}

void RunBulletins() {
  const std::vector<Bulletin> list = ReadBulletinList();
  // Leave does not return, so the menu is never built without items.
  if (list.empty()) Leave("No bulletins today.");
  kit::Menu menu{.title = "Bulletins", .prompt = "Read which"};
  for (const Bulletin& b : list) menu.items.push_back(b.title);
  for (int chosen; (chosen = kit::Choose(menu)) >= 0;) ShowBulletin(list[static_cast<size_t>(chosen)]);
  Leave(kit::Format("Thanks for reading, {}.", kit::CallerFirstName()));
}
