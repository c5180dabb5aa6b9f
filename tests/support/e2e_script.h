// Runs one of the end-to-end scripts of tests/e2e as a shell command, its
// output passed on to the test's own as it comes and kept. A script exits 77
// when this machine lacks a tool it needs, saying which on its last line.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <iostream>
#include <string>

struct ScriptResult {
  int status = -1;  // as waitpid gives it
  std::string output;

  bool Passed() const { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }
  bool LacksATool() const { return WIFEXITED(status) && WEXITSTATUS(status) == 77; }
  // What the script said last: why it could not run, when it lacks a tool.
  std::string LastLine() const {
    std::string text = output;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    const size_t at = text.rfind('\n');
    return at == std::string::npos ? text : text.substr(at + 1);
  }
};

inline ScriptResult RunE2eScript(const std::string& command) {
  ScriptResult result;
  std::fflush(nullptr);
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return result;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) {
    result.output.append(buf, n);
    std::cout.write(buf, static_cast<std::streamsize>(n)).flush();
  }
  result.status = pclose(pipe);
  return result;
}
