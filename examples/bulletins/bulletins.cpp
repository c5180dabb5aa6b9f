/*
 * Turns the list file into a menu and shows the chosen bulletins until the caller leaves it.
 * RunBulletins fills in the door's details before OpenDoor, then reads the list once, so later
 * changes to the file do not show during the call. Both ways out of RunBulletins pass through
 * Leave, which does not return.
 */
#include "bulletins.h"

#include <fstream>

#include "door/door.h"
#include "kit/kit.h"
#include "platform/pc.h"

namespace kit = quipstack::kit;

std::vector<Bulletin> ReadBulletinList() {
  std::vector<Bulletin> list;
  std::ifstream in(pc::ExistingFileName(kBulletinList), std::ios::binary);
  std::string line;
  // The count is tested before the read, and only accepted lines count towards the nine. A file
  // that did not open fails at the first read and gives an empty list.
  while (list.size() < 9 && std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t blank = line.find(' ');
    if (line.empty() || blank == 0) continue;
    const std::string file = line.substr(0, blank);
    // A line with no blank is a file name alone, which then serves as its own title.
    list.push_back({file, blank == std::string::npos ? file : line.substr(blank + 1)});
  }
  return list;
}

namespace {

void ShowBulletin(const Bulletin& bulletin) {
  ClearScreen();
  kit::ShowOptions options;
  options.pause = !SwitchSeen('C');  // the door's own switch
  options.more_prompt = "-- More -- (Enter: next page, Q: stop) ";
  const kit::Shown shown = kit::ShowFile(bulletin.file, options);
  if (shown == kit::Shown::kMissing) kit::Print("That bulletin is not there today.\n");
  // A caller who stopped the bulletin goes straight back to the menu; after a missing one the
  // pause leaves time to read the message.
  if (shown != kit::Shown::kStopped) {
    kit::Print("{yellow}");  // a prompt is shown as plain text: its colour comes first
    kit::PressAnyKey("-- End -- (any key) ");
  }
}

[[noreturn]] void Leave(std::string_view text) {
  ClearScreen();
  kit::PrintLine("{white}{}", text);
  kit::End();
}

}  // namespace

void RunBulletins() {
  Door.AuthorText = "The Quipstack developers";
  Door.ProgramName = "A bulletin reader";
  Door.ProgramVersion = "2.0";
  // Accepted by OpenDoor and listed on the usage screen, since it has a help text.
  SwitchHelpFor('C') = "show bulletins without pausing";
  OpenDoor("Bulletin");
  DrawStatusBar();

  const std::vector<Bulletin> list = ReadBulletinList();
  if (list.empty()) Leave("No bulletins today.");
  kit::Menu menu;
  menu.title = "Bulletins";
  menu.prompt = "Read which";
  for (const Bulletin& b : list) menu.items.push_back(b.title);
  // The items were added in list order, so the choice, counted from 0, is also the index into the
  // list. A negative choice ends the loop.
  for (int chosen; (chosen = kit::Choose(menu)) >= 0;) ShowBulletin(list[static_cast<size_t>(chosen)]);
  Leave(kit::Format("Thanks for reading, {}.", Door.UserFirstName));
}
