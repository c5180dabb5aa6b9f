// The wall's web page in a real browser, when Chromium is there (CI
// installs it): tests/e2e/wall_page.sh makes the page with the built tools
// and checks what Chromium draws.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/support/e2e_script.h"

namespace {

TEST(WallPageTest, ChromiumShowsTheColoursAndGlyphsAndNoLineBecomesMarkup) {
  const std::string script = std::string(QS_SOURCE_DIR) + "/tests/e2e/wall_page.sh";
  const ScriptResult run = RunE2eScript(script + " " + QS_QSWALL_BINARY + " " + QS_QSCFG_BINARY);
  if (run.LacksATool()) {
    if (std::getenv("CI")) FAIL() << "CI must have chromium and python3: " << run.LastLine();
    GTEST_SKIP() << run.LastLine();
  }
  EXPECT_TRUE(run.Passed()) << "status " << run.status;
}

}  // namespace
