/*
 * Copies the first argc strings of argv, so the result outlives argv.
 */
#include "platform/files/program_arguments.h"

namespace quipstack::pc {

std::vector<std::string> ProgramArguments(int argc, const char* const* argv) {
  return std::vector<std::string>(argv, argv + argc);
}

}  // namespace quipstack::pc
