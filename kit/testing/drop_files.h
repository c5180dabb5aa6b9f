/// @file
/// The drop files a BBS writes before it starts a door, made from a few facts
/// about the caller, for a door's tests:
///
///   call.UseDropFile(DropFile::kDoorSys, {.name = "Jane Caller", .level = 100});
///
/// Each text holds every line its format has, with the facts given and
/// ordinary values elsewhere, lines ending in a carriage return and a line
/// feed as the BBSes write them.
#pragma once

#include <string>

namespace quipstack::kit::testing {

/// The drop file formats the fixture writes.
enum class DropFile : unsigned char {
  kDoorSys,    ///< DOOR.SYS, read by /D
  kDoor32Sys,  ///< DOOR32.SYS, read by /DDOOR32.SYS
  kDorinfo,    ///< DORINFOn.DEF for the caller's node (n its last digit), read by /R and the node (/R1)
};

/// Who calls and how, as the drop file says it.
struct DropCaller {
  std::string name = "Jane Caller";  ///< the caller's real name
  int level = 10;                     ///< the security level
  std::string alias{};                ///< the handle; DORINFOn.DEF has none
  int node = 1;                       ///< the BBS's line
  int minutes = 60;                   ///< time left
  bool ansi = true;                   ///< the caller's terminal has ANSI
  int rows = 24;                      ///< DOOR.SYS only
  long speed = 38400;                 ///< 0: a local call
  std::string location = "Springfield";  ///< where the caller calls from
  std::string bbs = "Test BBS";       ///< DOOR.SYS has no BBS name
  std::string sysop = "Sam Sysop";    ///< the sysop's name
};

/// The file's name in the door's directory: "DOOR.SYS", "DOOR32.SYS",
/// "DORINFO1.DEF".
std::string DropFileName(DropFile kind, const DropCaller& caller);

/// The whole file.
std::string DropFileText(DropFile kind, const DropCaller& caller);

/// The switch that makes the door read it: "/D", "/DDOOR32.SYS", "/R1".
std::string DropFileSwitch(DropFile kind, const DropCaller& caller);

}  // namespace quipstack::kit::testing
