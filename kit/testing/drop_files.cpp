/*
 * Builds the name, the text and the command-line switch of a drop file from one DropCaller, as
 * string work only: nothing is written to the disk here. The three public functions switch on the
 * same DropFile, so a new format needs a case in each. A fact is known by its line's position, so
 * a line added or left out moves all those after it.
 */
#include "kit/testing/drop_files.h"

#include <initializer_list>

namespace quipstack::kit::testing {

namespace {

// An empty string still gives a line of its own, which keeps the later ones in place.
std::string Lines(std::initializer_list<std::string> lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// With no blank, find gives npos and substr the whole name.
std::string FirstWord(const std::string& name) { return name.substr(0, name.find(' ')); }

// "Mary Ann Lee" gives "Ann Lee"; a single word gives an empty line.
std::string AfterFirstWord(const std::string& name) {
  const size_t blank = name.find(' ');
  return blank == std::string::npos ? std::string() : name.substr(blank + 1);
}

std::string DoorSys(const DropCaller& c) {
  const bool local = c.speed == 0;
  const std::string minutes = std::to_string(c.minutes);
  // The time left goes in twice, first in seconds, then in minutes: 60 minutes give "3600" and
  // "60".
  return Lines({local ? "COM0:" : "COM1:", std::to_string(c.speed), "8", std::to_string(c.node), "Y", "Y", "N", "Y",
                "Y", c.name, c.location, "555-0100", "555-0101", "SECRET", std::to_string(c.level), "12",
                "01-02-95", std::to_string(c.minutes * 60), minutes, c.ansi ? "GR" : "NG", std::to_string(c.rows),
                "N", "1", "1", "12-31-99", "7", "Z", "0", "0", "0", "9999", "01-01-70", "C:\\BBS\\",
                "C:\\BBS\\GEN\\", c.sysop, c.alias, "00:00", "Y", "N", "Y", "7", "0", "01-01-95", "21:00",
                "20:00", "9999", "0", "0", "0", "", "0", "0"});
}

std::string Door32Sys(const DropCaller& c) {
  const bool local = c.speed == 0;
  return Lines({local ? "0" : "1", local ? "0" : "1", std::to_string(c.speed), c.bbs, "7", c.name, c.alias,
                std::to_string(c.level), std::to_string(c.minutes), c.ansi ? "1" : "0", std::to_string(c.node)});
}

std::string Dorinfo(const DropCaller& c) {
  const bool local = c.speed == 0;
  return Lines({c.bbs, FirstWord(c.sysop), AfterFirstWord(c.sysop), local ? "COM0" : "COM1",
                std::to_string(c.speed) + " BAUD,N,8,1", "0", FirstWord(c.name), AfterFirstWord(c.name), c.location,
                c.ansi ? "1" : "0", std::to_string(c.level), std::to_string(c.minutes)});
}

}  // namespace

std::string DropFileName(DropFile kind, const DropCaller& caller) {
  switch (kind) {
    case DropFile::kDoorSys: return "DOOR.SYS";
    case DropFile::kDoor32Sys: return "DOOR32.SYS";
    // The name has room for one digit: node 12 gives DORINFO2.DEF, node 10 DORINFO0.DEF.
    case DropFile::kDorinfo: return "DORINFO" + std::to_string(caller.node % 10) + ".DEF";
  }
  return "";
}

std::string DropFileText(DropFile kind, const DropCaller& caller) {
  switch (kind) {
    case DropFile::kDoorSys: return DoorSys(caller);
    case DropFile::kDoor32Sys: return Door32Sys(caller);
    case DropFile::kDorinfo: return Dorinfo(caller);
  }
  return "";
}

std::string DropFileSwitch(DropFile kind, const DropCaller& caller) {
  switch (kind) {
    case DropFile::kDoorSys: return "/D";
    case DropFile::kDoor32Sys: return "/DDOOR32.SYS";
    // The switch takes the whole node number, unlike the file name: node 12 gives "/R12".
    case DropFile::kDorinfo: return "/R" + std::to_string(caller.node);
  }
  return "";
}

}  // namespace quipstack::kit::testing
