// The wall on the caller's screen: the lines read from the store, drawn as
// they are laid out.
#pragma once

#include "app/wall_store.h"

// Reads the wall (making a fresh one when there is none), shows the header
// and draws every line, keeping them in LineTable.
void ShowWall();
void ShowPlainLine(const OneLiner& text);
void ShowPipeLine(const OneLiner& text);
