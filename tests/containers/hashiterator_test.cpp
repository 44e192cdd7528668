// tests/containers/hashiterator_test.cpp
#include <gtest/gtest.h>
#include <string.h>

#include <set>
#include <string>
#include <vector>

#include <qxcommon/containers.h>

#include "frame/memory.h"
#include "support/sweep.h"

namespace {

// Exercises the iterators over a hash table whose entries are found by byte key: what the flags
// make them yield, when copied values are released, what a walk sees of later changes, and how
// failures show. Two table subclasses supply the evidence by counting calls of the FreeData hook,
// and Owning those of CopyData too, while a test drives an iterator against them. Values and Keys
// drain an iterator from its current position into a vector. A null element means either the end
// or a failure, so several tests check GetState after the walk.
const unsigned char* U(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.c_str()); }
unsigned int L(const std::string& s) { return static_cast<unsigned int>(s.size()); }

// Keys of 20+ bytes, so the table keeps them in blocks of their own.
std::string LongKey(int i) { return "a-key-long-enough-to-live-outside-" + std::to_string(i); }

// Owns string data and counts what passes through CopyData and FreeData;
// `failCopies` makes CopyData report that no copy could be made.
class Owning : public CBaseHashTable {
 public:
  // A load limit above 1 never grows the table: Owning(1, 2) keeps one
  // bucket, so its snapshot lists the keys in insertion order.
  explicit Owning(int size = 97, float load = 0.75f) : CBaseHashTable(size, load) {}
  // RemoveAll has to run here, while the object is still an Owning. Inside the base destructor a
  // virtual call no longer reaches this FreeData, so the copies would be neither counted nor
  // released by it.
  ~Owning() override { RemoveAll(); }

  CBaseResult Put(const std::string& key, const char* value) { return Add(value, U(key), L(key)); }
  CBaseResult Set(const std::string& key, const char* value) { return Replace(value, U(key), L(key)); }
  CBaseResult Drop(const std::string& key) { return Remove(U(key), L(key)); }

  long copies = 0;
  long frees = 0;
  bool failCopies = false;

 protected:
  void* CopyData(const void* data) override {
    if (failCopies) return nullptr;
    // The extra byte takes the terminating NUL along, since Values and the string assertions read
    // the copies as C strings.
    const size_t n = strlen(static_cast<const char*>(data)) + 1;
    void* p = qx::Malloc(n);
    if (p == nullptr) return nullptr;
    memcpy(p, data, n);
    // Counted only once the copy exists, so copies minus frees is the number of blocks still
    // alive.
    ++copies;
    return p;
  }
  void FreeData(void* data) override {
    ++frees;
    qx::Free(data);
  }
};

// Stores the caller's pointers (the base CopyData) but destroys them when
// their entries go, as a table of objects it owns would.
class Adopting : public CBaseHashTable {
 public:
  ~Adopting() override { RemoveAll(); }
  long frees = 0;

 protected:
  void FreeData(void* data) override {
    ++frees;
    qx::Free(data);
  }
};

// Continues from wherever the iterator stands and does not restart it. Each string is copied out
// at once, because a copied value is released by the following fetch.
std::vector<std::string> Values(CBaseHashTableIterator& it) {
  std::vector<std::string> out;
  while (const void* p = it.nextElement()) out.push_back(static_cast<const char*>(p));
  return out;
}

std::vector<std::string> Keys(CBaseHashTableIterator& it) {
  std::vector<std::string> out;
  unsigned int n = 0;
  while (const unsigned char* k = it.nextKey(&n)) {
    EXPECT_EQ(0, k[n]) << "key bytes are followed by a NUL";
    out.emplace_back(reinterpret_cast<const char*>(k), n);
  }
  return out;
}

TEST(HashTableIterator, FlagsChooseWhatIsYielded) {
  struct Row {
    unsigned long flags;
    // Keys win when both low bits are set: flags 3 and 7 yield keys.
    enum { kNothing, kKeys, kValues } yields;
  };
  // Only the low three bits count. 0xF0 | 6 is 0xF6, whose low bits are 110, so it acts like 6 and
  // yields values; ~0UL ^ 7 has those three bits clear and yields nothing.
  const Row rows[] = {
      {0, Row::kNothing},  {1, Row::kKeys},   {2, Row::kValues}, {3, Row::kKeys},
      {4, Row::kNothing},  {5, Row::kKeys},   {6, Row::kValues}, {7, Row::kKeys},
      {~0UL ^ 7, Row::kNothing}, {0xF0UL | 6, Row::kValues},  // high bits mean nothing
  };
  Owning t;
  ASSERT_EQ(CBR_SUCCESS, t.Put("k1", "v1"));
  ASSERT_EQ(CBR_SUCCESS, t.Put(LongKey(2), "v2"));
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "flags " << r.flags);
    CBaseHashTableIterator it(t, r.flags);
    std::set<std::string> got;
    if (r.yields == Row::kKeys) {
      for (const std::string& k : Keys(it)) got.insert(k);
      EXPECT_EQ((std::set<std::string>{"k1", LongKey(2)}), got);
    } else {
      // Asking for a key in a walk without keys gives null but uses up no entry and sets no error:
      // the value walk below still finds both values.
      EXPECT_EQ(nullptr, it.nextKey(nullptr));
      for (const std::string& v : Values(it)) got.insert(v);
      if (r.yields == Row::kValues) EXPECT_EQ((std::set<std::string>{"v1", "v2"}), got);
      else EXPECT_TRUE(got.empty());
    }
    EXPECT_EQ(CBR_SUCCESS, it.GetState());
  }
}

TEST(HashTableIterator, EmptyTableAndRestart) {
  Owning t;
  for (unsigned long flags : {1UL, 2UL, 5UL, 6UL}) {
    CBaseHashTableIterator it(t, flags);
    EXPECT_EQ(nullptr, it.nextElement());
    it.restart();
    EXPECT_EQ(nullptr, it.nextElement());
    EXPECT_EQ(CBR_SUCCESS, it.GetState());
  }
  ASSERT_EQ(CBR_SUCCESS, t.Put("a", "1"));
  ASSERT_EQ(CBR_SUCCESS, t.Put("b", "2"));
  CBaseHashTableIterator it(t, HASH_ITER_KEYS);
  const auto first = Keys(it);
  EXPECT_EQ(nullptr, it.nextElement());  // and stays at the end
  it.restart();
  EXPECT_EQ(first, Keys(it));
}

TEST(HashTableIterator, KeyRecordsFollowTheSnapshotOrder) {
  Owning t(7);
  std::vector<std::string> inserted;
  for (int i = 0; i < 12; ++i) {
    inserted.push_back(i % 2 ? LongKey(i) : "k" + std::to_string(i));
    ASSERT_EQ(CBR_SUCCESS, t.Put(inserted.back(), "v"));
  }
  CBaseHashTableIterator it(t, HASH_ITER_KEYS);
  std::vector<std::string> viaRecords;
  // In a key walk the elements are CBaseHashKey records, not raw bytes, so they go through GetKey,
  // which wants a non-const reference; hence the cast.
  while (const void* p = it.nextElement()) {
    CBaseHashKey& k = *static_cast<CBaseHashKey*>(const_cast<void*>(p));
    unsigned int n = 0;
    const unsigned char* b = GetKey(k, &n);
    viaRecords.emplace_back(reinterpret_cast<const char*>(b), n);
  }
  it.restart();
  EXPECT_EQ(viaRecords, Keys(it));  // nextKey reads the same records
  // Bucket order is not predicted, so the inserted keys are compared without order. A multiset
  // also catches a key that is yielded twice.
  EXPECT_EQ(std::multiset<std::string>(inserted.begin(), inserted.end()),
            std::multiset<std::string>(viaRecords.begin(), viaRecords.end()));
  // Owned key records survive the table's entries.
  t.RemoveAll();
  it.restart();
  EXPECT_EQ(viaRecords, Keys(it));
}

TEST(HashTableIterator, CopiedValuesAreReleasedAtTheNextFetch) {
  Owning t;
  for (int i = 0; i < 3; ++i) ASSERT_EQ(CBR_SUCCESS, t.Put(LongKey(i), "value"));
  // The three stored copies are the baseline; whatever is counted beyond them was made by the
  // iterator.
  const long storedCopies = t.copies;
  {
    CBaseHashTableIterator it(t, HASH_ITER_VALUES);
    const void* a = it.nextElement();
    ASSERT_NE(nullptr, a);
    EXPECT_NE(t.Get(U(LongKey(0)), L(LongKey(0))), a);
    EXPECT_EQ(storedCopies + 1, t.copies);
    EXPECT_EQ(0, t.frees);
    ASSERT_NE(nullptr, it.nextElement());
    EXPECT_EQ(1, t.frees);  // the first copy went at the second fetch
    it.restart();           // keeps the current copy ...
    EXPECT_EQ(1, t.frees);
    ASSERT_NE(nullptr, it.nextElement());
    EXPECT_EQ(2, t.frees);  // ... until the next fetch
  }
  EXPECT_EQ(3, t.frees);  // and the last one at destruction
  // Three iterator copies were made and three freed, so the frees did not touch the table's own
  // three data.
  EXPECT_EQ(3, t.Size());
}

TEST(HashTableIterator, NoCopyValuesAreTheStoredPointers) {
  Owning t;
  ASSERT_EQ(CBR_SUCCESS, t.Put(LongKey(1), "v"));
  const long copies = t.copies;
  CBaseHashTableIterator it(t, HASH_ITER_VALUES | HASH_ITER_NOCOPY);
  EXPECT_EQ(t.Get(U(LongKey(1)), L(LongKey(1))), it.nextElement());
  EXPECT_EQ(copies, t.copies);
  EXPECT_EQ(0, t.frees);
}

TEST(HashTableIterator, ValuesWalkSeesRemovalsAndReplacementsButNotAdditions) {
  // Long keys: the table's key blocks are freed by Remove and Replace, and
  // the walk must not read them afterwards.
  for (unsigned long flags : {HASH_ITER_VALUES, HASH_ITER_VALUES | HASH_ITER_NOCOPY}) {
    SCOPED_TRACE(testing::Message() << "flags " << flags);
    // One bucket with load limit 2 keeps insertion order, so the walk is known to stand on key 0
    // when keys 1, 2 and 9 are changed.
    Owning t(1, 2);
    for (int i = 0; i < 4; ++i) ASSERT_EQ(CBR_SUCCESS, t.Put(LongKey(i), ("old" + std::to_string(i)).c_str()));
    CBaseHashTableIterator it(t, flags);
    ASSERT_STREQ("old0", static_cast<const char*>(it.nextElement()));
    ASSERT_EQ(CBR_SUCCESS, t.Drop(LongKey(1)));
    ASSERT_EQ(CBR_SUCCESS, t.Set(LongKey(2), "new2"));
    ASSERT_EQ(CBR_SUCCESS, t.Put(LongKey(9), "added"));
    // Key 1 is skipped because it is gone, key 2 shows its current value rather than the one at
    // construction, and key 9 was not there when the iterator was made.
    EXPECT_EQ((std::vector<std::string>{"new2", "old3"}), Values(it));
    EXPECT_EQ(CBR_SUCCESS, it.GetState());
  }
}

TEST(HashTableIterator, IdentityCopiesAreNotDestroyed) {
  // The table stores the caller's blocks and frees them itself; a copying
  // walk must leave them alone.
  Adopting t;
  for (int i = 0; i < 3; ++i) {
    char* p = static_cast<char*>(qx::Malloc(8));
    ASSERT_NE(nullptr, p);
    strcpy(p, "datum");
    // The LongKey temporaries die at the end of this statement, so the entry cannot rely on the
    // caller's key bytes.
    ASSERT_EQ(CBR_SUCCESS, t.Add(p, U(LongKey(i)), L(LongKey(i))));
  }
  {
    CBaseHashTableIterator it(t, HASH_ITER_VALUES);
    EXPECT_EQ(3u, Values(it).size());
  }
  // Here the "copy" is the stored pointer itself. Had the iterator passed it to FreeData, the
  // RemoveAll below would free the same block a second time.
  EXPECT_EQ(0, t.frees);
  t.RemoveAll();
  EXPECT_EQ(3, t.frees);
}

TEST(HashTableIterator, AFailedCopyIsAnErrorNotTheEnd) {
  Owning t(1, 2);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(CBR_SUCCESS, t.Put(LongKey(i), std::to_string(i).c_str()));
  CBaseHashTableIterator it(t, HASH_ITER_VALUES);
  ASSERT_STREQ("0", static_cast<const char*>(it.nextElement()));
  t.failCopies = true;
  EXPECT_EQ(nullptr, it.nextElement());
  // The state is what tells this null from the normal end of the walk.
  EXPECT_EQ(CBR_ERROR, it.GetState());
  EXPECT_EQ(nullptr, it.nextElement());
  t.failCopies = false;
  it.SetState(CBR_SUCCESS);
  EXPECT_EQ((std::vector<std::string>{"1", "2"}), Values(it));  // the failed entry is tried again
}

TEST(HashTableIterator, TakesTheStateOfAFailedTable) {
  Owning t;
  ASSERT_EQ(CBR_SUCCESS, t.Put("a", "1"));
  // Set before the iterator is built, because the constructor takes over the table's state. The
  // walk then yields nothing although the table holds an entry.
  t.SetState(CBR_ERROR);
  CBaseHashTableIterator it(t, HASH_ITER_KEYS);
  EXPECT_EQ(CBR_ERROR, it.GetState());
  EXPECT_EQ(nullptr, it.nextElement());
}

// Receives pointers to key records and returns a negative, zero or positive number. Shorter keys
// come first; among equal lengths the negated strcmp puts higher bytes first. strcmp may be used
// because key bytes are followed by a NUL.
int ByLengthThenReverse(const void* a, const void* b) {
  auto& ka = *static_cast<CBaseHashKey*>(const_cast<void*>(a));
  auto& kb = *static_cast<CBaseHashKey*>(const_cast<void*>(b));
  unsigned int na = 0, nb = 0;
  const char* sa = reinterpret_cast<const char*>(GetKey(ka, &na));
  const char* sb = reinterpret_cast<const char*>(GetKey(kb, &nb));
  if (na != nb) return na < nb ? -1 : 1;
  return -strcmp(sa, sb);
}

TEST(HashTableIterator, SortedOrders) {
  Owning t;
  // Each value equals its key, so a value walk reveals the order of the keys.
  for (const char* k : {"b", "a", "c", "B", "aa"}) ASSERT_EQ(CBR_SUCCESS, t.Put(k, k));
  ASSERT_EQ(CBR_SUCCESS, t.Put(LongKey(7), "long"));
  {
    CBaseHashTableSortedIterator it(t, HASH_ITER_KEYS, nullptr);
    // A null comparator gives byte order: 'B' (0x42) precedes 'a' (0x61), and the long key, which
    // starts "a-", precedes "aa" because '-' (0x2D) is below 'a'.
    EXPECT_EQ((std::vector<std::string>{"B", "a", LongKey(7), "aa", "b", "c"}), Keys(it));
  }
  {
    CBaseHashTableSortedIterator it(t, HASH_ITER_VALUES | HASH_ITER_NOCOPY, ByLengthThenReverse);
    // The comparator sees keys even though values are yielded: the one-byte keys run c, b, a, B,
    // then comes "aa", then the long key with its value "long".
    EXPECT_EQ((std::vector<std::string>{"c", "b", "a", "B", "aa", "long"}), Values(it));
  }
}

TEST(HashTableIterator, EveryAllocationFailureIsReportedAndLeaksNothing) {
  qx::test::SweepAllocationFailures([](qx::test::Sweep& s) {
    Owning t(1, 2);
    for (int i = 0; i < 5; ++i)
      if (t.Put(i % 2 ? LongKey(i) : std::to_string(i), "v") != CBR_SUCCESS) return;
    for (unsigned long flags : {1UL, 2UL, 5UL, 6UL}) {
      CBaseHashTableSortedIterator it(t, flags, nullptr);
      int n = 0;
      while (it.nextElement() != nullptr) ++n;
      // Fewer than five elements is acceptable only with CBR_ERROR, which also covers an iterator
      // that failed during construction and yields none.
      s.Expect(n == 5 || it.GetState() == CBR_ERROR, "a short walk is a failed one");
    }
  });
}

}  // namespace
