// tests/containers/fastlist_test.cpp
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <string>
#include <vector>

#include <qxcommon/containers.h>

#include "frame/memory.h"
#include "support/sweep.h"

namespace {

// Records of width 4 holding a letter and three fill bytes, so a record
// copied short or shifted by a byte shows in the contents.
std::vector<unsigned char> Rec(char c) { return {static_cast<unsigned char>(c), 0x11, 0x22, 0x33}; }

std::string Contents(const CFastList& l) {
  std::string s;
  for (int i = 0; i < l.Size(); ++i) {
    const unsigned char* r = l.Get(i);
    if (r == nullptr || r[1] != 0x11 || r[2] != 0x22 || r[3] != 0x33) return "corrupt";
    s += static_cast<char>(r[0]);
  }
  return s;
}

// The counts at which the list allocated, found by failing the 1st, 2nd ...
// allocation and seeing which Add reports it. Before the nth growth the list
// holds exactly its capacity, so this is the sequence of capacities (with 0
// for the first allocation). Each failure must leave the list as it was.
std::vector<int> AllocationPoints(int initial, float growth, int adds) {
  std::vector<int> points;
  for (long n = 1;; ++n) {
    CFastList l(4, initial, growth);
    std::string model;
    qx::testing::FailAllocationAt(n);
    int failed_at = -1;
    for (int i = 0; i < adds; ++i) {
      const char c = static_cast<char>('a' + i % 26);
      if (l.Add(l.Size(), Rec(c).data()) != CBR_SUCCESS) {
        failed_at = i;
        break;
      }
      model += c;
    }
    const bool delivered = qx::testing::AllocationFailureDelivered();
    qx::testing::FailAllocationAt(0);
    EXPECT_EQ(model, Contents(l)) << "allocation " << n;
    if (!delivered) break;
    EXPECT_EQ(failed_at, l.Size());
    // The list still works once memory is back.
    EXPECT_EQ(CBR_SUCCESS, l.Add(0, Rec('z').data()));
    points.push_back(failed_at);
  }
  return points;
}

TEST(FastList, OperationsTable) {
  enum Op { kAdd, kSwap, kRemove, kRemoveAll, kAddNull };
  struct Row {
    Op op;
    int a, b;
    char c;
    CBaseResult result;
    const char* after;
  };
  const Row rows[] = {
      {kAdd, 0, 0, 'a', CBR_SUCCESS, "a"},
      {kAdd, 5, 0, 'b', CBR_SUCCESS, "ab"},  // beyond the end: appends
      {kAdd, 0, 0, 'c', CBR_SUCCESS, "cab"},
      {kAdd, 1, 0, 'd', CBR_SUCCESS, "cdab"},
      {kAdd, -1, 0, 'x', CBR_INVALID_PARAMETER, "cdab"},
      {kAddNull, 0, 0, 'x', CBR_INVALID_PARAMETER, "cdab"},
      {kSwap, 0, 3, 0, CBR_SUCCESS, "bdac"},
      {kSwap, 2, 2, 0, CBR_SUCCESS, "bdac"},
      {kSwap, 0, 4, 0, CBR_INVALID_PARAMETER, "bdac"},
      {kSwap, -1, 0, 0, CBR_INVALID_PARAMETER, "bdac"},
      {kRemove, 4, 0, 0, CBR_NOT_FOUND, "bdac"},
      {kRemove, -1, 0, 0, CBR_NOT_FOUND, "bdac"},
      {kRemove, 1, 0, 0, CBR_SUCCESS, "bac"},
      {kRemove, 2, 0, 0, CBR_SUCCESS, "ba"},
      {kRemoveAll, 0, 0, 0, CBR_SUCCESS, ""},
      {kRemove, 0, 0, 0, CBR_NOT_FOUND, ""},
      {kSwap, 0, 0, 0, CBR_INVALID_PARAMETER, ""},
      {kAdd, 3, 0, 'e', CBR_SUCCESS, "e"},
  };
  CFastList l(4, 1, 1.1f);
  int step = 0;
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "step " << step++);
    CBaseResult got = CBR_SUCCESS;
    switch (r.op) {
      case kAdd: got = l.Add(r.a, Rec(r.c).data()); break;
      case kAddNull: got = l.Add(r.a, nullptr); break;
      case kSwap: got = l.Swap(r.a, r.b); break;
      case kRemove: got = l.Remove(r.a); break;
      case kRemoveAll: got = l.RemoveAll(); break;
    }
    EXPECT_EQ(r.result, got);
    EXPECT_EQ(r.after, Contents(l));
    EXPECT_EQ(l.Size(), l.Length());
    EXPECT_EQ(nullptr, l.Get(l.Size()));
    EXPECT_EQ(nullptr, l.Get(-1));
  }
}

TEST(FastList, GrowthSequences) {
  struct Row {
    int initial;
    float growth;
    std::vector<int> points;
  };
  const float nan = std::nanf("");
  const Row rows[] = {
      {1, 1.1f, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 22, 24, 26, 28, 30, 33}},
      {1, 2.0f, {0, 1, 2, 4, 8, 16, 32}},
      {5, 2.0f, {0, 5, 10, 20}},
      // Unusable factors grow one record at a time instead of shrinking the
      // buffer under the records.
      {4, 0.5f, {0, 4, 5, 6, 7, 8, 9, 10}},
      {2, 0.0f, {0, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
      {2, -3.0f, {0, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
      {2, nan, {0, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
      {2, INFINITY, {0, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
      {1, 1.0f, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
      // An initial capacity below 1 allocates room for one record.
      {0, 2.0f, {0, 1, 2, 4, 8}},
      {-7, 2.0f, {0, 1, 2, 4, 8}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "initial " << r.initial << ", growth " << r.growth);
    const int adds = r.points.back() + 1;
    EXPECT_EQ(r.points, AllocationPoints(r.initial, r.growth, adds));
  }
}

TEST(FastList, TenRecordsFromCapacityOne) {
  CFastList l(4, 1, 1.1f);
  for (int i = 0; i < 10; ++i) ASSERT_EQ(CBR_SUCCESS, l.Add(i, Rec(static_cast<char>('a' + i)).data()));
  EXPECT_EQ("abcdefghij", Contents(l));
}

TEST(FastList, WidthZeroRefusesRecords) {
  CFastList l(0, 1, 2.0f);
  const unsigned char r = 1;
  EXPECT_EQ(CBR_INVALID_PARAMETER, l.Add(0, &r));
  EXPECT_EQ(0, l.Size());
}

TEST(FastList, SwapOnAFullListGrowsForItsScratchRecord) {
  CFastList l(4, 2, 2.0f);
  ASSERT_EQ(CBR_SUCCESS, l.Add(0, Rec('a').data()));
  ASSERT_EQ(CBR_SUCCESS, l.Add(1, Rec('b').data()));
  qx::testing::FailAllocationAt(1);
  EXPECT_EQ(CBR_ERROR, l.Swap(0, 1));
  qx::testing::FailAllocationAt(0);
  EXPECT_EQ("ab", Contents(l));
  EXPECT_EQ(CBR_SUCCESS, l.Swap(0, 1));
  EXPECT_EQ("ba", Contents(l));
  // Now there is room: the next swap allocates nothing.
  qx::testing::FailAllocationAt(1);
  EXPECT_EQ(CBR_SUCCESS, l.Swap(1, 0));
  EXPECT_FALSE(qx::testing::AllocationFailureDelivered());
  qx::testing::FailAllocationAt(0);
  EXPECT_EQ("ab", Contents(l));
}

TEST(FastList, RemoveAllKeepsTheBuffer) {
  CFastList l(4, 1, 2.0f);
  for (char c : std::string("abc")) ASSERT_EQ(CBR_SUCCESS, l.Add(9, Rec(c).data()));
  EXPECT_EQ(CBR_SUCCESS, l.RemoveAll());
  EXPECT_EQ(nullptr, l.Get(0));
  qx::testing::FailAllocationAt(1);
  EXPECT_EQ(CBR_SUCCESS, l.Add(0, Rec('x').data()));
  EXPECT_EQ(CBR_SUCCESS, l.Add(0, Rec('y').data()));
  EXPECT_FALSE(qx::testing::AllocationFailureDelivered());
  qx::testing::FailAllocationAt(0);
  EXPECT_EQ("yx", Contents(l));
}

TEST(FastList, CopiesAreDeepAndSelfAssignmentKeepsRecords) {
  CFastList a(4, 1, 2.0f);
  for (char c : std::string("abc")) ASSERT_EQ(CBR_SUCCESS, a.Add(9, Rec(c).data()));
  CFastList& alias = a;  // through a reference, so no compiler flags the self-assignment
  a = alias;
  EXPECT_EQ("abc", Contents(a));

  CFastList b(a);
  CFastList c(4, 1, 1.1f);
  ASSERT_EQ(CBR_SUCCESS, c.Add(0, Rec('q').data()));
  c = a;
  ASSERT_EQ(CBR_SUCCESS, a.Remove(0));
  ASSERT_EQ(CBR_SUCCESS, b.Add(0, Rec('b').data()));
  EXPECT_EQ("bc", Contents(a));
  EXPECT_EQ("babc", Contents(b));
  EXPECT_EQ("abc", Contents(c));

  // An assignment that cannot get memory leaves the target as it was.
  CFastList d(4, 1, 2.0f);
  ASSERT_EQ(CBR_SUCCESS, d.Add(0, Rec('d').data()));
  qx::testing::FailAllocationAt(1);
  d = a;
  qx::testing::FailAllocationAt(0);
  EXPECT_EQ("d", Contents(d));

  // The copy of an unallocated list is unallocated too, and usable.
  CFastList empty(4, 3, 2.0f);
  CFastList e(empty);
  EXPECT_EQ(CBR_SUCCESS, e.Add(0, Rec('e').data()));
  EXPECT_EQ("e", Contents(e));
}

TEST(FastList, EveryAllocationFailureLeavesTheListWorking) {
  qx::test::SweepAllocationFailures([](qx::test::Sweep& s) {
    CFastList l(4, 1, 1.1f);
    std::string model;
    for (int i = 0; i < 30; ++i) {
      const char c = static_cast<char>('a' + i % 26);
      const int at = (i * 7) % (l.Size() + 1);
      const CBaseResult r = l.Add(at, Rec(c).data());
      s.Expect(r == CBR_SUCCESS || r == CBR_ERROR, "Add result");
      if (r == CBR_SUCCESS) model.insert(static_cast<size_t>(at), 1, c);
    }
    if (l.Size() > 1) s.Expect(l.Swap(0, l.Size() - 1) != CBR_INVALID_PARAMETER, "Swap");
    CFastList copy(l);
    s.Expect(copy.Size() == 0 || copy.Size() == l.Size(), "copy all or nothing");
    s.Expect(Contents(l) != "corrupt", "contents intact");
    s.Expect(static_cast<int>(model.size()) == l.Size(), "size follows the model");
  });
}

}  // namespace
