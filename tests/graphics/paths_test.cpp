// tests/graphics/paths_test.cpp — Windows-form paths at the system boundary.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "platform/paths.h"

namespace {

// Feeds Windows-form paths to TranslatePath and compares the POSIX results: backslashes become
// slashes, and a drive letter in either case becomes its QXCOMMON_DRIVE_ directory, or the root
// when that variable is unset.
TEST(PlatformPaths, Translate) {
  ASSERT_EQ(0, setenv("QXCOMMON_DRIVE_D", "/srv/d", 1));
  // The trailing slash shows that joining adds no second one: "E:\f" gives "/srv/e/f".
  ASSERT_EQ(0, setenv("QXCOMMON_DRIVE_E", "/srv/e/", 1));
  unsetenv("QXCOMMON_DRIVE_C");
  struct Row {
    const char* in;
    const char* out;
  };
  const Row rows[] = {
      {"a\\b\\c.gif", "a/b/c.gif"},   {"/already/posix", "/already/posix"}, {"C:\\x\\y", "/x/y"},
      {"c:x", "/x"},                  {"C:", "/"},                           {"d:\\pics\\a.gif", "/srv/d/pics/a.gif"},
      {"D:pics", "/srv/d/pics"},      {"E:\\f", "/srv/e/f"},                {"E:", "/srv/e/"},
      {"\\\\server\\share", "//server/share"}, {"1:\\x", "1:/x"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.in);
    char out[64];
    ASSERT_TRUE(qx::platform::TranslatePath(r.in, out, sizeof out));
    EXPECT_STREQ(r.out, out);
  }
  // Five bytes hold four characters and the NUL, so "abcd" just fits and "abcde" fails, leaving an
  // empty string.
  char small[5];
  EXPECT_FALSE(qx::platform::TranslatePath("abcde", small, sizeof small));
  EXPECT_STREQ("", small);
  EXPECT_TRUE(qx::platform::TranslatePath("abcd", small, sizeof small));
  EXPECT_FALSE(qx::platform::TranslatePath("", small, sizeof small));
  EXPECT_FALSE(qx::platform::TranslatePath(nullptr, small, sizeof small));
  // The environment belongs to the process, so these settings would otherwise reach later tests.
  unsetenv("QXCOMMON_DRIVE_D");
  unsetenv("QXCOMMON_DRIVE_E");
}

}  // namespace
