// Lines between a wall and a hub: the hub keeps UTF-8 text with the name of
// the BBS a line came from; a wall keeps code page 437 bytes, at most 80 of
// them a line, and acts on pipe codes. A line from elsewhere is made into
// what a wall can show here, whatever the hub holds.
#pragma once

#include <string>
#include <string_view>

#include "app/wall.h"

namespace hub {

// A BBS's name on the hub: 1 to 24 letters, digits, '-' or '_', starting
// with a letter or digit. Names are told apart without regard to case.
inline constexpr size_t kLongestBbsName = 24;
bool IsBbsName(std::string_view name);

// How a line from another BBS is shown unless the sysop says otherwise:
// {text} is the line, {bbs} the name of the BBS it came from.
inline constexpr const char* kDefaultForm = "{text} |08({bbs})";
// Why a form cannot be used (empty when it can): it must hold {text} once,
// may hold {bbs}, and leave room for some of the text on an 80-column line.
std::string WhyNotAForm(std::string_view form_cp437);

// A wall's line as the hub keeps it: each byte as its glyph in UTF-8,
// control codes left out.
std::string HubTextFromWall(std::string_view cp437);
// A hub's text as wall bytes: characters code page 437 lacks become '?',
// control codes (and the glyphs that stand in their place) are dropped, and
// bytes that are not UTF-8 are taken one by one. Not cut to length.
std::string WallTextFromHub(std::string_view utf8);
// Pipe codes that a door shows: '|' and two decimal digits. Any other '|'
// would swallow the two characters after it, so it becomes the box
// drawing's vertical bar, which looks the same.
std::string WithCheckedPipes(std::string_view cp437);
// The origin as it may appear on a wall: only a BBS name's characters, cut
// to a name's length.
std::string ShownOrigin(std::string_view origin);

// A line from the hub as this wall shows it: this BBS's own lines as they
// were typed, others' through the form, with checked pipe codes, and the
// text cut (never inside a pipe code) so that the whole fits 80 columns.
OneLiner WallLineFromHub(std::string_view text_utf8, std::string_view origin, bool own,
                         std::string_view form_cp437 = kDefaultForm);

}  // namespace hub
