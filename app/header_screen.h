// The header above the wall: "qsheader.ans", or a title bar built from the
// configured title.
#pragma once

inline constexpr const char* kHeaderFileName = "qsheader.ans";

void ShowHeader();
