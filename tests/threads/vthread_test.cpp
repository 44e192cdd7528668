// tests/threads/vthread_test.cpp — threads, semaphores, critical sections and
// the per-object lock, on real threads.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <qxcommon/threads.h>

#include <climits>
#include <vector>

#include "frame/memory.h"
#include "platform/threads.h"
#include "support/sweep.h"
#include "threads/global_lock.h"
#include "threads_testing.h"

namespace {

using qx::test::Gate;
using qx::test::NowMs;

// The exit code travels in the pointer itself and no memory is read through it, so callers pass a
// number cast to void*. Widths matter: 0xFFFFFFFF goes out through uintptr_t and comes back
// unchanged when narrowed to unsigned int.
unsigned int ReturnArg(void* arg) { return static_cast<unsigned int>(reinterpret_cast<uintptr_t>(arg)); }

// The flag is set by the destructor alone, so a true value proves the stack frame holding this
// object was unwound. The flag must outlive the thread that sets it.
struct SetOnDestruction {
  std::atomic<bool>* flag;
  ~SetOnDestruction() { *flag = true; }
};

struct ExitArgs {
  unsigned int code;
  std::atomic<bool> unwound{false};
};

// The guard lives in this frame, so unwound turns true when VThreadExit unwinds through it. Should
// the call return instead, the thread would end with 1, which the join sees as a mismatch for the
// other codes in the table.
unsigned int ExitThroughVThreadExit(void* arg) {
  auto* a = static_cast<ExitArgs*>(arg);
  SetOnDestruction guard{&a->unwound};
  VThreadExit(a->code);
  return 1;  // never reached
}

// Returns 7 so that a joiner whose code variable starts at 0 can tell that the value came from
// this thread. The thread stays alive until the gate opens, which lets a test decide when a join
// can succeed.
unsigned int WaitForGate(void* arg) {
  static_cast<Gate*>(arg)->Wait();
  return 7;
}

TEST(VThread, ExitCodesComeBackWhateverTheirValue) {
  // 259 is the value a still-running thread reports on Windows; here it is an
  // exit code like any other and the join must not wait on it.
  const unsigned int codes[] = {0u, 1u, 258u, 259u, 260u, 0x7FFFFFFFu, 0xFFFFFFFFu};
  // Each code goes through three routes: a plain return with an unlimited join, a plain return
  // with a timed join, and VThreadExit. The handle variable is reused because each successful join
  // has finished with the previous thread.
  for (unsigned int code : codes) {
    SCOPED_TRACE(testing::Message() << "code " << code);
    void* arg = reinterpret_cast<void*>(static_cast<uintptr_t>(code));
    VThreadHandle t = nullptr;
    ASSERT_EQ(0, VThreadCreate(&t, &ReturnArg, arg));
    // 12345 is not in the table, so a match proves that the join wrote the exit code.
    unsigned int got = 12345;
    EXPECT_EQ(0, VThreadJoin(&got, t));
    EXPECT_EQ(code, got);

    ASSERT_EQ(0, VThreadCreateEx(&t, &ReturnArg, arg, 99));
    got = 12345;
    EXPECT_EQ(0, TimeoutJoin(&got, t, 10000));
    EXPECT_EQ(code, got);

    // Declared inside the loop so that unwound starts false for each code. The join below ends the
    // thread before this object goes out of scope.
    ExitArgs ea;
    ea.code = code;
    ASSERT_EQ(0, VThreadCreate(&t, &ExitThroughVThreadExit, &ea));
    got = 12345;
    EXPECT_EQ(0, VThreadJoin(&got, t));
    EXPECT_EQ(code, got);
    EXPECT_TRUE(ea.unwound.load()) << "VThreadExit must unwind the thread's stack";
  }
}

TEST(VThread, JoinAcceptsANullExitCodePointer) {
  VThreadHandle t = nullptr;
  ASSERT_EQ(0, VThreadCreate(&t, &ReturnArg, nullptr));
  EXPECT_EQ(0, VThreadJoin(nullptr, t));
  ASSERT_EQ(0, VThreadCreate(&t, &ReturnArg, nullptr));
  EXPECT_EQ(0, TimeoutJoin(nullptr, t, 10000));
}

TEST(VThread, TimedJoinOfARunningThreadTimesOutAndLeavesTheHandleOpen) {
  Gate gate;
  VThreadHandle t = nullptr;
  ASSERT_EQ(0, VThreadCreate(&t, &WaitForGate, &gate));
  // The gate is still closed, so a zero time-out must report 1 at once. Neither this nor the 40 ms
  // time-out may consume the handle, because the last join still has to fetch the 7 through it.
  EXPECT_EQ(1, TimeoutJoin(nullptr, t, 0));
  const int64_t start = NowMs();
  EXPECT_EQ(1, TimeoutJoin(nullptr, t, 40));
  EXPECT_GE(NowMs() - start, 40);
  gate.Open();
  unsigned int code = 0;
  EXPECT_EQ(0, TimeoutJoin(&code, t, -1));  // -1 reads as 0xFFFFFFFF: no limit
  EXPECT_EQ(7u, code);
}

// The new thread may run before its creator can rely on the stored handle, so ready is opened
// after VThreadCreate returns and orders the write of self before its use. Both results start at
// 0, the success value, so a -1 shows that the join was really tried and refused.
struct SelfJoin {
  VThreadHandle self = nullptr;
  Gate ready;
  int join = 0;
  int timed = 0;
};

unsigned int JoinMyself(void* arg) {
  auto* s = static_cast<SelfJoin*>(arg);
  s->ready.Wait();
  s->join = VThreadJoin(nullptr, s->self);
  s->timed = TimeoutJoin(nullptr, s->self, 10);
  return 0;
}

TEST(VThread, JoinFailuresGiveMinusOne) {
  EXPECT_EQ(-1, VThreadJoin(nullptr, nullptr));
  EXPECT_EQ(-1, TimeoutJoin(nullptr, nullptr, 10));
  EXPECT_EQ(-1, VThreadCreate(nullptr, &ReturnArg, nullptr));
  // Starts as a non-null junk value, so the null check below proves that a refused creation clears
  // the handle.
  VThreadHandle t = reinterpret_cast<VThreadHandle>(&t);
  EXPECT_EQ(-1, VThreadCreate(&t, nullptr, nullptr));
  EXPECT_EQ(nullptr, t);

  // A thread joining itself would wait for ever; it fails and its handle
  // stays usable for the real join.
  SelfJoin s;
  ASSERT_EQ(0, VThreadCreate(&s.self, &JoinMyself, &s));
  s.ready.Open();
  unsigned int code = 1;
  EXPECT_EQ(0, VThreadJoin(&code, s.self));
  EXPECT_EQ(-1, s.join);
  EXPECT_EQ(-1, s.timed);
  EXPECT_EQ(0u, code);
}

TEST(VThread, CreationFailsCleanlyWhenMemoryRunsOut) {
  // The expected result follows from whether this run had an allocation fail: -1 with a null
  // handle, or 0 with a usable one. Joining on success keeps a thread from one run from reaching
  // into the next.
  qx::test::SweepAllocationFailures([](qx::test::Sweep& s) {
    VThreadHandle t = nullptr;
    const int rc = VThreadCreate(&t, &ReturnArg, nullptr);
    s.Expect(rc == (s.failed() ? -1 : 0), "result");
    s.Expect((t == nullptr) == (rc != 0), "handle");
    if (rc == 0) s.Expect(VThreadJoin(nullptr, t) == 0, "join");
  });
}

// On Linux the nice value belongs to the single thread, so PRIO_PROCESS with a kernel thread id
// reads just that thread. The thread must still be running, which the caller's closed gate
// ensures.
int NiceOf(VThreadHandle t) {
  errno = 0;
  return getpriority(PRIO_PROCESS,
                     static_cast<id_t>(qx::platform::ThreadKernelId(reinterpret_cast<qx::platform::Thread*>(t))));
}

TEST(VThread, PriorityLevelsMoveTheThreadsNiceValue) {
  Gate gate;
  VThreadHandle t = nullptr;
  ASSERT_EQ(0, VThreadCreate(&t, &WaitForGate, &gate));
  const int base = NiceOf(t);
  EXPECT_EQ(-1, VThreadSetPriority(t, 3));
  EXPECT_EQ(-1, VThreadSetPriority(t, -1));
  EXPECT_EQ(base, NiceOf(t)) << "a refused level changes nothing";
  EXPECT_EQ(-1, VThreadSetPriority(nullptr, 1));

  EXPECT_EQ(0, VThreadSetPriority(t, 0));  // lowering is always allowed
  EXPECT_EQ(base + 1, NiceOf(t));
  // Back to normal and above need CAP_SYS_NICE once lowered: either the call
  // works and the value moves, or it fails and the value stays.
  for (int level : {1, 2}) {
    // Read again for each level, because the previous level may have been refused and left the
    // value where it was.
    const int before = NiceOf(t);
    const int rc = VThreadSetPriority(t, level);
    ASSERT_TRUE(rc == 0 || rc == -1);
    // Levels 0, 1 and 2 stand for nice values base + 1, base and base - 1. With base 0, level 1
    // gives 0 + 1 - 1 = 0 and level 2 gives 0 + 1 - 2 = -1.
    EXPECT_EQ(rc == 0 ? base + 1 - level : before, NiceOf(t)) << "level " << level;
  }
  gate.Open();
  EXPECT_EQ(0, VThreadJoin(nullptr, t));
}

TEST(VThread, DelayAndYield) {
  EXPECT_EQ(-1, VThreadDelay(-1));
  EXPECT_EQ(-1, VThreadDelay(INT_MIN));
  EXPECT_EQ(0, VThreadDelay(0));
  const int64_t start = NowMs();
  EXPECT_EQ(0, VThreadDelay(30));
  EXPECT_GE(NowMs() - start, 30);
  VThreadYield();
  // Read as a signed 32-bit number, 0x80000000 is INT_MIN, so the class refuses it as VThreadDelay
  // does above.
  EXPECT_EQ(-1, CVThread::Delay(0x80000000ul));
  EXPECT_EQ(0, CVThread::Delay(1));
}

TEST(VThread, SleepsAndTimedWaitsAreNotShortenedByInterruptions) {
  // Signals hit this very thread about once a millisecond, and the handler lacks SA_RESTART. A
  // sleep or wait that did not resume for the remaining time would end after about 1 ms instead of
  // 80.
  qx::test::Interrupter interrupter(pthread_self());
  int64_t start = NowMs();
  EXPECT_EQ(0, VThreadDelay(80));
  EXPECT_GE(NowMs() - start, 80);

  VThreadSemHandle s = nullptr;
  ASSERT_EQ(0, VThreadSemCreate(&s, 0));
  start = NowMs();
  EXPECT_EQ(1, VThreadSemTimeoutDown(s, 80));
  EXPECT_GE(NowMs() - start, 80);
  interrupter.Stop();
  // Without this check the test could pass with no signal ever sent, proving nothing.
  EXPECT_GT(interrupter.sent(), 0);
  EXPECT_EQ(0, VThreadSemDelete(s));
}

// --- Semaphores ---------------------------------------------------------------

TEST(VThreadSem, ResultsOfCreateUpAndDown) {
  VThreadSemHandle s = reinterpret_cast<VThreadSemHandle>(&s);
  EXPECT_EQ(-1, VThreadSemCreate(&s, -1));
  EXPECT_EQ(nullptr, s);
  EXPECT_EQ(-1, VThreadSemCreate(nullptr, 0));

  // The count of 2 is used up by the next two downs, so the third finds the semaphore empty and
  // reports 1.
  ASSERT_EQ(0, VThreadSemCreate(&s, 2));
  EXPECT_EQ(0, VThreadSemDown(s));
  EXPECT_EQ(0, VThreadSemTimeoutDown(s, 0));
  EXPECT_EQ(1, VThreadSemTimeoutDown(s, 0)) << "empty: a zero time-out polls";
  const int64_t start = NowMs();
  // Unlike TimeoutJoin, where -1 means no limit, a semaphore's handle function treats -1 as an
  // error like any other negative value.
  EXPECT_EQ(-1, VThreadSemTimeoutDown(s, -5));
  EXPECT_EQ(-1, VThreadSemTimeoutDown(s, -1));
  EXPECT_LT(NowMs() - start, 5000) << "a negative time-out must not wait";
  EXPECT_EQ(0, VThreadSemUp(s));
  EXPECT_EQ(0, VThreadSemTimeoutDown(s, 1000));
  EXPECT_EQ(0, VThreadSemDelete(s));

  EXPECT_EQ(-1, VThreadSemUp(nullptr));
  EXPECT_EQ(-1, VThreadSemDown(nullptr));
  EXPECT_EQ(-1, VThreadSemTimeoutDown(nullptr, 0));
  EXPECT_EQ(-1, VThreadSemDelete(nullptr));
}

TEST(VThreadSem, UpPastTheMaximumFails) {
  VThreadSemHandle s = nullptr;
  ASSERT_EQ(0, VThreadSemCreate(&s, 0x7FFFFFFF));
  // The refused Up must leave the count at 0x7FFFFFFF. The Down then lowers it to 0x7FFFFFFE,
  // which makes room for the next Up to succeed.
  EXPECT_EQ(-1, VThreadSemUp(s));
  EXPECT_EQ(0, VThreadSemDown(s));
  EXPECT_EQ(0, VThreadSemUp(s));
  EXPECT_EQ(0, VThreadSemDelete(s));
}

TEST(VThreadSem, TimedWaitLastsAtLeastItsTimeOut) {
  VThreadSemHandle s = nullptr;
  ASSERT_EQ(0, VThreadSemCreate(&s, 0));
  const int64_t start = NowMs();
  EXPECT_EQ(1, VThreadSemTimeoutDown(s, 50));
  EXPECT_GE(NowMs() - start, 50);
  EXPECT_EQ(0, VThreadSemDelete(s));
}

TEST(VThreadSem, ClassTimeOutsAtOrAboveThirtyTwoBitsWaitWithoutLimit) {
  // Each of these must wait until the other thread's Up, not fail or poll.
  const unsigned long forever[] = {0xFFFFFFFFul, 0x100000000ul, ULONG_MAX};
  // A wrong conversion would show at once: 0xFFFFFFFF taken as a plain int is -1 and would fail,
  // and 0x100000000 cut to 32 bits is 0 and would poll, giving 1. The 20 ms sleep makes it likely
  // that Down is already waiting when Up comes.
  for (unsigned long timeout : forever) {
    SCOPED_TRACE(testing::Message() << "timeout " << timeout);
    CVThreadSem sem(0);
    ASSERT_EQ(0, sem.error);
    std::thread upper([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      EXPECT_EQ(0, sem.Up());
    });
    EXPECT_EQ(0, sem.Down(timeout));
    upper.join();
  }
  CVThreadSem sem(1);
  EXPECT_EQ(0, sem.Down(0));
  EXPECT_EQ(1, sem.Down(0));
  EXPECT_EQ(-1, sem.Down(0x80000000ul)) << "the upper half of 32 bits is a negative time-out";
  EXPECT_EQ(-1, sem.Down(0xFFFFFFFEul));
}

TEST(VThreadSem, UnlimitedDownSurvivesInterruptions) {
  CVThreadSem sem(0);
  // 99 is no result of Down, so it means the wait has not ended yet.
  std::atomic<int> result{99};
  Gate waiting;
  std::thread waiter([&] {
    waiting.Open();
    result = sem.Down(0xFFFFFFFFul);
  });
  waiting.Wait();
  {
    // The inner scope stops the signals before the waiter is released and joined, since
    // pthread_kill must not be given a thread that has been joined.
    qx::test::Interrupter interrupter(waiter.native_handle());
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(99, result.load()) << "an interruption ended the wait";
  }
  EXPECT_EQ(0, sem.Up());
  waiter.join();
  EXPECT_EQ(0, result.load());
}

TEST(VThreadSem, FailedCreationMakesUpAndDownFail) {
  // The injected failure covers just the constructor and is switched off before the checks, so
  // that no other allocation meets it.
  qx::testing::FailAllocationAt(1);
  CVThreadSem sem(0);
  qx::testing::FailAllocationAt(0);
  EXPECT_EQ(-1, sem.error);
  EXPECT_EQ(-1, sem.Up());
  EXPECT_EQ(-1, sem.Down(0));
  // With no semaphore behind the object, even an unlimited Down has to return instead of waiting
  // for an Up that cannot come.
  EXPECT_EQ(-1, sem.Down(0xFFFFFFFFul));
}

// --- Critical sections and the per-object lock ----------------------------------

TEST(VThreadCritSec, IsReentrantAndExcludesOtherThreadsUntilFullyLeft) {
  CVThreadCritSec cs;
  ASSERT_EQ(0, cs.error);
  // Three enters need three leaves. The other thread starts while the section is held, and after
  // two leaves its Up must still not have arrived. Only the third leave lets it in.
  cs.Enter();
  cs.Enter();
  cs.Enter();
  CVThreadSem entered(0);
  std::thread other([&] {
    cs.Enter();
    entered.Up();
    cs.Leave();
  });
  cs.Leave();
  cs.Leave();
  EXPECT_EQ(1, entered.Down(50)) << "the lock is still held once";
  cs.Leave();
  EXPECT_EQ(0, entered.Down(0xFFFFFFFFul));
  other.join();
}

TEST(VThreadCritSec, HandleFunctions) {
  VThreadCritSecHandle h = reinterpret_cast<VThreadCritSecHandle>(&h);
  EXPECT_EQ(-1, VThreadCritSecCreate(nullptr));
  qx::testing::FailAllocationAt(1);
  EXPECT_EQ(-1, VThreadCritSecCreate(&h));
  qx::testing::FailAllocationAt(0);
  EXPECT_EQ(nullptr, h);
  ASSERT_EQ(0, VThreadCritSecCreate(&h));
  VThreadCritSecEnter(h);
  VThreadCritSecEnter(h);
  VThreadCritSecLeave(h);
  VThreadCritSecLeave(h);
  VThreadCritSecDelete(h);
  // These three calls have no result to check; the test requires that a null handle makes them
  // return harmlessly.
  VThreadCritSecDelete(nullptr);
  VThreadCritSecEnter(nullptr);
  VThreadCritSecLeave(nullptr);
}

TEST(VThreadCritSec, FailedCreationDoesNothing) {
  qx::testing::FailAllocationAt(1);
  CVThreadCritSec cs;
  qx::testing::FailAllocationAt(0);
  EXPECT_EQ(-1, cs.error);
  // Both calls must return although there is no section to enter; they give no exclusion here.
  cs.Enter();
  cs.Leave();
}

qx::GlobalLock g_counter_lock;  // constant-initialised: no constructor runs

// The counter is a plain long, so overlapping increments could be lost and make the total fall
// short of 4 * 20000 = 80000. Locking twice per round also checks that the owner can re-enter
// without blocking itself.
TEST(VThreadCritSec, LocksKeepAnUnguardedCounterExact) {
  constexpr int kThreads = 4;
  constexpr int kRounds = 20000;
  struct Variant {
    const char* name;
    std::function<void()> lock, unlock;
  };
  CMultiThreaded mt;
  const Variant variants[] = {
      {"CMultiThreaded", [&] { mt.LockMT(); }, [&] { mt.UnlockMT(); }},
      {"GlobalLock", [] { g_counter_lock.Lock(); }, [] { g_counter_lock.Unlock(); }},
  };
  for (const Variant& v : variants) {
    SCOPED_TRACE(v.name);
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&] {
        for (int i = 0; i < kRounds; ++i) {
          v.lock();
          v.lock();  // re-entrant
          ++counter;
          v.unlock();
          v.unlock();
        }
      });
    for (auto& th : threads) th.join();
    EXPECT_EQ(long{kThreads} * kRounds, counter);
  }
}

TEST(CMultiThreaded, CopiesAndAssignmentsNeverShareALock) {
  CMultiThreaded a;
  CMultiThreaded b(a);
  EXPECT_NE(a.m_lock.handle, b.m_lock.handle);
  const VThreadCritSecHandle before = b.m_lock.handle;
  // Assignment must leave the target's own lock in place; replacing the handle could pull a lock
  // away from a thread that holds it.
  b = a;
  EXPECT_EQ(before, b.m_lock.handle);
  // Holding one object's lock does not block another's.
  a.LockMT();
  std::thread other([&] {
    b.LockMT();
    b.UnlockMT();
  });
  // If the two objects shared a lock, the other thread would block on it while this thread waits
  // here, and the join would never return.
  other.join();
  a.UnlockMT();
}

// --- CVThread ---------------------------------------------------------------------

TEST(CVThread, CreateTwiceFailsAndTheFirstThreadStillJoins) {
  Gate gate;
  CVThread t(&WaitForGate, 0);
  ASSERT_EQ(0, t.Create(&gate));
  // The refused second Create must not disturb the thread already held, which the join below still
  // collects with its 7.
  EXPECT_EQ(-1, t.Create(&gate));
  gate.Open();
  unsigned long code = 0;
  EXPECT_EQ(0, t.Join(0xFFFFFFFFul, &code));
  EXPECT_EQ(7ul, code);
  EXPECT_EQ(nullptr, t.thread);
  EXPECT_EQ(-1, t.Join(0xFFFFFFFFul, &code)) << "no thread held";
}

TEST(CVThread, JoinTimeOutsAndLimits) {
  struct Row {
    unsigned long timeout;
    bool release_first;
    int result;
  };
  const Row rows[] = {
      {0, false, 1},            {30, false, 1},           {10000, true, 0},
      {0xFFFFFFFFul, true, 0},  {ULONG_MAX, true, 0},     {0x123456789ul, true, 0},
  };
  // Threads that time out run on, so their gates must outlive the loop.
  const int threads_before = qx::test::BaselineThreads();
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "timeout " << r.timeout);
    // The row's index picks its gate, so each row has its own and a thread left over from an
    // earlier row is not affected by a later reset.
    Gate& gate = qx::test::LingeringGate(static_cast<size_t>(&r - rows));
    CVThread t(&WaitForGate, 0);
    ASSERT_EQ(0, t.Create(&gate));
    if (r.release_first) gate.Open();
    const int64_t start = NowMs();
    EXPECT_EQ(r.result, t.Join(r.timeout, nullptr));
    if (r.result == 1) {
      EXPECT_GE(NowMs() - start, static_cast<int64_t>(r.timeout));
    }
    EXPECT_EQ(nullptr, t.thread) << "the object forgets the thread after any join";
    // A new thread may be started at once; the timed-out one runs on.
    Gate second;
    // This gate may live on the stack, because the unlimited join below ends its thread before the
    // scope closes.
    ASSERT_EQ(0, t.Create(&second));
    second.Open();
    // Releases the thread that timed out. For rows that opened the gate earlier this changes
    // nothing.
    gate.Open();
    unsigned long code = 0;
    EXPECT_EQ(0, t.Join(ULONG_MAX, &code));
    EXPECT_EQ(7ul, code);
  }
  // The forgotten threads can no longer be joined, so their end is seen by the process's thread
  // count falling back to the baseline.
  EXPECT_TRUE(qx::test::WaitUntil([&] { return qx::test::ThreadsInProcess() == threads_before; }));
}

TEST(CVThread, ForgottenThreadsLeaveNothingBehind) {
  // A timed-out join and the destructor both let go of a running thread;
  // its record must go, and the thread must end on its own.
  const int threads_before = qx::test::BaselineThreads();
  // Counting starts after the baseline is taken, so whatever the helper thread allocated there
  // stays out of the count.
  qx::testing::StartCountingBlocks();
  Gate& gate = qx::test::LingeringGate(0);
  {
    CVThread timed(&WaitForGate, 0);
    ASSERT_EQ(0, timed.Create(&gate));
    EXPECT_EQ(1, timed.Join(0, nullptr));
    CVThread dropped(&WaitForGate, 0);
    ASSERT_EQ(0, dropped.Create(&gate));
  }
  gate.Open();
  // The thread count must settle before the blocks are counted, since a forgotten thread still
  // running may hold its record.
  EXPECT_TRUE(qx::test::WaitUntil([&] { return qx::test::ThreadsInProcess() == threads_before; }));
  EXPECT_EQ(0, qx::testing::StopCountingBlocks());
}

TEST(CVThread, ConcurrentJoinsJoinOnce) {
  for (int round = 0; round < 200; ++round) {
    CVThread t(&ReturnArg, 0);
    ASSERT_EQ(0, t.Create(reinterpret_cast<void*>(uintptr_t{5})));
    std::atomic<int> zeros{0}, minus{0};
    // Two threads race for one handle. One must collect the exit code 5 and the other must be told
    // -1, whichever comes first; the rounds repeat the race to vary its timing.
    auto join = [&] {
      unsigned long code = 0;
      const int rc = t.Join(ULONG_MAX, &code);
      if (rc == 0 && code == 5) ++zeros;
      if (rc == -1) ++minus;
    };
    std::thread a(join), b(join);
    a.join();
    b.join();
    ASSERT_EQ(1, zeros.load()) << "round " << round;
    ASSERT_EQ(1, minus.load()) << "round " << round;
  }
}

TEST(CVThread, FailedCreationIsKeptAndJoinRefuses) {
  CVThread t(&ReturnArg, 0);
  qx::testing::FailAllocationAt(1);
  EXPECT_EQ(-1, t.Create(nullptr));
  qx::testing::FailAllocationAt(0);
  EXPECT_EQ(-1, t.createResult);
  // The join must refuse at once even without a time limit, as no thread is held. The failed
  // attempt does not spoil the object: the next Create succeeds.
  EXPECT_EQ(-1, t.Join(ULONG_MAX, nullptr));
  ASSERT_EQ(0, t.Create(nullptr));
  EXPECT_EQ(0, t.Join(ULONG_MAX, nullptr));
}

}  // namespace
