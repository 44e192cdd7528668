// tests/containers/hashtable_test.cpp
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include <qxcommon/containers.h>

#include "containers/elfhash.h"
#include "containers/primes.h"
#include "frame/memory.h"
#include "support/counted_text.h"
#include "support/sweep.h"

namespace {

const unsigned char* U(const char* s) { return reinterpret_cast<const unsigned char*>(s); }
const unsigned char* U(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }

// A 7-byte key whose ELF hash is `h` (h < 2^28): one hexadecimal digit of h
// per byte, so no bit ever reaches the top nibble.
std::string KeyWithHash(uint32_t h) {
  std::string k(7, '\0');
  for (int i = 6; i >= 0; --i, h >>= 4) k[static_cast<size_t>(i)] = static_cast<char>(h & 0xF);
  return k;
}

// Reaches the protected parts; the bucket count shows through HashBytes as
// the smallest hash value that lands in bucket 0 again.
class Table : public CBaseHashTable {
 public:
  using CBaseHashTable::CBaseHashTable;
  using CBaseHashTable::GetKeys;
  using CBaseHashTable::HashBytes;

  int Buckets() const {
    for (uint32_t h = 1;; ++h)
      if (HashBytes(U(KeyWithHash(h)), 7) == 0) return static_cast<int>(h);
  }
  CBaseResult AddHashed(uint32_t h, const void* data) {
    const std::string k = KeyWithHash(h);
    return Add(data, U(k), 7);
  }
};

using qx::test::Counts;

// Owns its data: each datum is a string copy, so the sweeps see any copy
// that is leaked or freed twice, and the counts must balance.
class Owning : public Table {
 public:
  explicit Owning(Counts& c, int size = 97, float load = 0.75f) : Table(size, load), counts(&c) {}
  Owning(const Owning& other) : Table(other.Buckets()), counts(other.counts) { *this = other; }
  Owning& operator=(const Owning& other) {
    Table::operator=(other);
    return *this;
  }
  ~Owning() override { RemoveAll(); }

  const char* Value(const std::string& key) const {
    return static_cast<const char*>(Get(U(key), static_cast<unsigned int>(key.size())));
  }

 protected:
  void* CopyData(const void* data) override { return qx::test::CopyCountedText(data, *counts); }
  void FreeData(void* data) override { qx::test::FreeCountedText(data, *counts); }

 private:
  Counts* counts;
};

TEST(HashTable, ElfHashOfKnownKeys) {
  struct Row {
    std::string key;
    uint32_t hash;
  };
  std::string all;
  for (int i = 0; i < 256; i += 7) all += static_cast<char>(i);
  const Row rows[] = {
      {"", 0},
      {"a", 0x61},
      {"printf", 0x077905a6},
      {"exit", 0x0006cf04},
      {"syscall", 0x0b09985c},
      {"abcdefghijklmnopqrstuvwxyz", 0x08d1e00a},  // long enough to fold the top nibble
      {all, 0x09c62bec},                           // bytes above 127 count as unsigned
  };
  Table t(97);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.key);
    const auto n = static_cast<unsigned int>(r.key.size());
    EXPECT_EQ(r.hash, qx::ElfHash(U(r.key), n));
    EXPECT_EQ(r.hash % 97u, t.HashBytes(U(r.key), n));
  }
  EXPECT_EQ(0u, qx::ElfHash(nullptr, 5));
  EXPECT_EQ(0u, t.HashBytes(nullptr, 5));
}

// The hash runs on every lookup, so it is computed in a reshaped form; it
// must give the textbook step's value for every byte string, in particular
// where a byte's carry reaches the top nibble and where the sum passes 2^32.
TEST(HashTable, ElfHashEqualsTheTextbookStep) {
  const auto textbook = [](const std::string& key) {
    uint32_t h = 0;
    for (char c : key) {
      h = (h << 4) + static_cast<unsigned char>(c);
      const uint32_t g = h & 0xF0000000u;
      if (g != 0) h ^= g >> 24;
      h &= ~g;
    }
    return h;
  };
  std::vector<std::string> keys = {std::string("\xf0\xf1\xe1\xe1\xe1\xe8\xff", 7)};  // passes 2^32
  uint32_t lcg = 12345;
  for (size_t n = 1; n <= 40; ++n) {
    keys.push_back(std::string(n, '\xff'));  // carries into the top nibble again and again
    std::string k(n, '\0');
    for (char& c : k) c = static_cast<char>((lcg = lcg * 1103515245u + 12345u) >> 24);
    keys.push_back(k);
  }
  for (const std::string& k : keys)
    EXPECT_EQ(textbook(k), qx::ElfHash(U(k), static_cast<unsigned int>(k.size()))) << testing::PrintToString(k);
}

// Lookups compare the bytes only when length and full hash agree, and then
// word by word: keys that share both but differ in one word must stay apart
// at every length and position. Lowering a byte by one and raising the next
// by 16 keeps the ELF hash.
TEST(HashTable, KeysWithTheSameHashAndLengthStayApart) {
  for (size_t n = 2; n <= 70; ++n) {
    for (size_t at : {size_t{0}, (n - 2) / 2, n - 2}) {
      SCOPED_TRACE(testing::Message() << "length " << n << ", bytes " << at << "-" << at + 1);
      std::string a(n, 'b');
      std::string b = a;
      b[at] = 'a';
      b[at + 1] = static_cast<char>('b' + 16);
      const auto len = static_cast<unsigned int>(n);
      ASSERT_EQ(qx::ElfHash(U(a), len), qx::ElfHash(U(b), len));
      Table t(1);
      int da = 1, db = 2;
      ASSERT_EQ(CBR_SUCCESS, t.Add(&da, U(a), len));
      EXPECT_EQ(nullptr, t.Get(U(b), len));
      EXPECT_EQ(CBR_NOT_FOUND, t.Remove(U(b), len));
      ASSERT_EQ(CBR_SUCCESS, t.Add(&db, U(b), len));
      EXPECT_EQ(&da, t.Get(U(a), len));
      EXPECT_EQ(&db, t.Get(U(b), len));
    }
  }
}

TEST(HashTable, PrimeSizes) {
  const int largest[][2] = {{-3, -3}, {0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 3}, {97, 97},
                            {194, 193}, {386, 383}, {1000, 997}, {7919, 7919}, {7920, 7919}};
  for (const auto& r : largest) EXPECT_EQ(r[1], qx::LargestPrimeAtMost(r[0])) << r[0];
  // {target, floor, result}: growth doubles to a prime; a shrink searches
  // upwards in tenths from half the entry count.
  const int next[][3] = {{194, 97, 193}, {386, 193, 383}, {2, 1, 2}, {0, 0, 1}, {1, 1, 2},
                         {5, 5, 7}, {50, 50, 53}, {500, 500, 547}};
  for (const auto& r : next) EXPECT_EQ(r[2], qx::NextTableSize(r[0], r[1])) << r[0] << "," << r[1];
  qx::testing::FailAllocationAt(1);
  EXPECT_EQ(-1, qx::LargestPrimeAtMost(100));
  qx::testing::FailAllocationAt(0);
}

TEST(HashTable, GrowsWhenThreeQuartersOfTheBucketsAreOccupied) {
  // Keys with hashes 0, 1, 2 ... each occupy a bucket of their own. The
  // table grows on the insertion that makes occupied/buckets reach 0.75
  // (73/97 = 0.7526; 72/97 stays), to the largest prime below twice its size.
  const std::vector<std::pair<int, int>> growth = {{73, 193}, {145, 383}, {288, 761}, {571, 1511}};
  const float bad_loads[] = {0.75f, 0.0f, -1.0f, std::nanf("")};  // the last three mean 0.75
  for (float load : bad_loads) {
    SCOPED_TRACE(testing::Message() << "maxLoad " << load);
    Table t(97, load);
    int expected = 97;
    size_t next = 0;
    int x = 0;
    for (int k = 1; k <= 600; ++k) {
      ASSERT_EQ(CBR_SUCCESS, t.AddHashed(static_cast<uint32_t>(k - 1), &x));
      if (next < growth.size() && growth[next].first == k) expected = growth[next++].second;
      ASSERT_EQ(expected, t.Buckets()) << "after " << k << " keys";
    }
    EXPECT_EQ(600, t.Size());
  }
}

TEST(HashTable, SmallTablesGrowFromOneBucket) {
  const int sizes[] = {0, -5, 1};
  for (int size : sizes) {
    Table t(size);
    EXPECT_EQ(1, t.Buckets());
    int x = 0;
    ASSERT_EQ(CBR_SUCCESS, t.AddHashed(0, &x));
    EXPECT_EQ(2, t.Buckets());  // load 1/1 reached the limit
    ASSERT_EQ(CBR_SUCCESS, t.AddHashed(1, &x));
    EXPECT_EQ(3, t.Buckets());  // 2/2, then 2/3 < 0.75
  }
}

TEST(HashTable, OperationsTable) {
  enum Op { kAdd, kReplace, kRemove, kRemoveAll };
  struct Row {
    Op op;
    const char* key;  // null: a null key pointer
    int length;       // -1: the form without a length
    const char* value;
    CBaseResult result;
    int size_after;
  };
  const std::string k15(15, 'q'), k16(16, 'r'), k40(40, 's');
  const Row rows[] = {
      {kAdd, "abc", -1, "1", CBR_SUCCESS, 1},
      {kAdd, "abc", 3, "2", CBR_ALREADY_EXISTS, 1},
      {kAdd, "abc", 4, "3", CBR_SUCCESS, 2},  // the NUL makes a different key
      {kReplace, "abc", -1, "4", CBR_SUCCESS, 2},
      {kReplace, "new", -1, "5", CBR_SUCCESS, 3},  // absent: inserted
      {kRemove, "zzz", -1, nullptr, CBR_NOT_FOUND, 3},
      {kRemove, "ab", 2, nullptr, CBR_NOT_FOUND, 3},
      {kAdd, k15.c_str(), -1, "15", CBR_SUCCESS, 4},
      {kAdd, k16.c_str(), -1, "16", CBR_SUCCESS, 5},
      {kAdd, k40.c_str(), -1, "40", CBR_SUCCESS, 6},
      {kAdd, k40.c_str(), 39, "39", CBR_SUCCESS, 7},
      {kReplace, k16.c_str(), -1, "16b", CBR_SUCCESS, 7},
      {kRemove, k40.c_str(), -1, nullptr, CBR_SUCCESS, 6},
      {kAdd, "x", -1, nullptr, CBR_INVALID_PARAMETER, 6},
      {kAdd, nullptr, -1, "v", CBR_INVALID_PARAMETER, 6},
      {kAdd, nullptr, 3, "v", CBR_INVALID_PARAMETER, 6},
      {kAdd, "x", 0, "v", CBR_INVALID_PARAMETER, 6},
      {kReplace, "x", 0, "v", CBR_INVALID_PARAMETER, 6},
      {kReplace, nullptr, -1, "v", CBR_INVALID_PARAMETER, 6},
      {kReplace, "x", -1, nullptr, CBR_INVALID_PARAMETER, 6},
      {kRemove, nullptr, -1, nullptr, CBR_INVALID_PARAMETER, 6},
      {kRemove, "abc", 0, nullptr, CBR_INVALID_PARAMETER, 6},
      {kRemove, "abc", -1, nullptr, CBR_SUCCESS, 5},
      {kRemoveAll, nullptr, 0, nullptr, CBR_SUCCESS, 0},
      {kAdd, "abc", -1, "6", CBR_SUCCESS, 1},
  };
  Counts counts;
  {
    Owning t(counts, 5);
    std::map<std::string, std::string> model;
    int step = 0;
    for (const Row& r : rows) {
      SCOPED_TRACE(testing::Message() << "step " << step++);
      const unsigned char* key = r.key ? U(r.key) : nullptr;
      const auto len = static_cast<unsigned int>(r.length);
      CBaseResult got = CBR_SUCCESS;
      switch (r.op) {
        case kAdd: got = r.length < 0 ? t.Add(r.value, key) : t.Add(r.value, key, len); break;
        case kReplace: got = r.length < 0 ? t.Replace(r.value, key) : t.Replace(r.value, key, len); break;
        case kRemove: got = r.length < 0 ? t.Remove(key) : t.Remove(key, len); break;
        case kRemoveAll: got = t.RemoveAll(); break;
      }
      EXPECT_EQ(r.result, got);
      EXPECT_EQ(CBR_SUCCESS, t.GetState());  // no row may poison the table
      if (got == CBR_SUCCESS) {
        const std::string k = r.op == kRemoveAll ? "" : std::string(r.key, r.length < 0 ? strlen(r.key) : len);
        if (r.op == kRemove) model.erase(k);
        else if (r.op == kRemoveAll) model.clear();
        else model[k] = r.value;
      }
      EXPECT_EQ(r.size_after, t.Size());
      EXPECT_EQ(static_cast<long>(t.Size()), counts.copies - counts.frees);
      for (const auto& [k, v] : model) {
        ASSERT_NE(nullptr, t.Value(k)) << k;
        EXPECT_STREQ(v.c_str(), t.Value(k)) << k;
      }
    }
    EXPECT_EQ(nullptr, t.Get(nullptr));
    EXPECT_EQ(nullptr, t.Get(U("abc"), 0));
    EXPECT_STREQ("6", static_cast<const char*>(t.Get(U("abc"))));
  }
  EXPECT_EQ(counts.copies, counts.frees);
}

TEST(HashTable, KeyRecords) {
  const std::string k15(15, 'a'), k16(16, 'b');
  CBaseHashKey key;
  unsigned int len = 0;

  ASSERT_EQ(1, CreateKey(key, U(k15), 15, 0));
  EXPECT_EQ(key.key.bytes, GetKey(key, &len));
  EXPECT_EQ(15u, len);
  EXPECT_STREQ(k15.c_str(), reinterpret_cast<const char*>(GetKey(key, nullptr)));
  FreeKey(key);  // inline: nothing to free

  ASSERT_EQ(1, CreateKey(key, U(k16), 16, 0));
  EXPECT_NE(U(k16), GetKey(key, &len));
  EXPECT_EQ(16u, len);
  EXPECT_STREQ(k16.c_str(), reinterpret_cast<const char*>(GetKey(key, nullptr)));
  CBaseHashKey copy;
  ASSERT_EQ(1, CopyKey(copy, key, 0));
  EXPECT_NE(GetKey(key, nullptr), GetKey(copy, nullptr));
  EXPECT_STREQ(k16.c_str(), reinterpret_cast<const char*>(GetKey(copy, nullptr)));
  CBaseHashKey lent;
  ASSERT_EQ(1, CopyKey(lent, key, 1));
  EXPECT_EQ(GetKey(key, nullptr), GetKey(lent, nullptr));
  FreeKey(copy);
  FreeKey(key);
  EXPECT_EQ(nullptr, key.key.outside);
  FreeKey(key);  // a second FreeKey is harmless

  ASSERT_EQ(1, CreateKey(lent, U(k16), 16, 1));
  EXPECT_EQ(U(k16), GetKey(lent, nullptr));

  // Refusals leave a cleared record, safe to free.
  EXPECT_EQ(0, CreateKey(key, nullptr, 3, 0));
  EXPECT_EQ(0u, key.length);
  EXPECT_EQ(0, CreateKey(key, U("abc"), 0, 0));
  EXPECT_EQ(0u, key.length);
  qx::testing::FailAllocationAt(1);
  EXPECT_EQ(0, CreateKey(key, U(k16), 16, 0));
  qx::testing::FailAllocationAt(0);
  EXPECT_EQ(0u, key.length);
  EXPECT_EQ(nullptr, key.key.outside);
  FreeKey(key);
}

TEST(HashTable, GetKeysSnapshot) {
  Table t(7);
  const std::set<std::string> keys = {"a", "bb", std::string(16, 'c'), std::string(30, 'd'), "e"};
  int x = 0;
  for (const auto& k : keys) ASSERT_EQ(CBR_SUCCESS, t.Add(&x, U(k), static_cast<unsigned int>(k.size())));
  for (int lend : {0, 1}) {
    SCOPED_TRACE(lend);
    std::vector<CBaseHashKey> snap(keys.size());
    ASSERT_EQ(CBR_SUCCESS, t.GetKeys(snap.data(), static_cast<int>(snap.size()), lend));
    std::set<std::string> got;
    for (auto& k : snap) {
      unsigned int n = 0;
      const unsigned char* b = GetKey(k, &n);
      got.insert(std::string(reinterpret_cast<const char*>(b), n));
      EXPECT_EQ(0, b[n]);
      if (lend == 0) FreeKey(k);
    }
    EXPECT_EQ(keys, got);
  }
  CBaseHashKey one;
  EXPECT_EQ(CBR_INVALID_PARAMETER, t.GetKeys(&one, 1, 0));  // count differs from Size()
  EXPECT_EQ(CBR_INVALID_PARAMETER, t.GetKeys(nullptr, 5, 0));
  Table empty;
  EXPECT_EQ(CBR_INVALID_PARAMETER, empty.GetKeys(&one, 0, 0));
  EXPECT_EQ(CBR_SUCCESS, t.GetState());
}

TEST(HashTable, ShrinkTable) {
  struct Row {
    int size;
    int entries;
    int buckets_after;
  };
  const Row rows[] = {{193, 10, 7}, {193, 0, 1}, {193, 1, 1}, {193, 2, 2}, {193, 3, 2},
                      {97, 50, 29},  // half of 50 is 25: 23 is not above it; 27 gives 23 again; 29
                      {3, 2, 2},
                      {2, 3, 2}};    // 3 entries want 2 buckets: no change
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.size << " buckets, " << r.entries << " entries");
    Table t(r.size, 5.0f);  // never grows while filling
    int x = 0;
    for (int i = 0; i < r.entries; ++i) ASSERT_EQ(CBR_SUCCESS, t.AddHashed(static_cast<uint32_t>(i), &x));
    EXPECT_EQ(CBR_SUCCESS, t.Shrink());
    EXPECT_EQ(r.buckets_after, t.Buckets());
    EXPECT_EQ(r.entries, t.Size());
    for (int i = 0; i < r.entries; ++i) EXPECT_EQ(&x, t.Get(U(KeyWithHash(static_cast<uint32_t>(i))), 7));
  }
}

TEST(HashTable, ShrinkLeavesAnOverloadedTableAlone) {
  Table t(97);
  int x = 0;
  for (uint32_t h = 0; h < 12; ++h) ASSERT_EQ(CBR_SUCCESS, t.AddHashed(h, &x));
  ASSERT_EQ(CBR_SUCCESS, t.Shrink());
  ASSERT_EQ(7, t.Buckets());  // 12 keys fill all 7 buckets: load 1.0
  for (uint32_t h = 8; h < 12; ++h) ASSERT_EQ(CBR_SUCCESS, t.Remove(U(KeyWithHash(h)), 7));
  // 8 entries would want 5 buckets, but 7 of 7 are occupied (above 0.75).
  EXPECT_EQ(CBR_SUCCESS, t.Shrink());
  EXPECT_EQ(7, t.Buckets());
}

TEST(HashTable, RemoveAllKeepsTheBucketsAndGrowsOnlyAtTheLimitAgain) {
  Table t(97);
  int x = 0;
  for (uint32_t h = 0; h < 73; ++h) ASSERT_EQ(CBR_SUCCESS, t.AddHashed(h, &x));
  ASSERT_EQ(193, t.Buckets());
  EXPECT_EQ(CBR_SUCCESS, t.RemoveAll());
  EXPECT_EQ(0, t.Size());
  EXPECT_EQ(nullptr, t.Get(U(KeyWithHash(5)), 7));
  EXPECT_EQ(193, t.Buckets());
  for (uint32_t h = 0; h < 144; ++h) ASSERT_EQ(CBR_SUCCESS, t.AddHashed(h, &x));
  EXPECT_EQ(193, t.Buckets());
  ASSERT_EQ(CBR_SUCCESS, t.AddHashed(144, &x));
  EXPECT_EQ(383, t.Buckets());
}

TEST(HashTable, AssignmentCopiesLoadBucketsAndData) {
  Counts counts;
  {
    Owning source(counts, 11, 0.5f);
    ASSERT_EQ(CBR_SUCCESS, source.Add("one", U("k1")));
    ASSERT_EQ(CBR_SUCCESS, source.Add("two", U(std::string(20, 'L').c_str())));
    Owning target(counts);
    ASSERT_EQ(CBR_SUCCESS, target.Add("old", U("gone")));
    const long copies_before = counts.copies;
    target = source;
    EXPECT_EQ(copies_before + 2, counts.copies);  // through the target's CopyData
    EXPECT_EQ(2, target.Size());
    EXPECT_EQ(nullptr, target.Value("gone"));
    EXPECT_STREQ("one", target.Value("k1"));
    EXPECT_NE(source.Value("k1"), target.Value("k1"));
    EXPECT_STREQ("two", target.Value(std::string(20, 'L')));
    EXPECT_EQ(11, target.Buckets());
    // The source's maximum load came along: 6 of 11 occupied reaches 0.5.
    // The two keys hash somewhere; add keys in other buckets until it grows.
    int occupied_before_growth = 0;
    for (uint32_t h = 0; target.Buckets() == 11; ++h) {
      if (target.HashBytes(U(KeyWithHash(h)), 7) != target.HashBytes(U("k1"), 2) &&
          target.HashBytes(U(KeyWithHash(h)), 7) != target.HashBytes(U(std::string(20, 'L')), 20))
        ++occupied_before_growth;
      ASSERT_EQ(CBR_SUCCESS, target.Add("v", U(KeyWithHash(h)), 7));
    }
    EXPECT_LE(occupied_before_growth, 6);

    // Self-assignment keeps everything.
    Owning& alias = source;
    source = alias;
    EXPECT_EQ(2, source.Size());
    EXPECT_STREQ("one", source.Value("k1"));

    // The copy constructor makes an independent table.
    Owning copy(source);
    ASSERT_EQ(CBR_SUCCESS, source.Remove(U("k1")));
    EXPECT_STREQ("one", copy.Value("k1"));
    EXPECT_EQ(11, copy.Buckets());

    // A failed target keeps its failure; a failed source passes its state.
    Owning failed(counts);
    ASSERT_EQ(CBR_SUCCESS, failed.Add("f", U("f")));
    failed.SetState(CBR_ERROR);
    failed = copy;
    EXPECT_EQ(CBR_ERROR, failed.GetState());
    EXPECT_EQ(1, failed.Size());
    Owning fine(counts);
    ASSERT_EQ(CBR_SUCCESS, fine.Add("g", U("g")));
    fine = failed;
    EXPECT_EQ(CBR_ERROR, fine.GetState());
    EXPECT_EQ(1, fine.Size());
  }
  EXPECT_EQ(counts.copies, counts.frees);
}

TEST(HashTable, StickyStateRefusesUntilReset) {
  Counts counts;
  {
    Owning t(counts);
    ASSERT_EQ(CBR_SUCCESS, t.Add("v", U("a")));
    // Bad arguments and missing keys do not poison the table.
    EXPECT_EQ(CBR_INVALID_PARAMETER, t.Add(nullptr, U("b")));
    EXPECT_EQ(CBR_NOT_FOUND, t.Remove(U("b")));
    EXPECT_EQ(CBR_ALREADY_EXISTS, t.Add("w", U("a")));
    EXPECT_EQ(CBR_SUCCESS, t.GetState());

    qx::testing::FailAllocationAt(1);  // the datum copy
    EXPECT_EQ(CBR_ERROR, t.Add("v", U("b")));
    qx::testing::FailAllocationAt(0);
    EXPECT_EQ(CBR_ERROR, t.GetState());
    EXPECT_EQ(CBR_ERROR, t.Add("v", U("c")));
    EXPECT_EQ(CBR_ERROR, t.Replace("v", U("a")));
    EXPECT_EQ(CBR_ERROR, t.Remove(U("a")));
    EXPECT_EQ(CBR_ERROR, t.Remove(nullptr));
    EXPECT_EQ(CBR_ERROR, t.Shrink());
    CBaseHashKey k;
    EXPECT_EQ(CBR_ERROR, t.GetKeys(&k, 1, 0));
    EXPECT_EQ(nullptr, t.Get(U("a")));
    EXPECT_EQ(1, t.Size());

    t.SetState(CBR_SUCCESS);
    EXPECT_STREQ("v", t.Value("a"));
    EXPECT_EQ(CBR_SUCCESS, t.Add("v", U("b")));

    t.SetState(CBR_ERROR);
    EXPECT_EQ(CBR_SUCCESS, t.RemoveAll());  // works in any state
    EXPECT_EQ(0, t.Size());
  }
  EXPECT_EQ(counts.copies, counts.frees);
}

TEST(HashTable, FailedGrowthKeepsEveryEntry) {
  // Fail each allocation of the insertion that triggers growth in turn: the
  // bucket, the sieve, the new array, the new buckets.
  for (long n = 1;; ++n) {
    SCOPED_TRACE(testing::Message() << "allocation " << n);
    Counts counts;
    bool delivered = false;
    {
      Owning t(counts);
      for (uint32_t h = 0; h < 72; ++h) ASSERT_EQ(CBR_SUCCESS, t.Add("v", U(KeyWithHash(h)), 7));
      // The datum copy is allocation 1 here; start failing after it.
      qx::testing::FailAllocationAt(n + 1);
      const CBaseResult r = t.Add("w", U(KeyWithHash(72)), 7);
      delivered = qx::testing::AllocationFailureDelivered();
      qx::testing::FailAllocationAt(0);
      if (delivered) {
        EXPECT_EQ(CBR_ERROR, r);
        EXPECT_EQ(CBR_ERROR, t.GetState());
        t.SetState(CBR_SUCCESS);
      } else {
        EXPECT_EQ(CBR_SUCCESS, r);
      }
      const bool placed = t.Size() == 73;
      EXPECT_TRUE(placed || n == 1) << "only a failed bucket refuses the entry";
      // A failed growth keeps the old array.
      EXPECT_EQ(placed && !delivered ? 193 : 97, t.Buckets());
      for (uint32_t h = 0; h < 72; ++h) EXPECT_STREQ("v", t.Value(KeyWithHash(h))) << h;
      if (placed) {
        EXPECT_STREQ("w", t.Value(KeyWithHash(72)));
      }
      EXPECT_EQ(static_cast<long>(t.Size()), counts.copies - counts.frees);
      // The next insertion grows the table properly.
      ASSERT_EQ(CBR_SUCCESS, t.Add("x", U(KeyWithHash(73)), 7));
      EXPECT_EQ(193, t.Buckets());
    }
    EXPECT_EQ(counts.copies, counts.frees);
    if (!delivered) break;
  }
}

TEST(HashTable, TableWithoutBucketsAfterReset) {
  qx::testing::FailAllocationAt(1);
  Table t(97);
  qx::testing::FailAllocationAt(0);
  EXPECT_EQ(CBR_ERROR, t.GetState());
  t.SetState(CBR_SUCCESS);
  EXPECT_EQ(nullptr, t.Get(U("a")));
  EXPECT_EQ(CBR_NOT_FOUND, t.Remove(U("a")));
  EXPECT_EQ(0u, t.HashBytes(U("a"), 1));
  int x = 0;
  qx::testing::FailAllocationAt(1);
  EXPECT_EQ(CBR_ERROR, t.Add(&x, U("a")));
  qx::testing::FailAllocationAt(0);
  t.SetState(CBR_SUCCESS);
  EXPECT_EQ(CBR_SUCCESS, t.Add(&x, U("a")));
  EXPECT_EQ(&x, t.Get(U("a")));
  EXPECT_EQ(97, t.Buckets());
}

TEST(HashTable, EveryAllocationFailureIsReportedAndLeaksNothing) {
  qx::test::SweepAllocationFailures([](qx::test::Sweep& s) {
    Counts counts;
    {
      Owning t(counts, 3);
      for (int i = 0; i < 24; ++i) {
        const std::string k(static_cast<size_t>(1 + (i * 5) % 30), static_cast<char>('a' + i));
        const CBaseResult r = (i % 4 == 3) ? t.Replace("r", U(k), static_cast<unsigned int>(k.size()))
                                           : t.Add("a", U(k), static_cast<unsigned int>(k.size()));
        s.Expect(r == CBR_SUCCESS || (r == CBR_ERROR && t.GetState() == CBR_ERROR), "insertion");
      }
      (void)t.Remove(U(std::string(6, 'b')), 6);
      const CBaseResult shrunk = t.Shrink();
      s.Expect(shrunk == CBR_SUCCESS || shrunk == CBR_ERROR, "Shrink");
      if (t.Size() > 0) {
        std::vector<CBaseHashKey> keys(static_cast<size_t>(t.Size()));
        if (t.GetKeys(keys.data(), t.Size(), 0) == CBR_SUCCESS)
          for (auto& k : keys) FreeKey(k);
      }
      Owning copy(t);
      s.Expect(copy.GetState() != CBR_SUCCESS || copy.Size() == t.Size(), "a good copy is whole");
      Owning assigned(counts, 1);
      assigned = copy;
      s.Expect(static_cast<long>(t.Size() + copy.Size() + assigned.Size()) == counts.copies - counts.frees,
               "every datum is owned once");
      s.Expect(s.failed() || (t.GetState() == CBR_SUCCESS && t.Size() == 23), "all succeeded");
    }
    s.Expect(counts.copies == counts.frees, "copies balance frees");
  });
}

}  // namespace
