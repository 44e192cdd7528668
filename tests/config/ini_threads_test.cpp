// tests/config/ini_threads_test.cpp — the settings cache shared by threads,
// and torn down under them.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <qxcommon/config.h>

#include "support/tempdir.h"

namespace {

// Four threads write 200 distinct keys through one cache into one file, then every key is read
// back. The thread number and the counter make each key unique, such as t2k17, so no write can
// hide the loss of another.
TEST(IniThreads, ThreadsWritingOneFileLoseNothing) {
  ASSERT_EQ(1, IniCacheStartup());
  qx::test::TempDir dir;
  const std::string path = dir.File("s.ini");
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // t is captured by value because the loop goes on changing it while the thread runs.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) {
        const std::string key = "t" + std::to_string(t) + "k" + std::to_string(i);
        EXPECT_EQ(1, xWritePrivateProfileString("s", key.c_str(), "v", path.c_str()));
      }
    });
  }
  for (auto& th : threads) th.join();
  // Runs once all writers are joined and before the first read.
  _IniCleanup();
  for (int t = 0; t < 4; ++t) {
    for (int i = 0; i < 50; ++i) {
      const std::string key = "t" + std::to_string(t) + "k" + std::to_string(i);
      char buf[4];
      // The default is empty, so a lost key leaves "" in buf and fails the comparison.
      xGetPrivateProfileString("s", key.c_str(), "", buf, sizeof buf, path.c_str());
      ASSERT_STREQ("v", buf) << key;
    }
  }
  IniCacheCleanup();
}

// Three threads read while the main thread takes the cache down and starts it again 200 times.
TEST(IniThreads, CleanupWhileOthersUseTheCache) {
  qx::test::TempDir dir;
  const std::string path = dir.File("s.ini");
  ASSERT_EQ(1, IniCacheStartup());
  ASSERT_EQ(1, xWritePrivateProfileString("s", "k", "1", path.c_str()));
  std::atomic<bool> stop{false};
  std::vector<std::thread> users;
  for (int t = 0; t < 3; ++t) {
    users.emplace_back([&] {
      char buf[8];
      while (!stop.load()) {
        // Either the cache is there and answers, or it is absent and the
        // call gives its "no cache" result; never a freed record.
        const unsigned long n = xGetPrivateProfileString("s", "k", "", buf, sizeof buf, path.c_str());
        EXPECT_TRUE(n == 0 || (n == 1 && buf[0] == '1'));
        (void)_IniDiskAccess(path.c_str(), 1);
      }
    });
  }
  for (int i = 0; i < 200; ++i) {
    IniCacheCleanup();
    ASSERT_EQ(1, IniCacheStartup());
  }
  stop = true;
  // The threads hold references to path and stop, so they must end before those go out of scope.
  for (auto& th : users) th.join();
  IniCacheCleanup();
}

}  // namespace
