/// @file
/// For the kit's own tests only (not installed): a way in between the read
/// and the write of DataFile::Update, to act as another node meanwhile.
#pragma once

namespace quipstack::kit::testing_hooks {

/// When set, runs inside Update after the file was read and changed and
/// before the new file is written, with the lock held.
extern void (*DataFileBeforeWrite)();

}  // namespace quipstack::kit::testing_hooks
