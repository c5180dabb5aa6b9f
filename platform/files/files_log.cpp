/*
 * Hands each message to the sink set last, or to standard error, flushed, while the sink is null.
 */
#include "platform/files/files_log.h"

#include <cstdio>

namespace quipstack::pc {

namespace {

FilesLogSink g_sink = nullptr;

}  // namespace

void SetFilesLog(FilesLogSink sink) { g_sink = sink; }

void FilesLog(const std::string& text) {
  if (g_sink) {
    g_sink(text);
    return;
  }
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
}

}  // namespace quipstack::pc
