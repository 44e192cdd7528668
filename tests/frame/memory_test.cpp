// tests/frame/memory_test.cpp
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "frame/memory.h"
#include "support/sweep.h"

namespace {

struct Pair {
  int* a = nullptr;
  int* b = nullptr;
  bool ok = false;
  Pair() {
    a = qx::New<int>(1);
    b = qx::New<int>(2);
    ok = a != nullptr && b != nullptr;
    if (!ok) {
      qx::Delete(a);
      qx::Delete(b);
      a = b = nullptr;
    }
  }
  ~Pair() {
    qx::Delete(a);
    qx::Delete(b);
  }
};

TEST(MemorySeam, NthAllocationFails) {
  qx::testing::FailAllocationAt(2);
  void* first = qx::Malloc(8);
  void* second = qx::Malloc(8);
  void* third = qx::Malloc(8);
  EXPECT_NE(nullptr, first);
  EXPECT_EQ(nullptr, second);
  EXPECT_NE(nullptr, third);
  EXPECT_TRUE(qx::testing::AllocationFailureDelivered());
  qx::testing::FailAllocationAt(0);
  qx::Free(first);
  qx::Free(third);
}

TEST(MemorySeam, OverflowingSizesFail) {
  EXPECT_EQ(nullptr, qx::Calloc(SIZE_MAX / 2, 4));
  EXPECT_EQ(nullptr, qx::NewArray<long>(SIZE_MAX / 4));
  int* a = qx::NewArray<int>(3);
  ASSERT_NE(nullptr, a);
  EXPECT_EQ(0, a[2]);
  qx::DeleteArray(a, 3);
}

TEST(MemorySeam, SweepVisitsEveryFailurePoint) {
  std::vector<long> seen;
  qx::test::SweepAllocationFailures([&](qx::test::Sweep& s) {
    Pair p;
    seen.push_back(s.failing());
    s.Expect(p.ok == !s.failed(), "the pair is whole exactly when nothing failed");
  });
  // Failing the first, the second, then a run with fewer allocations than
  // the failure point: the clean run that ends the sweep.
  EXPECT_EQ((std::vector<long>{1, 2, 3}), seen);
}

TEST(MemorySeam, SweepReportsLeaks) {
  // A leak in the body is reported by the sweep: run it inside a scope that
  // expects exactly that failure.
  void* leaked = nullptr;
  EXPECT_NONFATAL_FAILURE(
      qx::test::SweepAllocationFailures([&](qx::test::Sweep&) { leaked = qx::Malloc(4); }),
      "blocks left alive with nothing failing");
  qx::Free(leaked);
}

TEST(MemorySeam, ThreadsAllocateConcurrently) {
  std::atomic<int> failures{0};
  qx::testing::FailAllocationAt(500);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 1000; ++i) {
        void* p = qx::Malloc(16);
        if (p == nullptr) failures.fetch_add(1);
        qx::Free(p);
      }
    });
  for (auto& t : threads) t.join();
  qx::testing::FailAllocationAt(0);
  EXPECT_EQ(1, failures.load());  // exactly one allocation was made to fail
}

}  // namespace
