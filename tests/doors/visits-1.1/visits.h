// visits: a door that counts a caller's visits in VISITS.DAT, one
// "name count" line for each caller, shared by every node.
#pragma once

#include <string>

#include "door/setup/bounded_text.h"

// The visits file's name, found whatever the case of the name on the disk.
extern const char* const kVisitsFile;

// The caller's count after this visit, written under the lock; 0 when the
// file could not be changed.
int CountVisit(const std::string& caller);

void RunVisits();
