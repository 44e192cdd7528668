// tests/containers/mtcontainers_test.cpp — the locked containers on real
// threads. Run under TSan (data races) and ASan (lent or freed memory read
// between steps).
#include <gtest/gtest.h>
#include <string.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <qxcommon/containers.h>

#include "frame/memory.h"
#include "support/sweep.h"

namespace {

const unsigned char* U(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.c_str()); }
unsigned int L(const std::string& s) { return static_cast<unsigned int>(s.size()); }

// 20+ bytes: every key lives in a block of its own.
std::string Key(int thread, int i) {
  return "thread-" + std::to_string(thread) + "-key-with-a-long-tail-" + std::to_string(i);
}

// Owns string copies of its data, so a datum read after it was freed, or
// freed twice, shows under ASan.
class OwningMT : public CBaseHashTable_MT {
 public:
  explicit OwningMT(int size = 97) : CBaseHashTable_MT(size) {}
  // Copies must go through this class's CopyData: assign once built.
  OwningMT(const OwningMT& other) : CBaseHashTable_MT(1) { *this = other; }
  OwningMT& operator=(const OwningMT&) = default;
  ~OwningMT() override { RemoveAll(); }

 protected:
  void* CopyData(const void* data) override {
    const size_t n = strlen(static_cast<const char*>(data)) + 1;
    void* p = qx::Malloc(n);
    if (p != nullptr) memcpy(p, data, n);
    return p;
  }
  void FreeData(void* data) override {
    LockMT();  // re-entrant: the table's operations already hold it
    qx::Free(data);
    UnlockMT();
  }
};

class StringListMT : public CBaseList_MT {
 public:
  explicit StringListMT(int iterators) : CBaseList_MT(iterators) {}
  StringListMT(const StringListMT& other) : CBaseList_MT(0) { *this = other; }
  StringListMT& operator=(const StringListMT&) = default;
  ~StringListMT() override { RemoveAll(); }

 private:
  void* CopyData(const void* data) override {
    const size_t n = strlen(static_cast<const char*>(data)) + 1;
    void* p = qx::Malloc(n);
    if (p != nullptr) memcpy(p, data, n);
    return p;
  }
  void FreeData(void* data) override { qx::Free(data); }
};

TEST(HashTableMT, ConcurrentAddersLoseNothing) {
  CBaseHashTable_MT t(3);  // small, so the adders grow it while racing
  static int datum = 0;
  std::vector<std::thread> threads;
  for (int n = 0; n < 2; ++n)
    threads.emplace_back([&t, n] {
      for (int i = 0; i < 1000; ++i) ASSERT_EQ(CBR_SUCCESS, t.Add(&datum, U(Key(n, i)), L(Key(n, i))));
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(2000, t.Size());
  for (int n = 0; n < 2; ++n)
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(&datum, t.Get(U(Key(n, i)), L(Key(n, i))));
}

TEST(HashTableMT, TheLockIsReentrant) {
  OwningMT t;
  t.LockMT();
  EXPECT_EQ(CBR_SUCCESS, t.Add("v", U(Key(0, 0)), L(Key(0, 0))));
  EXPECT_EQ(CBR_SUCCESS, t.Replace("w", U(Key(0, 0)), L(Key(0, 0))));  // FreeData locks again
  {
    CBaseHashTableIterator_MT it(t, HASH_ITER_VALUES);
    EXPECT_STREQ("w", static_cast<const char*>(it.nextElement()));
  }
  t.UnlockMT();
  OwningMT copy(t);
  EXPECT_STREQ("w", static_cast<const char*>(copy.Get(U(Key(0, 0)), L(Key(0, 0)))));
}

// Adders and removers change the table while walkers of every flag
// combination step through it. Data are "v" + key, so a walker that
// receives a copy can check it against the key it came from.
TEST(HashTableMT, WalkersStepWhileOthersAddAndRemove) {
  OwningMT t(7);
  constexpr int kKeys = 300;
  for (int i = 0; i < kKeys; ++i) ASSERT_EQ(CBR_SUCCESS, t.Add(("v" + Key(9, i)).c_str(), U(Key(9, i)), L(Key(9, i))));
  std::atomic<bool> stop{false};
  std::atomic<long> seen{0};
  std::vector<std::thread> threads;
  threads.emplace_back([&] {  // remover and re-adder of the same keys
    for (int round = 0; round < 20; ++round)
      for (int i = round % 3; i < kKeys; i += 3) {
        const std::string k = Key(9, i);
        (void)t.Remove(U(k), L(k));
        (void)t.Add(("v" + k).c_str(), U(k), L(k));
        if (i % 7 == 0) (void)t.Replace(("v" + k).c_str(), U(k), L(k));
      }
    stop = true;
  });
  threads.emplace_back([&] {  // adder of new keys, then their removal
    for (int i = 0; !stop; i = (i + 1) % 200) {
      const std::string k = Key(5, i);
      if (t.Add(("v" + k).c_str(), U(k), L(k)) == CBR_ALREADY_EXISTS) (void)t.Remove(U(k), L(k));
    }
  });
  for (unsigned long flags : {HASH_ITER_KEYS, HASH_ITER_VALUES, HASH_ITER_KEYS | HASH_ITER_NOCOPY,
                              HASH_ITER_VALUES | HASH_ITER_NOCOPY}) {
    threads.emplace_back([&, flags] {
      do {  // at least one walk each, however the threads are scheduled
        CBaseHashTableIterator_MT plain(t, flags);
        CBaseHashTableSortedIterator_MT sorted(t, flags, nullptr);
        for (CBaseHashTableIterator* it : {static_cast<CBaseHashTableIterator*>(&plain),
                                           static_cast<CBaseHashTableIterator*>(&sorted)}) {
          for (;;) {
            const void* p = it == &plain ? plain.nextElement() : sorted.nextElement();
            if (p == nullptr) break;
            ++seen;
            if (flags == HASH_ITER_VALUES) {
              EXPECT_EQ('v', *static_cast<const char*>(p));  // our own copy: safe to read
            } else if ((flags & HASH_ITER_KEYS) != 0) {
              auto& k = *static_cast<CBaseHashKey*>(const_cast<void*>(p));
              unsigned int n = 0;
              EXPECT_EQ(0, memcmp("thread-", GetKey(k, &n), 7));  // owned: safe after removal
              EXPECT_GE(n, 20u);
            }
          }
          EXPECT_EQ(CBR_SUCCESS, plain.GetState());
        }
      } while (!stop);
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_GT(seen.load(), 0);
  EXPECT_EQ(kKeys, t.Size() - [&] {
    int extra = 0;
    for (int i = 0; i < 200; ++i) extra += t.Get(U(Key(5, i)), L(Key(5, i))) != nullptr;
    return extra;
  }());
}

TEST(HashTableMT, AValuesWalkReturnsOnlyPresentData) {
  OwningMT t(1);
  for (int i = 0; i < 50; ++i) ASSERT_EQ(CBR_SUCCESS, t.Add(("v" + Key(1, i)).c_str(), U(Key(1, i)), L(Key(1, i))));
  CBaseHashTableIterator_MT it(t, HASH_ITER_VALUES | HASH_ITER_NOCOPY);
  std::thread remover([&] {
    for (int i = 49; i >= 0; i -= 2) (void)t.Remove(U(Key(1, i)), L(Key(1, i)));
  });
  // With NOCOPY the datum is the table's: look at it under the lock.
  for (;;) {
    t.LockMT();
    const void* p = it.nextElement();
    if (p == nullptr) {
      t.UnlockMT();
      break;
    }
    const std::string text = static_cast<const char*>(p);
    EXPECT_NE(nullptr, t.Get(U(text.substr(1)), L(text.substr(1)))) << text;
    t.UnlockMT();
  }
  remover.join();
  EXPECT_EQ(25, t.Size());
}

TEST(ListMT, OneIteratorPerSlot) {
  StringListMT l(1);
  ASSERT_EQ(CBR_SUCCESS, l.AddTail("a"));
  {
    CBaseListIterator_MT first(l);
    CBaseListIterator_MT second(l);
    EXPECT_EQ(CBR_SUCCESS, first.GetState());
    EXPECT_EQ(CBR_NO_ITERATOR_SLOT, second.GetState());
    EXPECT_EQ(nullptr, second.nextElement());
    second.restart();
    EXPECT_STREQ("a", static_cast<const char*>(first.nextElement()));
  }
  CBaseListIterator_MT again(l);
  EXPECT_EQ(CBR_SUCCESS, again.GetState());
  EXPECT_STREQ("a", static_cast<const char*>(again.nextElement()));
  EXPECT_EQ(nullptr, again.nextElement());
  again.restart();
  EXPECT_STREQ("a", static_cast<const char*>(again.nextElement()));
}

TEST(ListMT, OperationsAndCopies) {
  StringListMT l(2);
  ASSERT_EQ(CBR_SUCCESS, l.AddTail("b"));
  ASSERT_EQ(CBR_SUCCESS, l.AddHead("a"));
  ASSERT_EQ(CBR_SUCCESS, l.Add(5, "d"));
  ASSERT_EQ(CBR_SUCCESS, l.Replace(2, "c"));
  EXPECT_EQ(3, l.Size());
  EXPECT_EQ(3, l.Length());
  EXPECT_STREQ("c", static_cast<const char*>(l.Get(2)));
  EXPECT_EQ(CBR_SUCCESS, l.RemoveTail());
  EXPECT_EQ(CBR_SUCCESS, l.Remove(0));
  EXPECT_EQ(CBR_SUCCESS, l.RemoveHead());
  EXPECT_EQ(CBR_NOT_FOUND, l.RemoveHead());
  ASSERT_EQ(CBR_SUCCESS, l.AddTail("x"));
  StringListMT other(0);
  other = l;
  other = other;
  l.RemoveAll();
  EXPECT_EQ(1, other.Size());
  EXPECT_STREQ("x", static_cast<const char*>(other.Get(0)));
  CBaseListIterator_MT it(other);  // the copy took the capacity, with free slots
  EXPECT_STREQ("x", static_cast<const char*>(it.nextElement()));
}

TEST(ListMT, WalkersStepWhileOthersAddAndRemove) {
  StringListMT l(8);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(CBR_SUCCESS, l.AddTail(Key(0, i).c_str()));
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  threads.emplace_back([&] {
    for (int i = 0; i < 3000; ++i) {
      (void)l.AddTail(Key(1, i).c_str());
      (void)l.RemoveHead();
      if (i % 5 == 0) (void)l.Replace(i % 50, Key(2, i).c_str());
      if (i % 11 == 0) (void)l.Add(3, Key(3, i).c_str());
      if (i % 11 == 5) (void)l.Remove(7);
    }
    stop = true;
  });
  for (int w = 0; w < 3; ++w)
    threads.emplace_back([&] {
      while (!stop) {
        CBaseListIterator_MT it(l);
        ASSERT_EQ(CBR_SUCCESS, it.GetState());
        int n = 0;
        while (const void* p = it.nextElement()) {
          EXPECT_EQ(0, memcmp("thread-", p, 7));  // the iterator's own copy
          ++n;
        }
        EXPECT_GT(n, 0);
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(100, l.Size());
}

TEST(ListMT, ARemovalBehindTheIteratorSkipsNothing) {
  // Every element is seen exactly once when removals at or before the
  // iterator's position happen between its steps.
  StringListMT l(1);
  for (int i = 0; i < 10; ++i) ASSERT_EQ(CBR_SUCCESS, l.AddTail(std::to_string(i).c_str()));
  CBaseListIterator_MT it(l);
  std::vector<std::string> seen;
  while (const void* p = it.nextElement()) {
    seen.emplace_back(static_cast<const char*>(p));
    if (seen.size() >= 3) std::thread([&] { (void)l.RemoveHead(); }).join();
  }
  EXPECT_EQ((std::vector<std::string>{"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}), seen);
}

TEST(HashTableMT, EveryAllocationFailureIsReportedAndLeaksNothing) {
  qx::test::SweepAllocationFailures([](qx::test::Sweep& s) {
    OwningMT t(3);
    int added = 0;
    for (int i = 0; i < 8; ++i) {
      const CBaseResult r = t.Add("v", U(Key(0, i)), L(Key(0, i)));
      s.Expect(r == CBR_SUCCESS || (r == CBR_ERROR && t.GetState() == CBR_ERROR), "Add");
      added += r == CBR_SUCCESS;
    }
    t.SetState(CBR_SUCCESS);
    CBaseHashTableSortedIterator_MT it(t, HASH_ITER_VALUES, nullptr);
    int n = 0;
    while (it.nextElement() != nullptr) ++n;
    s.Expect(n == t.Size() || it.GetState() == CBR_ERROR, "a short walk is a failed one");
    StringListMT l(1);
    for (int i = 0; i < 4; ++i) (void)l.AddTail("x");
    StringListMT copy(l);
    s.Expect(copy.GetState() == CBR_ERROR || copy.Size() == l.Size(), "a good copy is whole");
    s.Expect(s.failed() || added == 8, "all succeeded");
  });
}

}  // namespace
