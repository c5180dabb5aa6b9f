/*
 * Keeps the visitor book by rewriting it whole: RunVisits opens the door, CountVisit reads,
 * changes and replaces the file under a lock, and the count returned picks the closing message.
 */
#include "visits.h"

#include <cstdio>
#include <sstream>
#include <string>

#include "door/door.h"
#include "platform/files.h"
#include "platform/pc.h"

const char* const kVisitsFile = "VISITS.DAT";

namespace {

// A file that can't be opened reads as empty text, so the first visit needs no existing book.
std::string ReadAll(const std::string& path) {
  std::string text;
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    char buffer[512];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, got);
    std::fclose(f);
  }
  return text;
}

}  // namespace

int CountVisit(const std::string& caller) {
  const std::string path = pc::RealFileName(pc::ExistingFileName(kVisitsFile));
  pc::ExclusiveLock lock;
  // Locked before the read, or two nodes could both read 4 and both write 5.
  if (lock.Acquire(path + ".lck") != 0) return 0;
  std::istringstream in(ReadAll(path));
  std::string out, line;
  int count = 0;
  while (std::getline(in, line)) {
    // Names hold spaces, so the last one marks the count: "Sam Sysop 1" gives "Sam Sysop" and 1.
    const size_t space = line.rfind(' ');
    if (space != std::string::npos && line.substr(0, space) == caller) {
      count = std::stoi(line.substr(space + 1));
      // The old line is dropped here; the new one goes last.
      continue;
    }
    out += line + "\n";
  }
  ++count;
  out += caller + " " + std::to_string(count) + "\n";
  return pc::ReplaceFile(path, out) == 0 ? count : 0;
}

void RunVisits() {
  Door.ProgramName = "A visitor book";
  OpenDoor("Visits");
  const int count = CountVisit(Door.UserName.str());
  if (count == 0) {
    WriteLine(Text("The visitor book cannot be written just now."));
    WriteStandardError(std::string(pc::kCallEndText) + "visitor book not written");
    return;
  }
  WriteLine(Text(("Welcome, " + Door.UserFirstName.str() + ": visit number " + std::to_string(count) + ".").c_str()));
  WriteStandardError(std::string(pc::kCallEndText) + "visit " + std::to_string(count) + " counted");
}
