// tests/containers/stringhashtable_test.cpp
#include <gtest/gtest.h>
#include <string.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include <qxcommon/containers.h>

#include "frame/memory.h"
#include "support/sweep.h"

namespace {

using Strings = std::vector<std::string>;

// Exercises the string-keyed tables, one exact and one that ignores ASCII case, and the iterator
// that walks both. Small tests fix the result codes, copying and walking order by hand; a long
// random run then compares the case-ignoring table with a std::map whose keys are folded first.
// Keys are chosen on both sides of the inline limit of 16, since short and long ones are stored
// differently. Tests that provoke allocation failures set the table's state back to CBR_SUCCESS
// before they go on using it.
const unsigned char* U(const char* s) { return reinterpret_cast<const unsigned char*>(s); }

// The prefix alone has 34 characters, so every such key exceeds the inline limit of 16.
std::string LongKey(int i) { return "a-key-long-enough-to-live-outside-" + std::to_string(i); }

TEST(StringHashTable, AddReplaceRemoveGet) {
  CCStringHashTable t;
  char value[8] = "1";
  ASSERT_EQ(CBR_SUCCESS, t.Add("a", value));
  strcpy(value, "x");
  EXPECT_STREQ("1", t.Get("a"));  // a copy of the value
  EXPECT_EQ(CBR_ALREADY_EXISTS, t.Add("a", "2"));
  EXPECT_STREQ("1", t.Get("a"));
  EXPECT_EQ(CBR_SUCCESS, t.Replace("a", "2"));
  EXPECT_STREQ("2", t.Get("a"));
  EXPECT_EQ(CBR_SUCCESS, t.Replace("b", "new"));  // absent: inserted
  EXPECT_EQ(CBR_SUCCESS, t.Add("", "empty key"));
  EXPECT_STREQ("empty key", t.Get(""));
  const std::string k = LongKey(1);
  EXPECT_EQ(CBR_SUCCESS, t.Add(k.c_str(), "long"));
  EXPECT_STREQ("long", t.Get(k.c_str()));
  EXPECT_EQ(nullptr, t.Get("A"));
  EXPECT_EQ(CBR_SUCCESS, t.Remove("a"));
  EXPECT_EQ(CBR_NOT_FOUND, t.Remove("a"));
  EXPECT_EQ(nullptr, t.Get("a"));
  // Left are "b", which Replace inserted, the empty key and the long key.
  EXPECT_EQ(3, t.Size());

  // The key is the string with its NUL: the base forms without a length
  // (which leave the NUL out) do not see the entries.
  CBaseHashTable& base = t;
  EXPECT_EQ(nullptr, base.Get(U("b")));
  // The length 2 counts the letter and its NUL.
  EXPECT_NE(nullptr, base.Get(U("b"), 2));

  EXPECT_EQ(CBR_INVALID_PARAMETER, t.Add(nullptr, "v"));
  EXPECT_EQ(CBR_INVALID_PARAMETER, t.Add("k", nullptr));
  EXPECT_EQ(CBR_INVALID_PARAMETER, t.Replace(nullptr, "v"));
  EXPECT_EQ(CBR_INVALID_PARAMETER, t.Remove(nullptr));
  EXPECT_EQ(nullptr, t.Get(nullptr));
  // Refused arguments show only in the return value; the table's own state stays good, so it needs
  // no reset.
  EXPECT_EQ(CBR_SUCCESS, t.GetState());
}

TEST(StringHashTable, CopiesAreDeep) {
  CCStringHashTable t;
  for (int i = 0; i < 30; ++i) ASSERT_EQ(CBR_SUCCESS, t.Add(LongKey(i).c_str(), std::to_string(i).c_str()));
  CCStringHashTable copy(t);
  CCStringHashTable assigned(3);
  // The target already holds an entry, so the assignment has to drop old contents as well as copy
  // new ones.
  ASSERT_EQ(CBR_SUCCESS, assigned.Add("old", "gone"));
  assigned = t;
  assigned = assigned;
  // Emptying the source before the reads exposes a copy that merely shared its strings, as those
  // would now be freed.
  t.RemoveAll();
  for (int i = 0; i < 30; ++i) {
    EXPECT_STREQ(std::to_string(i).c_str(), copy.Get(LongKey(i).c_str()));
    EXPECT_STREQ(std::to_string(i).c_str(), assigned.Get(LongKey(i).c_str()));
  }
  EXPECT_EQ(nullptr, assigned.Get("old"));
}

TEST(StringNoCaseHashTable, KeysIgnoreAsciiCaseOnly) {
  CCStringNoCaseHashTable t;
  ASSERT_EQ(CBR_SUCCESS, t.Add("Key", "v"));
  EXPECT_STREQ("v", t.Get("KEY"));
  EXPECT_STREQ("v", t.Get("key"));
  EXPECT_EQ(CBR_ALREADY_EXISTS, t.Add("kEY", "w"));
  EXPECT_EQ(CBR_SUCCESS, t.Replace("KEY", "w"));
  EXPECT_STREQ("w", t.Get("Key"));
  // Bytes above 127 are not letters here, whatever the locale says.
  ASSERT_EQ(CBR_SUCCESS, t.Add("\xC9t\xC9", "latin"));
  EXPECT_EQ(nullptr, t.Get("\xE9t\xE9"));
  // Only the middle letter differs in case here, and that one is ASCII, so the entry is found.
  EXPECT_STREQ("latin", t.Get("\xC9T\xC9"));
  const std::string k = "Section.With.A.Long.Name.And.MIXED.case";
  ASSERT_EQ(CBR_SUCCESS, t.Add(k.c_str(), "long"));
  EXPECT_STREQ("long", t.Get("section.with.a.long.name.and.mixed.CASE"));
  EXPECT_EQ(CBR_SUCCESS, t.Remove("KEY"));
  EXPECT_EQ(CBR_NOT_FOUND, t.Remove("key"));
  EXPECT_EQ(CBR_INVALID_PARAMETER, t.Add("", "v"));  // "" is no key here
  EXPECT_EQ(nullptr, t.Get(""));
  EXPECT_EQ(CBR_INVALID_PARAMETER, t.Add(nullptr, "v"));
  EXPECT_EQ(CBR_INVALID_PARAMETER, t.Add("k", nullptr));
  EXPECT_EQ(CBR_SUCCESS, t.GetState());
  CCStringNoCaseHashTable copy(t);
  EXPECT_STREQ("latin", copy.Get("\xC9t\xC9"));
  // "Key" was removed above and the refused calls stored nothing, which leaves the latin and the
  // long entry.
  EXPECT_EQ(2, copy.Size());
}

TEST(StringNoCaseHashTable, AFailedKeyCopyNeverFallsBackOnThePreviousKey) {
  CCStringNoCaseHashTable t;
  ASSERT_EQ(CBR_SUCCESS, t.Add("short", "1"));  // the work buffer now holds "short"
  // Two long keys in a row make 70 characters, far more than the five of "short" that the buffer
  // was last filled with.
  const std::string longer = LongKey(1) + LongKey(2);
  qx::testing::FailAllocationAt(1);  // the work buffer must grow for this key
  // If the removal went on after the failed copy, the buffer would still say "short" and the wrong
  // entry would go; the lookup of "short" below proves that it stayed.
  EXPECT_EQ(CBR_ERROR, t.Remove(longer.c_str()));
  qx::testing::FailAllocationAt(0);
  EXPECT_EQ(CBR_ERROR, t.GetState());
  t.SetState(CBR_SUCCESS);
  EXPECT_STREQ("1", t.Get("short"));
  qx::testing::FailAllocationAt(1);
  EXPECT_EQ(nullptr, t.Get(longer.c_str()));
  qx::testing::FailAllocationAt(0);
  // Get returns null both for an absent key and for a failure, so only the state tells the two
  // apart.
  EXPECT_EQ(CBR_ERROR, t.GetState());
}

TEST(StringNoCaseHashTable, AgreesWithAFoldedMap) {
  // Keys of 0 to 40 bytes cross the inline/outside limit of 16.
  std::mt19937 rng(7);
  CCStringNoCaseHashTable t(5);
  std::map<std::string, std::string> model;
  // Folds A to Z and nothing else, which keeps the bytes 0xC9 and 0xE9 distinct in the model, just
  // as the table must.
  auto fold = [](std::string s) {
    for (char& c : s)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
  };
  const char alphabet[] = "aAbBzZ09_\xC9\xE9";
  for (int step = 0; step < 4000; ++step) {
    std::string key(rng() % 41, 'x');
    // The -1 leaves out the array's closing NUL, which would otherwise cut a key short. Repeated
    // keys come mainly from the short lengths: the 11 characters fold to just 8 different
    // one-letter keys.
    for (char& c : key) c = alphabet[rng() % (sizeof alphabet - 1)];
    const std::string value = std::to_string(step);
    const std::string folded = fold(key);
    switch (rng() % 4) {
      case 0: {
        const CBaseResult r = t.Add(key.c_str(), value.c_str());
        if (key.empty()) {
          ASSERT_EQ(CBR_INVALID_PARAMETER, r);
        } else if (model.count(folded)) {
          ASSERT_EQ(CBR_ALREADY_EXISTS, r);
        } else {
          ASSERT_EQ(CBR_SUCCESS, r);
          model[folded] = value;
        }
        break;
      }
      case 1:
        if (!key.empty()) {
          ASSERT_EQ(CBR_SUCCESS, t.Replace(key.c_str(), value.c_str()));
          // Plain assignment fits both outcomes, because Replace inserts an absent key and
          // overwrites a present one.
          model[folded] = value;
        }
        break;
      case 2:
        if (!key.empty()) {
          // erase returns 0 or 1, so one call both updates the model and picks the expected
          // result.
          ASSERT_EQ(model.erase(folded) ? CBR_SUCCESS : CBR_NOT_FOUND, t.Remove(key.c_str()));
        }
        break;
      default: {
        const char* got = t.Get(key.c_str());
        // The empty key needs no special case: it never enters the model, so null is expected for
        // it.
        auto it = model.find(folded);
        if (it == model.end()) {
          ASSERT_EQ(nullptr, got);
        } else {
          ASSERT_STREQ(it->second.c_str(), got);
        }
      }
    }
  }
  ASSERT_EQ(static_cast<int>(model.size()), t.Size());
  CCStringHashTableIterator it(t, HASH_ITER_KEYS | HASH_ITER_NOCOPY);
  // std::map orders its strings by unsigned bytes, so this demands the same order from the table's
  // walk, and the folded spelling of each key. The null after the loop rules out extra entries.
  for (const auto& [k, v] : model) ASSERT_STREQ(k.c_str(), it.nextKey());
  EXPECT_EQ(nullptr, it.nextKey());
}

TEST(StringHashTableIterator, WalksInKeyOrder) {
  CCStringHashTable t;
  for (const char* k : {"b", "A", "a"}) ASSERT_EQ(CBR_SUCCESS, t.Add(k, (std::string("v") + k).c_str()));
  for (unsigned long flags : {HASH_ITER_KEYS, HASH_ITER_KEYS | HASH_ITER_NOCOPY}) {
    CCStringHashTableIterator it(t, flags);
    Strings keys;
    while (const char* k = it.nextKey()) keys.emplace_back(k);
    EXPECT_EQ((Strings{"A", "a", "b"}), keys);
    // Back at the start there are entries left to return, so the null below comes from the mode
    // and not from a finished walk.
    it.restart();
    EXPECT_EQ(nullptr, it.nextValue());  // keys mode yields no text values
  }
  for (unsigned long flags : {HASH_ITER_VALUES, HASH_ITER_VALUES | HASH_ITER_NOCOPY}) {
    CCStringHashTableIterator it(t, flags);
    Strings values;
    while (const char* v = it.nextValue()) values.emplace_back(v);
    EXPECT_EQ((Strings{"vA", "va", "vb"}), values);
    EXPECT_EQ(nullptr, it.nextKey());
  }
  CCStringNoCaseHashTable n;
  ASSERT_EQ(CBR_SUCCESS, n.Add("Key", "v"));
  CCStringHashTableIterator nk(n, HASH_ITER_KEYS | HASH_ITER_NOCOPY);
  EXPECT_STREQ("key", nk.nextKey());
}

TEST(StringHashTableIterator, ValuesWalkSurvivesRemovalOfLongKeys) {
  CCStringNoCaseHashTable t;
  for (int i = 0; i < 8; ++i) ASSERT_EQ(CBR_SUCCESS, t.Add(LongKey(i).c_str(), std::to_string(i).c_str()));
  CCStringHashTableIterator it(t, HASH_ITER_VALUES | HASH_ITER_NOCOPY);
  Strings seen;
  // With NOCOPY the text belongs to the table, so it is copied into seen before anything is
  // removed, and its own entry is spared. The first step yields one value, the other seven entries
  // go, and the next step must find the end without touching their freed keys.
  while (const char* v = it.nextValue()) {
    seen.emplace_back(v);
    // Remove every entry but the one being looked at.
    for (int i = 0; i < 8; ++i)
      if (std::to_string(i) != seen.back()) (void)t.Remove(LongKey(i).c_str());
  }
  EXPECT_EQ(1u, seen.size());
}

TEST(StringHashTable, EveryAllocationFailureIsReportedAndLeaksNothing) {
  qx::test::SweepAllocationFailures([](qx::test::Sweep& s) {
    CCStringNoCaseHashTable t(3);
    int added = 0;
    for (int i = 0; i < 12; ++i) {
      // Even numbers give short keys such as "K0", odd ones long keys, so the sweep reaches the
      // allocations of both kinds.
      const std::string k = i % 2 ? LongKey(i) : "K" + std::to_string(i);
      const CBaseResult r = t.Add(k.c_str(), k.c_str());
      s.Expect(r == CBR_SUCCESS || (r == CBR_ERROR && t.GetState() == CBR_ERROR), "Add");
      if (r == CBR_SUCCESS) ++added;
    }
    // Clearing the state lets the later steps run, and be checked, even when an Add has failed.
    t.SetState(CBR_SUCCESS);
    // "k0" folds to the same key as "K0": it replaces that entry, or inserts it if its Add failed.
    const CBaseResult r = t.Replace("k0", "again");
    s.Expect(r == CBR_SUCCESS || r == CBR_ERROR, "Replace");
    CCStringNoCaseHashTable copy(t);
    // A constructor returns nothing, so a failed copy can be noticed only through its state.
    s.Expect(copy.GetState() == CBR_ERROR || copy.Size() == t.Size(), "a good copy is whole");
    CCStringHashTableIterator it(t, HASH_ITER_VALUES);
    int n = 0;
    while (it.nextValue() != nullptr) ++n;
    // Null ends the walk at the last entry and on failure alike; a count below Size must therefore
    // come with an error state.
    s.Expect(n == t.Size() || it.GetState() == CBR_ERROR, "a short walk is a failed one");
    s.Expect(s.failed() || added == 12, "all succeeded");
  });
}

}  // namespace
