// tests/threads/mutexqueue_test.cpp — the queue between threads.
#include <gtest/gtest.h>

#include <qxcommon/threads.h>

#include <climits>
#include <vector>

#include "frame/memory.h"
#include "platform/clock.h"
#include "support/sweep.h"
#include "threads/mutexqueue.h"
#include "threads_testing.h"

namespace {

using qx::test::NowMs;

// Turns a number into an item. The tests compare these pointers but do not dereference them. P(0)
// would be null, which Consumer also returns when it has nothing, so numbering starts at 1.
void* P(uintptr_t v) { return reinterpret_cast<void*>(v); }

// Gives each test its own zeroed and initialized queue. GoogleTest runs TearDown even when SetUp
// has failed, so cleanup must accept a queue that was not fully set up.
class Queue : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(0, InitializeMutexQueue(&q)); }
  void TearDown() override { CleanupMutexQueue(&q); }
  MutexQueue q{};
};

TEST_F(Queue, FirstInFirstOut) {
  for (uintptr_t i = 1; i <= 3; ++i) ASSERT_EQ(0, Producer(&q, P(i)));
  EXPECT_EQ(3, ConsumerNumQueued(&q));
  for (uintptr_t i = 1; i <= 3; ++i) EXPECT_EQ(P(i), Consumer(&q, 0));
  EXPECT_EQ(0, ConsumerNumQueued(&q));
  EXPECT_EQ(nullptr, q.head);
  // Refilled after running dry: the new item is head and tail at once.
  ASSERT_EQ(0, Producer(&q, P(4)));
  EXPECT_EQ(q.head, q.tail);
  ASSERT_EQ(0, Producer(&q, P(5)));
  // 0xFFFFFFFF and ULONG_MAX are different values where long has 64 bits. Both stand for no limit,
  // but with an item waiting the call returns at once.
  EXPECT_EQ(P(4), Consumer(&q, 0xFFFFFFFFul));
  EXPECT_EQ(P(5), Consumer(&q, ULONG_MAX));
}

TEST_F(Queue, EmptyQueueTimeOuts) {
  EXPECT_EQ(nullptr, Consumer(&q, 0));
  const int64_t start = NowMs();
  EXPECT_EQ(nullptr, Consumer(&q, 50));
  // Only the lower bound is checked, because a busy machine can make the wait longer.
  EXPECT_GE(NowMs() - start, 50);
}

TEST_F(Queue, AnUnlimitedConsumerIsWokenByAProducerOnAnotherThread) {
  for (unsigned long timeout : {0xFFFFFFFFul, ULONG_MAX, 60000ul}) {
    SCOPED_TRACE(testing::Message() << "timeout " << timeout);
    std::thread producer([&] {
      // The pause gives the consumer time to block, so that it is woken rather than finding the
      // item already there.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      EXPECT_EQ(0, Producer(&q, P(42)));
    });
    EXPECT_EQ(P(42), Consumer(&q, timeout));
    producer.join();
  }
}

uint32_t g_tick = 0;
uint32_t FakeTicks() noexcept { return g_tick; }

TEST_F(Queue, TimeQueuedIsTheOldestItemsTick) {
  // The tick source is process-wide, so the last line of the test takes the fake out again.
  qx::platform::testing::SetClock(nullptr, &FakeTicks);
  EXPECT_EQ(0ul, ConsumerTimeQueued(&q));
  g_tick = 0xFFFFFFF0u;  // near the wrap: handed back zero-extended
  ASSERT_EQ(0, Producer(&q, P(1)));
  g_tick = 500;
  ASSERT_EQ(0, Producer(&q, P(2)));
  // The result is the tick at which the oldest item was queued, not the time elapsed since: it
  // stays 0xFFFFFFF0 although the clock now reads 500. Sign extension would give a much larger
  // number where long has 64 bits.
  EXPECT_EQ(0xFFFFFFF0ul, ConsumerTimeQueued(&q));
  EXPECT_EQ(0xFFFFFFF0ul, ConsumerTimeQueued(&q)) << "it does not change while the item waits";
  EXPECT_EQ(P(1), Consumer(&q, 0));
  EXPECT_EQ(500ul, ConsumerTimeQueued(&q));
  EXPECT_EQ(P(2), Consumer(&q, 0));
  EXPECT_EQ(0ul, ConsumerTimeQueued(&q));
  qx::platform::testing::SetClock(nullptr, nullptr);
}

TEST_F(Queue, ACountWithoutAnItemGivesNullAndReleasesTheLock) {
  // A count the chain cannot match (a surplus release) must give null and
  // leave the lock free for everyone else.
  ASSERT_EQ(0, VThreadSemUp(q.items));
  EXPECT_EQ(nullptr, Consumer(&q, 0));
  std::atomic<int> result{99};
  // The producer runs on another thread because a lock that lets its owner in again would hide a
  // forgotten release on this one.
  std::thread other([&] { result = Producer(&q, P(3)); });
  other.join();  // would hang if the lock were still held
  EXPECT_EQ(0, result.load());
  EXPECT_EQ(P(3), Consumer(&q, 0));
}

TEST_F(Queue, TryConsumeTellsANullItemFromAnEmptyQueue) {
  // The starting value shows whether the call wrote to its output.
  void* item = P(99);
  EXPECT_FALSE(qx::TryConsume(&q, &item));
  EXPECT_EQ(P(99), item) << "nothing taken, nothing written";
  // Null is a valid item here. Consumer would return the same null for an empty queue, so only the
  // result of TryConsume tells the two apart.
  ASSERT_EQ(0, Producer(&q, nullptr));
  ASSERT_EQ(0, Producer(&q, P(7)));
  ASSERT_TRUE(qx::TryConsume(&q, &item));
  EXPECT_EQ(nullptr, item);
  ASSERT_TRUE(qx::TryConsume(&q, &item));
  EXPECT_EQ(P(7), item);
  EXPECT_FALSE(qx::TryConsume(&q, &item));
  EXPECT_EQ(0, ConsumerNumQueued(&q));
  // The semaphore stayed in step: a waiting consumer finds nothing either.
  EXPECT_EQ(nullptr, Consumer(&q, 0));
  // Zeroed but not initialized, so it has neither lock nor semaphore.
  MutexQueue unusable{};
  EXPECT_FALSE(qx::TryConsume(&unusable, &item));
}

TEST_F(Queue, AnInterruptedUnlimitedWaitStillGetsTheItem) {
  // The starting value stands for "not returned yet"; a wait that ended early would replace it
  // with null.
  std::atomic<void*> got{P(99)};
  qx::test::Gate waiting;
  std::thread consumer([&] {
    // Opened just before the call, so the gate proves only that the thread got this far. The 30 ms
    // below leave time to enter the wait and be interrupted there.
    waiting.Open();
    got = Consumer(&q, 0xFFFFFFFFul);
  });
  waiting.Wait();
  {
    qx::test::Interrupter interrupter(consumer.native_handle());
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  EXPECT_EQ(P(99), got.load()) << "an interruption ended the wait";
  ASSERT_EQ(0, Producer(&q, P(7)));
  consumer.join();
  EXPECT_EQ(P(7), got.load());
  EXPECT_EQ(0, ConsumerNumQueued(&q));
}

// Items are (producer << 32) | sequence. Every item must arrive exactly once,
// and what one consumer takes from one producer must arrive in that
// producer's order.
void RunManyProducersAndConsumers(int producers, int consumers, int per_producer, unsigned long timeout) {
  SCOPED_TRACE(testing::Message() << producers << " producers, " << consumers << " consumers, timeout "
                                  << timeout);
  MutexQueue q{};
  ASSERT_EQ(0, InitializeMutexQueue(&q));
  // All bits set cannot be a real item, since producer numbers are small. Sequences start at 1, so
  // even the first item of producer 0 is not null.
  const uintptr_t kStop = ~uintptr_t{0};
  // One list per consumer, so that the threads record what they took without sharing a lock.
  std::vector<std::vector<uintptr_t>> taken(static_cast<size_t>(consumers));
  std::vector<std::thread> threads;
  for (int c = 0; c < consumers; ++c)
    threads.emplace_back([&, c] {
      for (;;) {
        void* item = Consumer(&q, timeout);
        if (item == nullptr) continue;  // a timed wait ran out
        const auto v = reinterpret_cast<uintptr_t>(item);
        if (v == kStop) return;
        taken[static_cast<size_t>(c)].push_back(v);
      }
    });
  std::vector<std::thread> makers;
  for (int p = 0; p < producers; ++p)
    makers.emplace_back([&, p] {
      // Producer 2's item 5 becomes 0x200000005, from which the check below gets both parts back.
      for (int i = 1; i <= per_producer; ++i)
        ASSERT_EQ(0, Producer(&q, P((uintptr_t(p) << 32) | uintptr_t(i))));
    });
  for (auto& t : makers) t.join();
  // The stop marks go in after all producers have finished, so first-in first-out order puts them
  // behind every real item. Each consumer leaves after taking one, so there must be exactly one
  // for each.
  for (int c = 0; c < consumers; ++c) ASSERT_EQ(0, Producer(&q, P(kStop)));
  for (auto& t : threads) t.join();

  // One counter per item, with slot 0 of each producer unused. With 10000 items each, item 5 of
  // producer 2 is at 2 * 10001 + 5 = 20007.
  std::vector<int> seen(static_cast<size_t>(producers) * static_cast<size_t>(per_producer + 1), 0);
  for (const auto& list : taken) {
    std::vector<uintptr_t> last(static_cast<size_t>(producers), 0);
    for (uintptr_t v : list) {
      const size_t p = v >> 32;
      const uintptr_t seq = v & 0xFFFFFFFFu;
      ASSERT_LT(p, static_cast<size_t>(producers));
      // Gaps are fine because other consumers take items too, but within one list the numbers of a
      // producer must rise.
      ASSERT_GT(seq, last[p]) << "producer " << p << "'s order broken";
      last[p] = seq;
      ++seen[p * static_cast<size_t>(per_producer + 1) + seq];
    }
  }
  // A lost item leaves 0 here and one delivered twice leaves 2.
  for (int p = 0; p < producers; ++p)
    for (int i = 1; i <= per_producer; ++i)
      ASSERT_EQ(1, seen[static_cast<size_t>(p) * static_cast<size_t>(per_producer + 1) + static_cast<size_t>(i)])
          << "item " << i << " of producer " << p;
  EXPECT_EQ(0, ConsumerNumQueued(&q));
  EXPECT_EQ(0ul, ConsumerTimeQueued(&q));
  CleanupMutexQueue(&q);
}

TEST(MutexQueue, ManyProducersAndConsumers) {
  RunManyProducersAndConsumers(1, 1, 20000, ULONG_MAX);
  RunManyProducersAndConsumers(4, 4, 10000, 0xFFFFFFFFul);
  RunManyProducersAndConsumers(4, 2, 5000, 2);  // timed waits that often run out
  RunManyProducersAndConsumers(2, 4, 5000, 0);  // polling consumers
}

TEST(MutexQueue, NullQueueIsRefused) {
  // The two functions report failure differently: initializing gives an error number, Producer
  // gives -1.
  EXPECT_EQ(9, InitializeMutexQueue(nullptr));
  EXPECT_EQ(-1, Producer(nullptr, P(1)));
  EXPECT_EQ(nullptr, Consumer(nullptr, 0));
  EXPECT_EQ(nullptr, Consumer(nullptr, ULONG_MAX));
  EXPECT_EQ(0, ConsumerNumQueued(nullptr));
  EXPECT_EQ(0ul, ConsumerTimeQueued(nullptr));
  CleanupMutexQueue(nullptr);
}

TEST(MutexQueue, CleanupDropsQueuedNodesAndTwiceIsHarmless) {
  // Counting starts before initialization, so that the lock, the semaphore and the three queued
  // nodes are all in the balance, which must come back to 0.
  qx::testing::StartCountingBlocks();
  MutexQueue q{};
  ASSERT_EQ(0, InitializeMutexQueue(&q));
  for (uintptr_t i = 1; i <= 3; ++i) ASSERT_EQ(0, Producer(&q, P(i)));
  CleanupMutexQueue(&q);
  EXPECT_EQ(nullptr, q.lock);
  EXPECT_EQ(nullptr, q.items);
  EXPECT_EQ(nullptr, q.head);
  // The pointers were cleared by the first call, so this one finds nothing to release.
  CleanupMutexQueue(&q);
  EXPECT_EQ(-1, Producer(&q, P(1))) << "a cleaned-up queue is not usable";
  EXPECT_EQ(nullptr, Consumer(&q, 0));
  EXPECT_EQ(0, qx::testing::StopCountingBlocks());
}

TEST(MutexQueue, EveryAllocationFailureIsReported) {
  qx::test::SweepAllocationFailures([](qx::test::Sweep& s) {
    MutexQueue q{};
    if (InitializeMutexQueue(&q) != 0) {
      // Whichever allocation failed, the other part must not be left set, because this run returns
      // without a cleanup.
      s.Expect(q.lock == nullptr && q.items == nullptr, "nothing left behind");
      return;
    }
    int queued = 0;
    for (uintptr_t i = 1; i <= 3; ++i) {
      const int rc = Producer(&q, P(i));
      s.Expect(rc == 0 || rc == -1, "producer result");
      if (rc == 0) ++queued;
    }
    // Only pushes that returned 0 may count. If the second of three fails, the count must be 2 and
    // the loop below must get exactly two items.
    s.Expect(ConsumerNumQueued(&q) == queued, "count after a lost node");
    int consumed = 0;
    while (Consumer(&q, 0) != nullptr) ++consumed;
    s.Expect(consumed == queued, "a failed producer wakes nobody");
    CleanupMutexQueue(&q);
  });
}

TEST(CMutexQueue, WorksAndReportsALostItem) {
  CMutexQueue q;
  ASSERT_EQ(0, q.status);
  EXPECT_EQ(0, q.Producer(P(1)));
  EXPECT_EQ(1, q.numQueued());
  EXPECT_NE(0ul, q.timeQueued());
  // Makes the next allocation fail; 0 switches that off again before the queue is used further.
  qx::testing::FailAllocationAt(1);
  EXPECT_EQ(-1, q.Producer(P(2))) << "a node that could not be made is a failure";
  qx::testing::FailAllocationAt(0);
  EXPECT_EQ(1, q.numQueued());
  EXPECT_EQ(P(1), q.Consumer(0));
  EXPECT_EQ(nullptr, q.Consumer(0));
}

TEST(CMutexQueue, UnusableQueueRefusesEverything) {
  for (long fail : {1L, 2L}) {  // the lock, then the semaphore
    SCOPED_TRACE(testing::Message() << "allocation " << fail << " failing");
    qx::testing::StartCountingBlocks();
    {
      qx::testing::FailAllocationAt(fail);
      CMutexQueue q;
      qx::testing::FailAllocationAt(0);
      EXPECT_EQ(9, q.status);
      // The class hands back its status from construction, 9, where the plain function gives -1
      // for an unusable queue.
      EXPECT_EQ(9, q.Producer(P(1)));
      EXPECT_EQ(nullptr, q.Consumer(0));
      // Even an unlimited wait must return at once, since there is nothing that could ever wake
      // it.
      EXPECT_EQ(nullptr, q.Consumer(ULONG_MAX));
      EXPECT_EQ(0, q.numQueued());
      EXPECT_EQ(0ul, q.timeQueued());
    }
    EXPECT_EQ(0, qx::testing::StopCountingBlocks());
  }
}

}  // namespace
