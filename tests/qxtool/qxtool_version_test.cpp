// tests/qxtool/qxtool_version_test.cpp — `qxtool version`, run as a child.
#include <gtest/gtest.h>

#include "support/process.h"

namespace {

using qx::test::RunProcess;

// The tool's and the library's lines must open the output in that order; the host line may stand
// anywhere after them.
TEST(QxtoolVersion, PrintsTheToolAndLibraryVersionsAndTheHostDescription) {
  const auto res = RunProcess({QXTOOL_PATH, "version"});
  EXPECT_EQ(0, res.exit_code) << res.err;
  EXPECT_EQ(0u, res.out.find("qxtool 4.2.2406\nlibrary: qxcommon 4.2.2406\n")) << res.out;
  const auto host = res.out.find("host: Linux ");
  // Stops here if there is no host line, because its position is where the next search starts.
  ASSERT_NE(std::string::npos, host) << res.out;
  // Expects the host description to close its line with this vendor name, so the result depends on
  // the processor the test runs on.
  EXPECT_NE(std::string::npos, res.out.find(", Intel\n", host)) << res.out;
}

TEST(QxtoolVersion, RefusesArguments) {
  const auto res = RunProcess({QXTOOL_PATH, "version", "extra"});
  EXPECT_EQ(2, res.exit_code);
  EXPECT_NE(std::string::npos, res.err.find("qxtool version: unexpected argument 'extra'")) << res.err;
}

}  // namespace
