// Who the program is: its name, version and authors, as the banner, the
// credit line and a fresh wall's seed line name them.
#pragma once

inline constexpr const char* kProgramName = "Quipstack";
// The project's version, from the build (CMakeLists.txt).
#ifndef QS_VERSION
#define QS_VERSION "1.1"
#endif
inline constexpr const char* kProgramVersion = QS_VERSION;
inline constexpr const char* kAuthorCredit = "the Quipstack developers";
inline constexpr const char* kDoorTitle = "OneLiners";
