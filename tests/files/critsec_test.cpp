// tests/files/critsec_test.cpp — the process critical section between
// processes and threads.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include <qxcommon/files.h>

#include "child.h"
#include "support/sweep.h"
#include "support/tempdir.h"

namespace {

// Uses lstat so that a symbolic link counts as existing by itself, even when its target does not.
bool PathExists(const std::string& p) {
  struct stat st {};
  return lstat(p.c_str(), &st) == 0;
}

TEST(ProcessCriticalSection, FourProcessesCountWithoutLosingARound) {
  qx::test::TempDir dir;
  const std::string counter = dir.File("counter.txt"), name = dir.File("counter.ini");
  ASSERT_TRUE(qx::test::WriteFile(counter, "0\n"));
  std::vector<std::unique_ptr<qx::test::Child>> children;
  for (int i = 0; i < 4; ++i) {
    // Each child adds 500 to the number in the file, so four must reach 2000. Two that read the
    // same value at once would lose a round and leave less. The lock file takes the name's stem,
    // so "counter.ini" is guarded by "counter.lck".
    children.push_back(std::make_unique<qx::test::Child>(std::vector<std::string>{"count", name, counter, "500"}));
  }
  // Every child's input is closed before the first Wait, so none is held up while the test waits
  // for another.
  for (auto& c : children) c->Release();
  for (auto& c : children) EXPECT_EQ(0, c->Wait());
  EXPECT_EQ("2000\n", qx::test::ReadFile(counter));
  EXPECT_FALSE(PathExists(dir.File("counter.lck")));
}

TEST(ProcessCriticalSection, ThreadsOfOneProcessExcludeEachOther) {
  qx::test::TempDir dir;
  const std::string name = dir.File("threads.ini");
  std::atomic<int> inside{0};
  std::atomic<int> overlaps{0}, failures{0};
  int total = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 200; ++i) {
        // The long limit lets a slow machine queue four threads without a false failure.
        if (EnterProcessCriticalSection(name.c_str(), 60000) != 1) {
          ++failures;
          continue;
        }
        // fetch_add returns the value before the addition; anything but zero means another thread
        // is inside too.
        if (inside.fetch_add(1) != 0) ++overlaps;
        ++total;  // guarded by the lock alone
        // Has to come before leaving, or the next thread to enter would still see 1 and count an
        // overlap. The plain total reaches 4 times 200, or 800, only if no addition is lost.
        inside.fetch_sub(1);
        if (LeaveProcessCriticalSection(name.c_str()) != 1) ++failures;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(0, failures.load());
  EXPECT_EQ(0, overlaps.load());
  EXPECT_EQ(800, total);
}

TEST(ProcessCriticalSection, HeldElsewhereWaitsThenTakesOver) {
  qx::test::TempDir dir;
  const std::string name = dir.File("x.ini");
  qx::test::Child holder({"lock", name});
  // Blocks until the child reports that it holds the lock, so the attempts below cannot come too
  // early.
  ASSERT_EQ("ok", holder.ReadLine());
  EXPECT_TRUE(PathExists(dir.File("x.lck")));
  // A limit of zero tries once and gives up; 150 waits that long first. Both return 0 while the
  // child holds on.
  EXPECT_EQ(0, EnterProcessCriticalSection(name.c_str(), 0));
  EXPECT_EQ(0, EnterProcessCriticalSection(name.c_str(), 150));
  // Lets go 200 milliseconds later, so that the call below is already waiting and must notice the
  // release well within its limit of 5000.
  std::thread releaser([&] {
    usleep(200 * 1000);
    holder.Release();
  });
  EXPECT_EQ(1, EnterProcessCriticalSection(name.c_str(), 5000));
  // Joined before Wait, since the thread uses the same Child object.
  releaser.join();
  EXPECT_EQ(0, holder.Wait());
  EXPECT_EQ(1, LeaveProcessCriticalSection(name.c_str()));
}

TEST(ProcessCriticalSection, NotReentrantAndLeftByADeadProcess) {
  qx::test::TempDir dir;
  const std::string name = dir.File("queue");
  ASSERT_EQ(1, EnterProcessCriticalSection(name.c_str(), 0));
  EXPECT_TRUE(PathExists(dir.File("queue.lck")));
  EXPECT_EQ(0, EnterProcessCriticalSection(name.c_str(), 0));  // even on this thread
  EXPECT_EQ(1, LeaveProcessCriticalSection(name.c_str()));
  // A second leave finds nothing entered under the name and returns 0.
  EXPECT_EQ(0, LeaveProcessCriticalSection(name.c_str()));
  EXPECT_FALSE(PathExists(dir.File("queue.lck")));

  // A holder that died leaves its lock file behind, open by nobody.
  qx::test::Child dead({"lockexit", name});
  ASSERT_EQ("ok", dead.ReadLine());
  EXPECT_EQ(0, dead.Wait());
  EXPECT_TRUE(PathExists(dir.File("queue.lck")));
  // The file alone does not mean the lock is held. The system dropped the dead process's hold, so
  // even a limit of zero is enough to take over.
  EXPECT_EQ(1, EnterProcessCriticalSection(name.c_str(), 0));
  EXPECT_EQ(1, LeaveProcessCriticalSection(name.c_str()));
}

TEST(ProcessCriticalSection, LeaveUsesTheNameAsEntered) {
  // Names match ignoring case, but on Linux 'X.lck' and 'x.lck' are two
  // files: leaving must remove our own, never another process's.
  qx::test::TempDir dir;
  const std::string lower = dir.File("x.ini"), upper = dir.File("X.ini");
  qx::test::Child other({"lock", lower});
  ASSERT_EQ("ok", other.ReadLine());
  // Succeeds although the other process holds "x.lck", because the capital name leads to a
  // different file.
  ASSERT_EQ(1, EnterProcessCriticalSection(upper.c_str(), 0));
  // The lower-case name finds the entry made with the capital one. The file to remove comes from
  // the name stored at entry; one built from this argument would be the other process's "x.lck".
  EXPECT_EQ(1, LeaveProcessCriticalSection(lower.c_str()));
  EXPECT_FALSE(PathExists(dir.File("X.lck")));
  EXPECT_TRUE(PathExists(dir.File("x.lck")));
  EXPECT_EQ(0, EnterProcessCriticalSection(lower.c_str(), 0));  // still the other's
  other.Release();
  EXPECT_EQ(0, other.Wait());
  EXPECT_EQ(0, LeaveProcessCriticalSection(nullptr));
  EXPECT_EQ(0, LeaveProcessCriticalSection(""));
  EXPECT_EQ(0, LeaveProcessCriticalSection(dir.File("never.ini").c_str()));
}

TEST(ProcessCriticalSection, TheLockFileNeverTouchesData) {
  qx::test::TempDir dir;
  // A name that is its own lock file would lock (and then remove) itself.
  EXPECT_EQ(0, EnterProcessCriticalSection(dir.File("self.lck").c_str(), 0));
  // Null and empty names are refused on entering as well as on leaving.
  EXPECT_EQ(0, EnterProcessCriticalSection(nullptr, 0));
  EXPECT_EQ(0, EnterProcessCriticalSection("", 0));

  // A long name without an extension: its lock file is the name + ".lck",
  // never the data file itself, and leaving finds the whole name again.
  const std::string data = dir.File(std::string(250, 'n'));
  ASSERT_TRUE(qx::test::WriteFile(data, "payload"));
  // Linux allows 255 bytes in a file name; 250 and the four of ".lck" make 254, so the lock file
  // can still be created.
  ASSERT_EQ(1, EnterProcessCriticalSection(data.c_str(), 0));
  EXPECT_EQ("payload", qx::test::ReadFile(data));
  EXPECT_EQ(1, LeaveProcessCriticalSection(data.c_str()));
  EXPECT_EQ("payload", qx::test::ReadFile(data));
  EXPECT_FALSE(PathExists(data + ".lck"));

  // A planted link in place of the lock file is not followed.
  const std::string target = dir.File("precious.txt");
  ASSERT_TRUE(qx::test::WriteFile(target, "keep me"));
  ASSERT_EQ(0, symlink(target.c_str(), dir.File("trap.lck").c_str()));
  // Entering fails instead of opening the link's target, and the target keeps its content.
  EXPECT_EQ(0, EnterProcessCriticalSection(dir.File("trap.ini").c_str(), 0));
  EXPECT_EQ("keep me", qx::test::ReadFile(target));
}

TEST(ProcessCriticalSection, RunningOutOfMemoryLeaksNothing) {
  qx::test::TempDir dir;
  const std::string name = dir.File("sweep.ini");
  qx::test::SweepAllocationFailures([&](qx::test::Sweep& s) {
    const int entered = EnterProcessCriticalSection(name.c_str(), 0);
    if (!s.failed()) s.Expect(entered == 1, "entered");
    // Once entered, leaving must succeed even when memory is short, or the name would stay locked
    // for the rest of the process.
    if (entered == 1) s.Expect(LeaveProcessCriticalSection(name.c_str()) == 1, "left");
    // A lock file may remain only after an entry that failed.
    s.Expect(!PathExists(dir.File("sweep.lck")) || entered == 0, "lock file removed");
  });
}

TEST(ProcessCriticalSection, WindowsFormNames) {
  qx::test::TempDir dir;
  ASSERT_EQ(0, setenv("QXCOMMON_DRIVE_C", dir.path().c_str(), 1));
  ASSERT_EQ(0, mkdir(dir.File("d").c_str(), 0700));
  ASSERT_EQ(1, EnterProcessCriticalSection("C:\\d\\sched.ini", 0));
  EXPECT_TRUE(PathExists(dir.File("d/sched.lck")));
  // Leaves with different case in every part of the name. The directory on disk is "d", not "D",
  // so the lock file is found only through the name as it was entered.
  EXPECT_EQ(1, LeaveProcessCriticalSection("c:\\D\\SCHED.INI"));
  EXPECT_FALSE(PathExists(dir.File("d/sched.lck")));
  unsetenv("QXCOMMON_DRIVE_C");
}

}  // namespace
