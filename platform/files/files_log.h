// Where this room says what it refused (a link of another user's, a file
// that is no regular one): a sink the machine hands in, its log for the
// sysop. Until one is handed in, standard error, as a tool that has no log.
#pragma once

#include <string>

namespace quipstack::pc {

using FilesLogSink = void (*)(const std::string& text);
void SetFilesLog(FilesLogSink sink);
// Says one message, ending in a newline.
void FilesLog(const std::string& text);

}  // namespace quipstack::pc
