// The wall's web page in a real browser, when Chromium is there (CI
// installs it): tests/e2e/wall_page.sh makes the page with the built tools
// and checks what Chromium draws.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

namespace {

TEST(WallPageTest, ChromiumShowsTheColoursAndGlyphsAndNoLineBecomesMarkup) {
  const std::string script = std::string(QS_SOURCE_DIR) + "/tests/e2e/wall_page.sh";
  const int status = system((script + " " + QS_QSWALL_BINARY + " " + QS_QSCFG_BINARY).c_str());
  if (WIFEXITED(status) && WEXITSTATUS(status) == 77) {
    if (std::getenv("CI")) FAIL() << "CI must have chromium and python3";
    GTEST_SKIP() << "chromium or python3 is missing";
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

}  // namespace
