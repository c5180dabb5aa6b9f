// --version and --help as a sysop types them to see what is installed: every
// program names itself and the one version the build gives them all, on
// standard output, and touches nothing in the directory it runs in.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

TEST(ToolVersionTest, EveryProgramPrintsTheProjectsVersion) {
  struct Case {
    const char* binary;
    std::string line;
  };
  const std::vector<Case> cases = {
      {QS_DOOR_BINARY, std::string("Quipstack ") + QS_VERSION + "\n"},
      {QS_QSWALL_BINARY, std::string("qswall (Quipstack) ") + QS_VERSION + "\n"},
      {QS_QSCFG_BINARY, std::string("qscfg (Quipstack) ") + QS_VERSION + "\n"},
      {QS_QSMON_BINARY, std::string("qsmon (Quipstack) ") + QS_VERSION + "\n"},
      {QS_QSKEYS_BINARY, std::string("qskeys (Quipstack) ") + QS_VERSION + "\n"},
  };
  const ScratchDir dir("qs-version");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.binary);
    // qskeys needs a terminal for anything else, and has none here.
    const ProgramResult r = RunProgram(c.binary, {"--version"}, dir.Path());
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, c.line);
    EXPECT_EQ(r.err, "");
  }
  EXPECT_TRUE(fs::is_empty(dir.Path())) << "--version made or changed a file";
}

// The door's --help says how to name the caller's line and terminal, which
// no switch does.
TEST(ToolVersionTest, TheDoorsHelpNamesItsSettings) {
  const ScratchDir dir("qs-version");
  const ProgramResult r = RunProgram(QS_DOOR_BINARY, {"--help"}, dir.Path());
  EXPECT_EQ(r.exit_code, 0);
  for (const char* setting : {"FOSSIL_COM1=", "FOSSIL_TERMINAL=", "QS_LOG=", "QS_MONITOR_DIR="}) {
    EXPECT_NE(r.out.find(setting), std::string::npos) << setting << " missing from:\n" << r.out;
  }
  EXPECT_TRUE(fs::is_empty(dir.Path()));
}

// Every command that has a usage of its own shows it for --help, on standard
// output, with exit code 0 and nothing asked of a hub or a terminal.
TEST(ToolVersionTest, HelpIsAnsweredByEveryCommand) {
  struct Case {
    const char* binary;
    std::vector<std::string> args;
    const char* says;
  };
  const std::vector<Case> cases = {
      {QS_QSWALL_BINARY, {"--help"}, "Usage: qswall"},
      {QS_QSWALL_BINARY, {"hub", "--help"}, "hub add-bbs NAME"},
      {QS_QSWALL_BINARY, {"sync", "--help"}, "sync --hub CONNINFO --bbs NAME"},
      {QS_QSKEYS_BINARY, {"--help"}, "Usage: qskeys"},
  };
  const ScratchDir dir("qs-version");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.binary) + " " + c.args.back());
    const ProgramResult r = RunProgram(c.binary, c.args, dir.Path());
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "");
  }
  EXPECT_TRUE(fs::is_empty(dir.Path()));
}

}  // namespace
