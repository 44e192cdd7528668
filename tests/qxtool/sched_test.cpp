// tests/qxtool/sched_test.cpp — `qxtool sched` as a user runs it. The
// schedule lives next to the executable, so each test runs its own copy of
// qxtool in a fresh directory.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "support/process.h"
#include "support/tempdir.h"

namespace {

using qx::test::RunProcess;

// GoogleTest builds a new object for each test, so dir and tool are fresh and the schedule starts
// empty. Within one test, each Run is a new process that shares only what the ones before it left
// on disk.
class Sched : public ::testing::Test {
 protected:
  // The copy is made executable explicitly. If that fails, the ASSERT ends the set-up and the test
  // body does not run; a failed copy throws, which GoogleTest also reports as a failure.
  void SetUp() override {
    tool = dir.File("qxtool");
    std::filesystem::copy_file(QXTOOL_PATH, tool);
    ASSERT_EQ(0, chmod(tool.c_str(), 0755));
  }
  // Fixing the time zone keeps the listed times the same on every machine.
  qx::test::ProcessResult Run(std::vector<std::string> args) {
    args.insert(args.begin(), {tool, "sched"});
    return RunProcess(args, "", {"TZ=UTC"});
  }
  qx::test::TempDir dir;
  std::string tool;
};

// The entries are added latest first, and the list must come out by due time. Keys are kept in
// lower case, argument included. The 31st is the last day of March, so the monthly entry is marked
// as month end. For the weekly one, 2 June 2098 is a Monday, so the first Friday from there is 6
// June.
TEST_F(Sched, AddListRemoveKeepTheScheduleAcrossRuns) {
  EXPECT_EQ(0, Run({"add", "Mod:Report(Q1.txt)", "--month", "march", "--day", "31", "--hour", "8",
                    "--minute", "5", "--year", "2099", "--every", "MONTHLY"}).exit_code);
  EXPECT_EQ(0, Run({"add", "mod:weekly", "--month", "June", "--day", "2", "--hour", "7", "--year", "2098",
                    "--every", "weekly", "--weekday", "friday"}).exit_code);
  const auto list = Run({"list"});
  ASSERT_EQ(0, list.exit_code) << list.err;
  EXPECT_EQ("mod:weekly\n  Fri 2098-06-06 07:00:00  weekly\n"
            "mod:report(q1.txt)\n  Tue 2099-03-31 08:05:00  monthly (month end)\n",
            list.out);

  // A key is found whatever its case, since it was stored in lower case.
  EXPECT_EQ(0, Run({"remove", "MOD:WEEKLY"}).exit_code);
  // Removing the same key again is an error and not a silent success, so a mistyped key is
  // noticed.
  const auto again = Run({"remove", "mod:weekly"});
  EXPECT_EQ(1, again.exit_code);
  EXPECT_NE(std::string::npos, again.err.find("not scheduled"));
  EXPECT_EQ("mod:report(q1.txt)\n  Tue 2099-03-31 08:05:00  monthly (month end)\n", Run({"list"}).out);
}

TEST_F(Sched, UnusableWordsAndCommandLinesAreRefused) {
  struct Case {
    std::vector<std::string> args;
    int exit;
  };
  // Status 1 means that the command line was understood but a value cannot be used, status 2 that
  // it is malformed. A month and day without --year count as malformed.
  const std::vector<Case> cases = {
      {{"add", "m:f", "--month", "Dec", "--day", "1", "--year", "2099"}, 1},       // not a month name
      {{"add", "m:f", "--month", "May", "--day", "32", "--year", "2099"}, 1},      // no such day
      {{"add", "m:f", "--month", "May", "--day", "1", "--hour", "24", "--year", "2099"}, 1},
      {{"add", "m:f", "--month", "May", "--day", "1", "--year", "2001"}, 1},       // passed
      {{"add", "m:f", "--month", "May", "--day", "1", "--year", "2099", "--every", "hourly"}, 1},
      {{"add", "a|b", "--in", "60"}, 1},                                           // cannot be stored
      {{"add", "m:f", "--month", "May", "--day", "1"}, 2},
      {{"add", "m:f", "--colour", "red"}, 2},
      {{"frobnicate"}, 2},
      {{}, 2},
  };
  for (const Case& c : cases) {
    const auto r = Run(c.args);
    EXPECT_EQ(c.exit, r.exit_code) << testing::PrintToString(c.args) << r.err;
    EXPECT_FALSE(r.err.empty());
  }
  // A refused entry must leave nothing behind, so the schedule is still empty after all the rows.
  EXPECT_EQ("", Run({"list"}).out);
}

TEST_F(Sched, RunPrintsEachKeyAsItFallsDue) {
  // This one-shot falls due after a second and the interval below only after an hour, so it is the
  // one that ends the run.
  ASSERT_EQ(0, Run({"add", "demo:hello(World)", "--in", "1"}).exit_code);
  ASSERT_EQ(0, Run({"add", "demo:tick", "--every", "3600"}).exit_code);
  // The call blocks until one key has fallen due; without --count the test would have no fixed
  // end.
  const auto run = Run({"run", "--count", "1"});
  ASSERT_EQ(0, run.exit_code) << run.err;
  // The text in brackets is handed out as the argument, in lower case like the rest of the key.
  EXPECT_NE(std::string::npos, run.out.find("  demo:hello(world)  argument \"world\"\n")) << run.out;
  // The one-shot is gone, the interval stays.
  const auto list = Run({"list"});
  EXPECT_EQ(std::string::npos, list.out.find("hello"));
  EXPECT_NE(std::string::npos, list.out.find("demo:tick\n")) << list.out;
  EXPECT_NE(std::string::npos, list.out.find("every 3600 s")) << list.out;
}

}  // namespace
