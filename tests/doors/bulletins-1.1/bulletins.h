// A bulletin reader: a menu of the sysop's bulletins, each shown a page at a
// time through the ANSI interpreter.
#pragma once

#include <string>
#include <vector>

#include "door/setup/bounded_text.h"

struct Bulletin {
  std::string file;  // shown through the ANSI interpreter
  Text title;
};

// The list file, one bulletin a line: its file name, a blank and its title.
inline constexpr const char* kBulletinList = "bulletins.lst";

// The bulletins the list names, in order; none when it cannot be read.
std::vector<Bulletin> ReadBulletinList();

// Shows one bulletin, pausing when the caller's screen is full unless the
// door runs with /C. False when the caller stopped it with Q.
bool ShowBulletin(const Bulletin& bulletin);

// The door: opens, shows the menu until the caller quits or the call ends.
[[noreturn]] void RunBulletins();
