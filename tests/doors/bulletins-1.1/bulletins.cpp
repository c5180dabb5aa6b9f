#include "bulletins.h"

#include <cstdio>
#include <fstream>

#include "door/door.h"
#include "platform/pc.h"

namespace {

constexpr uint8_t kCtrlZ = 0x1A;
constexpr uint8_t kEsc = 27;
constexpr uint8_t kEnter = 13;

constexpr uint8_t kTitleColour = 15;
constexpr uint8_t kMenuColour = 11;
constexpr uint8_t kPromptColour = 14;
// What WaitKey gives after a chat: the caller's screen needs drawing again.
constexpr uint8_t kAfterChat = 0xFF;

// A key in upper case, or 0 once the call is over. GetKey gives 0 for a key
// that is no character: the sysop's hot keys (time, line noise, a chat)
// act on those, and a chat runs to its end inside ReadKey.
uint8_t WaitKey() {
  while (Door.Online) {
    if (const uint8_t key = GetKey(); key != 0) return UpCaseChar(key);
    SysopKey();
    if (Door.ChatMode) {
      ReadKey();
      return Door.Online ? kAfterChat : 0;
    }
  }
  return 0;
}

// Asks on the current row and clears the question again; the caller's key.
uint8_t Pause(const Text& question) {
  const uint8_t colour = Door.CurrentAttr;
  SetColour(kPromptColour);
  WriteText(question);
  const uint8_t key = WaitKey();
  GotoColumn(0);
  ClearToEol();
  SetColour(colour);
  return key;
}

void ShowMenu(const std::vector<Bulletin>& list) {
  ClearScreen();
  SetColour(kTitleColour);
  WriteLine("Bulletins");
  WriteLine("");
  SetColour(kMenuColour);
  for (size_t i = 0; i < list.size(); ++i) {
    Text line = "  ";
    line += static_cast<char>('1' + i);
    line += "  ";
    line += list[i].title;
    WriteLine(line);
  }
  WriteLine("");
  SetColour(kPromptColour);
  Text prompt = "Read which (1-";
  prompt += static_cast<char>('0' + list.size());
  prompt += ", Q to quit)? ";
  WriteText(prompt);
}

[[noreturn]] void Leave(const Text& text) {
  ClearScreen();
  SetColour(kTitleColour);
  WriteLine(text);
  pc::Halt(0);
}

}  // namespace

std::vector<Bulletin> ReadBulletinList() {
  std::vector<Bulletin> list;
  std::ifstream in(pc::ExistingFileName(kBulletinList), std::ios::binary);
  std::string line;
  while (list.size() < 9 && std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t blank = line.find(' ');
    if (line.empty() || blank == 0) continue;
    Bulletin b;
    b.file = line.substr(0, blank);
    b.title = blank == std::string::npos ? b.file : line.substr(blank + 1);
    list.push_back(b);
  }
  return list;
}

bool ShowBulletin(const Bulletin& bulletin) {
  ClearScreen();
  SetColour(7);
  std::FILE* file = std::fopen(pc::ExistingFileName(bulletin.file).c_str(), "rb");
  if (!file) {
    Notice("No such bulletin file: " + bulletin.file);
    WriteLine("That bulletin is not there today.");
  } else {
    // A full page is the caller's rows less the one the pager asks on.
    const int page = Door.UserRows - 1;
    int rows = 0;
    for (int c = std::fgetc(file); c != EOF && c != kCtrlZ && Door.Online; c = std::fgetc(file)) {
      AnsiFeed(static_cast<uint8_t>(c));
      if (c != '\n' || SwitchSeen('C') || ++rows < page) continue;
      rows = 0;
      if (Pause("-- More -- (Enter: next page, Q: stop) ") == 'Q') {
        std::fclose(file);
        return false;
      }
    }
    std::fclose(file);
  }
  if (Door.Online) Pause("-- End -- (any key) ");
  return true;
}

void RunBulletins() {
  ClearScreen();
  Door.AuthorText = "The Quipstack developers";
  Door.ProgramName = "A bulletin reader";
  Door.ProgramVersion = "1.0";
  // A switch of the door's own: accepted by OpenDoor and listed on the
  // usage screen because it has a help text.
  SwitchHelpFor('C') = "show bulletins without pausing";
  OpenDoor("Bulletin");  // at most 8 characters, as a DOS name
  DrawStatusBar();

  const std::vector<Bulletin> list = ReadBulletinList();
  if (list.empty()) Leave("No bulletins today.");
  for (;;) {
    ShowMenu(list);
    const uint8_t key = WaitKey();
    if (key == 0 || key == 'Q' || key == kEsc || key == kEnter) break;
    // Any other key (kAfterChat too) shows the menu again.
    if (key >= '1' && key < '1' + list.size()) ShowBulletin(list[key - '1']);
  }
  Leave("Thanks for reading, " + Door.UserFirstName + ".");
}
