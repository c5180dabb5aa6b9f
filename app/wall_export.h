// The wall as callers see it, laid out on an 80-column screen, for the
// sysop's terminal and the BBS's web page.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/wall_config.h"
#include "app/wall_layout.h"

// The lines as the door shows them with this configuration: pipe-coded lines
// from colour 13 on, acting on their codes; plain lines without their codes
// in LineColour, or in one of the door's random colours (the same one for a
// line at every call of this, where the door draws anew); centred or not.
// Each line's runs are the stretches of one colour the screen shows.
std::vector<ShownLine> LayOutWall(const std::vector<OneLiner>& lines, const WallConfig& config);

// The PC colour of an attribute's low four bits (foreground) or of bits 4 to
// 6 (background), as CSS "#rrggbb".
const char* PcColourCss(int colour);

// A standalone web page of the wall: a monospace grid of 80 columns on
// black, every character as its Unicode glyph and escaped.
std::string WallHtml(const std::vector<ShownLine>& shown, const WallConfig& config);
// The lines with their texts and colours, as JSON.
std::string WallJson(const std::vector<ShownLine>& shown, const WallConfig& config);
// The lines for a terminal: ANSI colours when `colour`, each line numbered.
std::string WallListing(const std::vector<ShownLine>& shown, bool colour);
