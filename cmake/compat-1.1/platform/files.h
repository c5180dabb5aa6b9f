// "platform/files.h" as a door written for 1.1 includes it: the shared lock,
// the safe replace and the file names (pc::ExclusiveLock, pc::ReplaceFile,
// pc::RealFileName, pc::IsReadOnlyFile, pc::OpenFileSize,
// pc::ExistingFileName), now in <quipstack/platform/files/files.h> and
// <quipstack/platform/pc.h>. Deprecated: a door's own data file is read and
// changed under its lock through quipstack::kit::DataFile
// (<quipstack/kit/data_file.h>), which also finds the file whatever the case
// of its name and follows the sysop's links.
#pragma once

#include <quipstack/platform/files/files.h>
#include <quipstack/platform/pc.h>
#include <quipstack/platform/global_pc_name.h>
