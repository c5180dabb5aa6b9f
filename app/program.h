// Who the program is: its name, version and authors, as the banner, the
// credit line and a fresh wall's seed line name them.
#pragma once

inline constexpr const char* kProgramName = "Quipstack";
// The project's version, from the build (CMakeLists.txt) and nowhere else.
#ifndef QS_VERSION
#error "QS_VERSION is the project's version: build through CMakeLists.txt (the qs_version target)"
#endif
inline constexpr const char* kProgramVersion = QS_VERSION;
inline constexpr const char* kAuthorCredit = "the Quipstack developers";
inline constexpr const char* kDoorTitle = "OneLiners";
