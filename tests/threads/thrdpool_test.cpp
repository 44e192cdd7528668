// tests/threads/thrdpool_test.cpp — the self-sizing pool, on real threads.
//
// Idle time is measured in monotonic seconds through a seam, so retirement
// is tested by moving that clock instead of sleeping.
#include <gtest/gtest.h>

#include <qxcommon/threads.h>

#include <climits>
#include <string>
#include <vector>

#include "frame/memory.h"
#include "platform/threads.h"
#include "support/sweep.h"
#include "threads/thrdpool.h"
#include "threads_testing.h"

namespace {

using qx::test::Gate;
using qx::test::WaitUntil;
using qx::testing::ThreadPoolCounts;

std::atomic<int64_t> g_seconds{1000};
int64_t FakeSeconds() noexcept { return g_seconds.load(); }

class Pool : public ::testing::Test {
 protected:
  void SetUp() override {
    threads_before_ = qx::test::BaselineThreads();
    qx::platform::testing::SetMonotonicSeconds(&FakeSeconds);
  }
  void TearDown() override {
    qx::platform::testing::SetMonotonicSeconds(nullptr);
    EXPECT_TRUE(WaitUntil([&] { return qx::test::ThreadsInProcess() == threads_before_; }))
        << "the pool left threads running";
  }
  int threads_before_ = 0;
};

// A job that reports it started, then waits for the test to release it, and
// tracks how many such jobs run at once.
struct Blocking {
  Gate release;
  std::atomic<int> started{0};
  std::atomic<int> finished{0};
  std::atomic<int> running{0};
  std::atomic<int> most{0};
  static void Run(void* arg) {
    auto* b = static_cast<Blocking*>(arg);
    const int now = ++b->running;
    int seen = b->most.load();
    while (now > seen && !b->most.compare_exchange_weak(seen, now)) {
    }
    ++b->started;
    b->release.Wait();
    --b->running;
    ++b->finished;
  }
};

void Count(void* arg) { ++*static_cast<std::atomic<int>*>(arg); }

TEST(ThreadPool, InvalidArgumentsAreRefusedAndTheHandleCleared) {
  struct Row {
    int minimum, maximum, idle;
  };
  const Row rows[] = {{-1, 4, 0}, {3, 2, 0}, {0, 0, 0}, {0, 4, -1}, {0, -1, 0}};
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.minimum << ", " << r.maximum << ", " << r.idle);
    ThreadPool* p = reinterpret_cast<ThreadPool*>(&p);
    EXPECT_EQ(0, _ThreadPoolInitialize(&p, r.minimum, r.maximum, r.idle, 0, 1, "x", "f", 1));
    EXPECT_EQ(nullptr, p);
  }
  EXPECT_EQ(0, _ThreadPoolInitialize(nullptr, 0, 1, 0, 0, 1, "x", "f", 1));
  EXPECT_EQ(0, ThreadPoolRun(nullptr, &Count, nullptr));
  EXPECT_EQ(0, ThreadPoolUpdate(nullptr));
  EXPECT_EQ(0, ThreadPoolCleanup(nullptr, -1));

  CThreadPool bad(0, 0);
  EXPECT_EQ(0, bad.initialised);
  std::atomic<int> n{0};
  EXPECT_EQ(0, bad.Run(&Count, &n));
  EXPECT_EQ(0, bad.Update());
  CThreadPool negative_idle(0, 2, -5);
  EXPECT_EQ(0, negative_idle.initialised);
}

TEST_F(Pool, StartsItsMinimumAndTheFirstJobStartsAThreadWhenThereIsNone) {
  CThreadPool three(3, 5);
  ASSERT_EQ(1, three.initialised);
  EXPECT_EQ(3, ThreadPoolCounts(three.m_tp).live);

  CThreadPool p(0, 4);
  ASSERT_EQ(1, p.initialised);
  EXPECT_EQ(0, ThreadPoolCounts(p.m_tp).live);
  std::atomic<int> n{0};
  EXPECT_EQ(1, p.Run(&Count, &n));
  EXPECT_EQ(1, ThreadPoolCounts(p.m_tp).live);
  EXPECT_TRUE(WaitUntil([&] { return n.load() == 1; }));
}

TEST_F(Pool, GrowsToItsMaximumAndNeverRunsMoreJobsAtOnce) {
  CThreadPool p(0, 3);
  ASSERT_EQ(1, p.initialised);
  Blocking b;
  // Each job waits until the one before has started, so no thread is idle
  // when the next job comes and the pool must grow.
  for (int i = 1; i <= 3; ++i) {
    ASSERT_EQ(1, p.Run(&Blocking::Run, &b));
    ASSERT_TRUE(WaitUntil([&] { return b.started.load() == i; }));
    EXPECT_EQ(i, ThreadPoolCounts(p.m_tp).live);
  }
  for (int i = 0; i < 7; ++i) ASSERT_EQ(1, p.Run(&Blocking::Run, &b));
  EXPECT_EQ(3, ThreadPoolCounts(p.m_tp).live);
  EXPECT_EQ(0, p.Update()) << "at its maximum the grow step attempts nothing";
  b.release.Open();
  ASSERT_TRUE(WaitUntil([&] { return b.finished.load() == 10; }));
  EXPECT_EQ(3, b.most.load());
  EXPECT_EQ(3, ThreadPoolCounts(p.m_tp).live);
}

TEST_F(Pool, UpdateRetiresThreadsIdleLongerThanTheIdleTimeDownToTheMinimum) {
  struct Row {
    int64_t idle_for;  // seconds the clock moves on
    int exits;         // threads that end
  };
  const Row rows[] = {{5, 0}, {6, 2}};  // "longer than" is strict
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "idle for " << r.idle_for << " s");
    CThreadPool p(1, 4, 5);
    ASSERT_EQ(1, p.initialised);
    Blocking b;
    for (int i = 1; i <= 3; ++i) {
      ASSERT_EQ(1, p.Run(&Blocking::Run, &b));
      ASSERT_TRUE(WaitUntil([&] { return b.started.load() == i; }));
    }
    b.release.Open();
    ASSERT_TRUE(WaitUntil([&] { return ThreadPoolCounts(p.m_tp).idle == 3; }));
    g_seconds += r.idle_for;
    EXPECT_EQ(1, p.Update());
    // The update itself may already join a thread that ended quickly; the
    // rest count as live until the next update joins them.
    ASSERT_TRUE(WaitUntil([&] {
      const auto c = ThreadPoolCounts(p.m_tp);
      return c.live - c.exited == 3 - r.exits;
    }));
    EXPECT_EQ(1, p.Update());
    EXPECT_EQ(3 - r.exits, ThreadPoolCounts(p.m_tp).live);
    EXPECT_EQ(0, ThreadPoolCounts(p.m_tp).exited);
    // The survivors still run jobs.
    std::atomic<int> n{0};
    ASSERT_EQ(1, p.Run(&Count, &n));
    EXPECT_TRUE(WaitUntil([&] { return n.load() == 1; }));
  }
}

// Updates that follow each other before the told threads have ended must
// not tell more threads to end than may go: the pool keeps its minimum.
TEST_F(Pool, UpdatesInQuickSuccessionNeverRetireBelowTheMinimum) {
  CThreadPool p(1, 2, 0);
  ASSERT_EQ(1, p.initialised);
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE(round);
    Blocking b;  // two jobs at once: the pool has two threads
    for (int i = 1; i <= 2; ++i) {
      ASSERT_EQ(1, p.Run(&Blocking::Run, &b));
      ASSERT_TRUE(WaitUntil([&] { return b.started.load() == i; }));
    }
    b.release.Open();
    ASSERT_TRUE(WaitUntil([&] { return ThreadPoolCounts(p.m_tp).idle == 2; }));
    g_seconds += 1;
    // The first tells one thread to end; the others come while it takes
    // the signal and before it has counted itself off.
    for (int i = 0; i < 50; ++i) (void)p.Update();
    ASSERT_TRUE(WaitUntil([&] {
      const auto c = ThreadPoolCounts(p.m_tp);
      return c.live - c.exited == 1 && c.idle == 1;
    })) << "live " << ThreadPoolCounts(p.m_tp).live << ", ended " << ThreadPoolCounts(p.m_tp).exited;
    EXPECT_EQ(1, p.Update());  // joins the one that ended
    ASSERT_EQ(1, ThreadPoolCounts(p.m_tp).live);
  }
}

TEST_F(Pool, AJobAfterEveryThreadRetiredAtTheMaximumStillRuns) {
  CThreadPool p(0, 2, 0);
  ASSERT_EQ(1, p.initialised);
  Blocking b;
  ASSERT_EQ(1, p.Run(&Blocking::Run, &b));
  ASSERT_TRUE(WaitUntil([&] { return b.started.load() == 1; }));
  ASSERT_EQ(1, p.Run(&Blocking::Run, &b));
  ASSERT_TRUE(WaitUntil([&] { return b.started.load() == 2; }));
  b.release.Open();
  ASSERT_TRUE(WaitUntil([&] { return ThreadPoolCounts(p.m_tp).idle == 2; }));
  g_seconds += 1;
  EXPECT_EQ(1, p.Update());
  ASSERT_TRUE(WaitUntil([&] {
    const auto c = ThreadPoolCounts(p.m_tp);
    return c.live == c.exited;  // every thread has ended; the unjoined still count
  }));
  std::atomic<int> n{0};
  ASSERT_EQ(1, p.Run(&Count, &n));
  EXPECT_TRUE(WaitUntil([&] { return n.load() == 1; })) << "the job was stranded";
}

TEST_F(Pool, CleanupWithoutLimitWaitsForRunningJobsAndDropsQueuedOnes) {
  qx::testing::StartCountingBlocks();
  ThreadPool* p = nullptr;
  ASSERT_EQ(1, _ThreadPoolInitialize(&p, 1, 1, 600, 0, 1, "test", __FILE__, __LINE__));
  Blocking b;
  std::atomic<int> queued_ran{0};
  ASSERT_EQ(1, ThreadPoolRun(p, &Blocking::Run, &b));
  ASSERT_TRUE(WaitUntil([&] { return b.started.load() == 1; }));
  ASSERT_EQ(1, ThreadPoolRun(p, &Count, &queued_ran));
  ASSERT_EQ(1, ThreadPoolRun(p, &Count, &queued_ran));
  std::atomic<bool> returned{false};
  std::thread cleaner([&] {
    EXPECT_EQ(1, ThreadPoolCleanup(p, -1));
    returned = true;
  });
  // The pool is stopping before the running job may end, so the order of
  // events is fixed.
  ASSERT_TRUE(WaitUntil([&] { return ThreadPoolCounts(p).stopping == 1; }));
  EXPECT_FALSE(returned.load());
  b.release.Open();
  cleaner.join();
  EXPECT_EQ(1, b.finished.load());
  EXPECT_EQ(0, queued_ran.load());
  EXPECT_EQ(0, qx::testing::StopCountingBlocks()) << "queued job records are released";
}

TEST_F(Pool, CleanupThatStopsWaitingLeavesTheRecordToTheLastWorker) {
  qx::testing::StartCountingBlocks();
  ThreadPool* p = nullptr;
  ASSERT_EQ(1, _ThreadPoolInitialize(&p, 2, 2, 600, 0, 1, "test", __FILE__, __LINE__));
  Blocking b;
  ASSERT_EQ(1, ThreadPoolRun(p, &Blocking::Run, &b));
  ASSERT_TRUE(WaitUntil([&] { return b.started.load() == 1; }));
  const int64_t start = qx::test::NowMs();
  EXPECT_EQ(1, ThreadPoolCleanup(p, 30));
  EXPECT_GE(qx::test::NowMs() - start, 30);
  b.release.Open();  // the job returns into a pool its owner has let go
  ASSERT_TRUE(WaitUntil([&] { return qx::test::ThreadsInProcess() == threads_before_; }));
  EXPECT_EQ(1, b.finished.load());
  EXPECT_EQ(0, qx::testing::StopCountingBlocks());
}

struct SelfCleanup {
  ThreadPool* pool = nullptr;
  std::atomic<int> result{99};
};

void CleanUpMyOwnPool(void* arg) {
  auto* s = static_cast<SelfCleanup*>(arg);
  s->result = ThreadPoolCleanup(s->pool, -1);
}

TEST_F(Pool, AJobMayCleanUpItsOwnPool) {
  qx::testing::StartCountingBlocks();
  SelfCleanup s;
  ASSERT_EQ(1, _ThreadPoolInitialize(&s.pool, 2, 3, 600, 0, 1, "self", __FILE__, __LINE__));
  ASSERT_EQ(1, ThreadPoolRun(s.pool, &CleanUpMyOwnPool, &s));
  ASSERT_TRUE(WaitUntil([&] { return s.result.load() != 99; })) << "the job's clean-up never returned";
  EXPECT_EQ(1, s.result.load());
  ASSERT_TRUE(WaitUntil([&] { return qx::test::ThreadsInProcess() == threads_before_; }));
  EXPECT_EQ(0, qx::testing::StopCountingBlocks());
}

TEST_F(Pool, ConcurrentRunsAndUpdatesRunEveryJobOnce) {
  CThreadPool p(0, 4, 0);
  ASSERT_EQ(1, p.initialised);
  constexpr int kCallers = 4;
  constexpr int kJobs = 2000;
  std::atomic<int> ran{0};
  std::atomic<int> refused{0};
  std::vector<std::thread> callers;
  for (int c = 0; c < kCallers; ++c)
    callers.emplace_back([&] {
      for (int i = 0; i < kJobs; ++i) {
        if (p.Run(&Count, &ran) != 1) ++refused;
        if (i % 16 == 0) {
          g_seconds += 1;  // let idle threads retire while jobs keep coming
          p.Update();
        }
      }
    });
  for (auto& t : callers) t.join();
  EXPECT_EQ(0, refused.load());
  // Jobs queued behind exit signals need a later update to get a thread.
  ASSERT_TRUE(WaitUntil([&] {
    p.Update();
    return ran.load() == kCallers * kJobs;
  }));
  EXPECT_LE(ThreadPoolCounts(p.m_tp).live, 4);
}

// An update retires the idle thread by queueing its exit signal; a job
// queued right behind that signal finds the thread still counted idle, so
// no thread is added for it. Nobody calls the pool again: the retiring
// thread itself must see the job and stay to run it.
TEST_F(Pool, AJobQueuedWhileItsThreadRetiresStillRuns) {
  CThreadPool p(0, 1, 0);
  ASSERT_EQ(1, p.initialised);
  std::atomic<int> ran{0};
  for (int i = 1; i <= 500; ++i) {
    ASSERT_EQ(1, p.Run(&Count, &ran));
    ASSERT_TRUE(WaitUntil([&] { return ran.load() == 2 * i - 1; }));
    g_seconds += 1;
    ASSERT_EQ(1, p.Update());  // the thread, idle past its time, is told to end
    ASSERT_EQ(1, p.Run(&Count, &ran));
    ASSERT_TRUE(WaitUntil([&] { return ran.load() == 2 * i; })) << "a job was left without a thread, round " << i;
  }
}

TEST_F(Pool, BurstsAfterTheWorkersFellAsleepAllRun) {
  // Workers look for work a short while after a job, then sleep; a job
  // queued as they go to sleep must still wake one. Bursts from several
  // threads, each waiting for its own jobs, then pausing longer than that.
  CThreadPool p(4, 4, 600);
  ASSERT_EQ(1, p.initialised);
  constexpr int kCallers = 3;
  constexpr int kBursts = 30;
  std::atomic<int> ran[kCallers] = {};
  std::vector<std::thread> callers;
  for (int c = 0; c < kCallers; ++c)
    callers.emplace_back([&, c] {
      int queued = 0;
      for (int b = 0; b < kBursts; ++b) {
        for (int i = (b + c) % 5; i >= 0; --i) queued += p.Run(&Count, &ran[c]);
        EXPECT_TRUE(WaitUntil([&] { return ran[c].load() == queued; }))
            << "caller " << c << ", burst " << b << ": " << ran[c].load() << " of " << queued;
        VThreadDelay(1 + (b % 3));
      }
    });
  for (auto& t : callers) t.join();
}

TEST_F(Pool, LabelIsBoundedAndNamesItsPlace) {
  ThreadPool* p = nullptr;
  const std::string long_label(300, 'L');
  const std::string long_file(300, 'F');
  ASSERT_EQ(1, _ThreadPoolInitialize(&p, 0, 1, 0, 0, 1, long_label.c_str(), long_file.c_str(), 7));
  EXPECT_EQ(127u, strlen(qx::testing::ThreadPoolLabel(p)));
  EXPECT_EQ(0, long_label.compare(0, 127, qx::testing::ThreadPoolLabel(p)));
  EXPECT_EQ(1, ThreadPoolCleanup(p, -1));

  ASSERT_EQ(1, _ThreadPoolInitialize(&p, 0, 1, 0, 0, 1, nullptr, nullptr, 12));
  EXPECT_STREQ(" (:12)", qx::testing::ThreadPoolLabel(p));
  EXPECT_EQ(1, ThreadPoolCleanup(p, -1));

  ASSERT_EQ(1, _ThreadPoolInitialize(&p, 0, 1, 0, 0, 1, "tp", "pool.cpp", 42));
  EXPECT_STREQ("tp (pool.cpp:42)", qx::testing::ThreadPoolLabel(p));
  EXPECT_EQ(1, ThreadPoolCleanup(p, -1));
}

TEST_F(Pool, EveryAllocationFailureIsReportedAndLeaksNothing) {
  qx::test::SweepAllocationFailures([](qx::test::Sweep& s) {
    ThreadPool* p = reinterpret_cast<ThreadPool*>(&p);
    if (_ThreadPoolInitialize(&p, 2, 3, 0, 0, 1, "sweep", __FILE__, __LINE__) != 1) {
      s.Expect(p == nullptr, "handle cleared after a failed initialisation");
      return;
    }
    std::atomic<int> ran{0};
    int accepted = 0;
    for (int i = 0; i < 3; ++i) accepted += ThreadPoolRun(p, &Count, &ran);
    s.Expect(WaitUntil([&] { return ran.load() == accepted; }), "every accepted job runs");
    ThreadPoolCleanup(p, -1);
    s.Expect(ran.load() == accepted, "a refused job never runs");
  });
}

}  // namespace
