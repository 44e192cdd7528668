// tests/qxtool/lock_test.cpp — `qxtool lock`, the real binary, against itself.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "support/process.h"
#include "support/tempdir.h"

namespace {

using qx::test::RunProcess;

std::vector<std::string> Argv(std::vector<std::string> args) {
  args.insert(args.begin(), {QXTOOL_PATH, "lock"});
  return args;
}

// Tells whether stat succeeds on the path, so any failure, not just a missing file, counts as
// absent.
bool Exists(const std::string& p) {
  struct stat st {};
  return stat(p.c_str(), &st) == 0;
}

TEST(QxtoolLock, RunsTheCommandAndGivesItsStatus) {
  qx::test::TempDir dir;
  const std::string name = dir.File("job.ini");
  // The shell takes the first word after its script as $0, here the lock file: "job.ini" is locked
  // by "job.lck". Status 3 comes out only if that file is there; otherwise the failed test would
  // give 1.
  auto r = RunProcess(Argv({name, "--", "/bin/sh", "-c", "echo inside; test -e \"$0\" && exit 3", dir.File("job.lck")}));
  EXPECT_EQ(3, r.exit_code);  // the lock file exists while the command runs
  EXPECT_EQ("inside\n", r.out);
  EXPECT_FALSE(Exists(dir.File("job.lck")));
  // With no time to wait, this succeeds only if the run before has released the lock.
  r = RunProcess(Argv({"--wait", "0", name, "--", "true"}));
  EXPECT_EQ(0, r.exit_code);
  // The shell kills itself with SIGTERM, number 15, and the tool reports it as shells do, 128 + 15
  // = 143.
  r = RunProcess(Argv({name, "--", "/bin/sh", "-c", "kill -TERM $$"}));
  EXPECT_EQ(128 + 15, r.exit_code);
  r = RunProcess(Argv({name, "--", dir.File("no-such-program")}));
  EXPECT_EQ(1, r.exit_code);
  EXPECT_NE(std::string::npos, r.err.find("cannot run")) << r.err;
}

TEST(QxtoolLock, TwoOfThemTakeTurns) {
  qx::test::TempDir dir;
  const std::string name = dir.File("turns.ini"), flag = dir.File("holding"), gone = dir.File("go");
  // The first holds the lock until the test lets it go.
  std::thread first([&] {
    // Here $0 is the flag and $1 the file that ends the loop. The flag is created by the locked
    // command itself, so once it exists the lock is held.
    const auto r = RunProcess(Argv({name, "--", "/bin/sh", "-c",
                                    "touch \"$0\"; while [ ! -e \"$1\" ]; do sleep 0.02; done", flag, gone}));
    EXPECT_EQ(0, r.exit_code) << r.err;
  });
  // Polls up to 500 times, 10 ms apart, so about five seconds before giving up.
  for (int i = 0; i < 500 && !Exists(flag); ++i) usleep(10 * 1000);
  ASSERT_TRUE(Exists(flag));
  auto r = RunProcess(Argv({"--wait", "0", name, "--", "true"}));
  EXPECT_EQ(1, r.exit_code);
  EXPECT_NE(std::string::npos, r.err.find("was not obtained")) << r.err;
  r = RunProcess(Argv({"--wait", "300", name, "--", "true"}));
  EXPECT_EQ(1, r.exit_code);
  // A waiting second one runs as soon as the first has finished.
  std::thread releaser([&] {
    // The pause gives the second process time to start waiting, so that it meets a held lock and
    // not a free one.
    usleep(200 * 1000);
    ASSERT_TRUE(qx::test::WriteFile(gone, ""));
  });
  // The command succeeds only if the release file exists, and the first holder cannot finish
  // before that, so status 0 shows the turns were kept.
  r = RunProcess(Argv({"--wait", "10000", name, "--", "/bin/sh", "-c", "test -e \"$0\"", gone}));
  EXPECT_EQ(0, r.exit_code) << r.err;
  // Both threads use the paths and the directory by reference, so they must end before those go
  // out of scope.
  releaser.join();
  first.join();
}

TEST(QxtoolLock, UsageErrors) {
  // A name, the "--" mark and a command are all required, and the wait must be a number that is
  // not negative. "job.lck" is refused as a name: it is what the lock file of "job.ini" is called.
  const std::vector<std::vector<std::string>> rows = {
      {}, {"name"}, {"name", "--"}, {"name", "true"}, {"--wait"}, {"--wait", "x", "n", "--", "true"},
      {"--wait", "-1", "n", "--", "true"}, {"--bogus", "n", "--", "true"}, {"--", "true"}, {"job.lck", "--", "true"},
  };
  for (const auto& args : rows) {
    std::string joined;
    for (const auto& a : args) joined += a + " ";
    SCOPED_TRACE(joined);
    const auto r = RunProcess(Argv(args));
    EXPECT_EQ(2, r.exit_code);
    EXPECT_NE(std::string::npos, r.err.find("qxtool lock:")) << r.err;
  }
  EXPECT_EQ(0, RunProcess(Argv({"--help"})).exit_code);
}

}  // namespace
