// A bulletin reader: a menu of the sysop's bulletins, each shown a page at a
// time.
#pragma once

#include <quipstack/door.h>

#include <string>
#include <vector>

struct Bulletin {
  std::string file;  // a text or ANSI file
  std::string title;
};

// The list file, one bulletin a line: its file name, a blank and its title.
inline constexpr const char* kBulletinList = "bulletins.lst";

// The bulletins the list names, in order (nine at most); none when it
// cannot be read.
std::vector<Bulletin> ReadBulletinList();

// What the door is, for its opening, with its own switch /C (no pauses).
const quipstack::kit::DoorInfo& BulletinsDoor();

// The door, once open: the menu until the caller quits or the call ends.
void RunBulletins();
