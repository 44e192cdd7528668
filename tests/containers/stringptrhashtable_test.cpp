// tests/containers/stringptrhashtable_test.cpp
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <qxcommon/containers.h>

#include "frame/memory.h"
#include "support/sweep.h"

namespace {

// Exercises a string-keyed table that owns CCString objects: lookups hand out pointers to the
// stored objects, while copying walks and table copies work on new ones. Ownership is checked by
// comparing pointers and by counting allocator blocks around one call, so a leak shows as a net
// count above zero. The later tests run writers against a reader and make allocations fail part
// way through the work.
std::string LongKey(int i) { return "a-key-long-enough-to-live-outside-" + std::to_string(i); }

// Live blocks of the library's allocator made (positive) or released by `f`.
template <class F>
long BlocksAfter(F&& f) {
  // The count brackets nothing but the callable, so whatever a test needs beforehand, such as the
  // table itself, has to be built outside it.
  qx::testing::StartCountingBlocks();
  f();
  return qx::testing::StopCountingBlocks();
}

TEST(StringPtrHashTable, OwnsTheObjectsItStores) {
  CCStringPtrHashTable_MT t;
  ASSERT_EQ(CBR_SUCCESS, t.Add("a", "1"));
  CCString* a = t.GetCCStringPtr("a");
  ASSERT_NE(nullptr, a);
  EXPECT_STREQ("1", *a);
  EXPECT_EQ(a, t.GetCCStringPtr("a"));  // the stored object itself
  // A duplicate keeps nothing of the new value.
  EXPECT_EQ(0, BlocksAfter([&] { EXPECT_EQ(CBR_ALREADY_EXISTS, t.Add("a", "2")); }));
  EXPECT_STREQ("1", *t.GetCCStringPtr("a"));
  EXPECT_EQ(CBR_SUCCESS, t.Replace("a", "2"));
  EXPECT_STREQ("2", *t.GetCCStringPtr("a"));
  EXPECT_EQ(CBR_SUCCESS, t.Add("null", nullptr));  // an empty CCString
  EXPECT_STREQ("", *t.GetCCStringPtr("null"));
  EXPECT_EQ(CBR_SUCCESS, t.Add("", "empty key"));
  // Removal destroys the object (and the key is the text with its NUL).
  EXPECT_EQ(CBR_INVALID_PARAMETER, t.Remove(nullptr));
  EXPECT_EQ(CBR_NOT_FOUND, t.Remove("b"));
  // Strictly below -1 demands a net release of two or more blocks, so freeing the object but not
  // its buffer fails here.
  EXPECT_LT(BlocksAfter([&] { EXPECT_EQ(CBR_SUCCESS, t.Remove("a")); }), -1);  // object and buffer
  EXPECT_EQ(nullptr, t.GetCCStringPtr("a"));
  EXPECT_EQ(nullptr, t.GetCCStringPtr(nullptr));
  EXPECT_EQ(CBR_INVALID_PARAMETER, t.Add(nullptr, "v"));
  EXPECT_EQ(CBR_INVALID_PARAMETER, t.Replace(nullptr, "v"));
  // "null" and the empty key remain; "a" was removed, and the calls refused for a null key added
  // nothing.
  EXPECT_EQ(2, t.Size());
}

TEST(StringPtrHashTable, RefusedInsertionsLeakNothing) {
  CCStringPtrHashTable_MT t;
  // A table in the CBR_ERROR state refuses Add and Replace with that same code until the state is
  // set back.
  t.SetState(CBR_ERROR);
  EXPECT_EQ(0, BlocksAfter([&] {
    EXPECT_EQ(CBR_ERROR, t.Add("k", "a value long enough to need a buffer of its own"));
    EXPECT_EQ(CBR_ERROR, t.Replace("k", "v"));
  }));
  t.SetState(CBR_SUCCESS);
  // With the state reset, the refusal now comes from the null key and not from the earlier error.
  EXPECT_EQ(0, BlocksAfter([&] { EXPECT_EQ(CBR_INVALID_PARAMETER, t.Add(nullptr, "v")); }));
  EXPECT_EQ(0, t.Size());
}

TEST(StringPtrHashTable, CopyingWalksAndAssignmentsMakeNewObjects) {
  CCStringPtrHashTable_MT t;
  // Each value is the number its key was built from, so a walk can get from a value back to its
  // key without relying on the order.
  for (int i = 0; i < 5; ++i) ASSERT_EQ(CBR_SUCCESS, t.Add(LongKey(i).c_str(), std::to_string(i).c_str()));
  CCString* stored = t.GetCCStringPtr(LongKey(2).c_str());
  for (unsigned long flags : {HASH_ITER_VALUES, HASH_ITER_VALUES | HASH_ITER_NOCOPY}) {
    CBaseHashTableIterator_MT it(t, flags);
    int n = 0;
    while (const void* p = it.nextElement()) {
      const auto* s = static_cast<const CCString*>(p);
      EXPECT_EQ((flags & HASH_ITER_NOCOPY) != 0,
                s == t.GetCCStringPtr(LongKey(atoi(*s)).c_str()));  // copies unless NOCOPY
      ++n;
    }
    EXPECT_EQ(5, n);
  }
  EXPECT_EQ(stored, t.GetCCStringPtr(LongKey(2).c_str()));
  EXPECT_STREQ("2", *stored);  // still alive: the walks destroyed only their copies
  {
    CCStringPtrHashTable_MT copy(t);
    CCStringPtrHashTable_MT assigned;
    // An entry that t lacks shows that assignment replaces the old contents instead of merging
    // into them.
    ASSERT_EQ(CBR_SUCCESS, assigned.Add("old", "gone"));
    assigned = t;
    // Self-assignment must keep the entries; clearing the target before copying would lose them,
    // and the lookup of "2" below would fail.
    assigned = assigned;
    EXPECT_NE(stored, copy.GetCCStringPtr(LongKey(2).c_str()));
    EXPECT_STREQ("2", *assigned.GetCCStringPtr(LongKey(2).c_str()));
    EXPECT_EQ(nullptr, assigned.GetCCStringPtr("old"));
  }  // the copies go without touching t's objects
  EXPECT_STREQ("2", *stored);
}

TEST(StringPtrHashTable, ReplacersAndReadersOnThreads) {
  CCStringPtrHashTable_MT t(3);
  constexpr int kKeys = 40;
  for (int i = 0; i < kKeys; ++i) ASSERT_EQ(CBR_SUCCESS, t.Add(LongKey(i).c_str(), "0"));
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  // The writers split the keys by parity, 0, 2, ... 38 and 1, 3, ... 39. A key therefore has a
  // single writer, and its last value is certain to be "200".
  for (int w = 0; w < 2; ++w)
    threads.emplace_back([&, w] {
      for (int round = 1; round <= 200; ++round)
        for (int i = w; i < kKeys; i += 2) ASSERT_EQ(CBR_SUCCESS, t.Replace(LongKey(i).c_str(), std::to_string(round).c_str()));
    });
  threads.emplace_back([&] {
    while (!stop) {
      for (int i = 0; i < kKeys; ++i) {
        t.LockMT();  // the pointer is only good while the entry stays
        CCString* s = t.GetCCStringPtr(LongKey(i).c_str());
        EXPECT_NE(nullptr, s);
        if (s != nullptr) {
          EXPECT_GE(atoi(*s), 0);
        }
        t.UnlockMT();
      }
      // Without HASH_ITER_NOCOPY the walk yields copies, which stay readable while writers replace
      // the originals. Replace keeps the number of entries, so the walk must still count 40.
      CBaseHashTableSortedIterator_MT it(t, HASH_ITER_VALUES, nullptr);
      int n = 0;
      while (const void* p = it.nextElement()) n += static_cast<const CCString*>(p)->Length() > 0;
      EXPECT_EQ(kKeys, n);
    }
  });
  // The writers are joined before stop is set, so the reader keeps running until they have
  // finished; joining the reader first would wait forever.
  threads[0].join();
  threads[1].join();
  stop = true;
  threads[2].join();
  for (int i = 0; i < kKeys; ++i) EXPECT_STREQ("200", *t.GetCCStringPtr(LongKey(i).c_str()));
}

TEST(StringPtrHashTable, EveryAllocationFailureIsReportedAndLeaksNothing) {
  qx::test::SweepAllocationFailures([](qx::test::Sweep& s) {
    CCStringPtrHashTable_MT t(3);
    int added = 0;
    for (int i = 0; i < 6; ++i) {
      const CBaseResult r = t.Add(LongKey(i).c_str(), "a value long enough to need a buffer of its own");
      // A failed Add has to show up twice, in its result and in the state the table keeps.
      s.Expect(r == CBR_SUCCESS || (r == CBR_ERROR && t.GetState() == CBR_ERROR), "Add");
      added += r == CBR_SUCCESS;
    }
    // The state left by a failed Add would make Replace refuse at once, so it is cleared to let
    // Replace reach its own allocations.
    t.SetState(CBR_SUCCESS);
    const CBaseResult r = t.Replace(LongKey(0).c_str(), "another value long enough for a buffer");
    s.Expect(r == CBR_SUCCESS || r == CBR_ERROR, "Replace");
    CCStringPtrHashTable_MT copy(t);
    // A constructor has no result code, so a copy that ran out of memory is recognised by its
    // state; otherwise it must hold as many entries as its source.
    s.Expect(copy.GetState() == CBR_ERROR || copy.Size() == t.Size(), "a good copy is whole");
    s.Expect(s.failed() || added == 6, "all succeeded");
  });
}

}  // namespace
