// The exit codes the sysop's tools end with, the same in each of them.
#pragma once

inline constexpr int kExitOk = 0;
// Refused or failed: a value that does not fit, a missing or broken file;
// nothing was changed.
inline constexpr int kExitFailed = 1;
// The command line itself is wrong.
inline constexpr int kExitUsage = 2;
// qswall's hub commands: the hub was not reached, did not answer in time or
// refused; the wall is as it was.
inline constexpr int kExitHubFailed = 3;
