// tests/containers/sortedlist_test.cpp
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include <qxcommon/containers.h>

namespace {

// Checks where ordered insertion puts elements in a sorted list and how its two ready-made compare
// functions rank text. Contents reads a list through Size and Get and joins it into one string, so
// a single assertion pins down both order and count. The order comes from the compare function in
// force when AddInOrder runs; AddTail ignores it, and SetCompare leaves present elements where
// they are. The last test builds on that to show what copies and assignments take over.
std::string Contents(const CBaseList& l, const char* sep = "") {
  std::string s;
  for (int i = 0; i < l.Size(); ++i) {
    if (i > 0) s += sep;
    s += static_cast<const char*>(l.Get(i));
  }
  return s;
}

TEST(SortedList, AddInOrder) {
  struct Row {
    int (*compare)(const void*, const void*);
    std::vector<const char*> inserts;
    const char* after;
  };
  // The same three texts run under both functions: by text '1' < '2' < '9' gives 10,2,9, by value
  // 2,9,10. "0x1F" counts as 31 and so follows 30, and the elements keep their spelling, "+5"
  // included.
  const Row rows[] = {
      {comparechar, {"b", "a", "c", "b"}, "a,b,b,c"},
      {comparechar, {"9", "10", "2"}, "10,2,9"},
      {csortedbaselist_compareint, {"9", "10", "2"}, "2,9,10"},
      {csortedbaselist_compareint, {"0x1F", "-12", "30", "+5"}, "-12,+5,30,0x1F"},
      {comparechar, {}, ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.after);
    CSortedBaseList l(r.compare);
    for (const char* s : r.inserts) ASSERT_EQ(CBR_SUCCESS, l.AddInOrder(s));
    EXPECT_EQ(r.after, Contents(l, ","));
  }
}

TEST(SortedList, EqualElementLandsBeforeTheOneTheSearchMeetsFirst) {
  // Ordered by the first letter only; "bN" tags which equal element is which.
  auto first_letter = [](const void* a, const void* b) -> int {
    return static_cast<const char*>(a)[0] - static_cast<const char*>(b)[0];
  };
  CSortedBaseList l(first_letter);
  // AddTail does no search, so the equal elements start in the known order b1, b2, b3. With five
  // elements the middle index is 2, which holds b2.
  for (const char* s : {"a1", "b1", "b2", "b3", "c1"}) ASSERT_EQ(CBR_SUCCESS, l.AddTail(s));
  ASSERT_EQ(CBR_SUCCESS, l.AddInOrder("b4"));
  // The search probes index 2 first, which is equal: the new one goes there.
  EXPECT_EQ("a1,b1,b4,b2,b3,c1", Contents(l, ","));
}

TEST(SortedList, CompareFunctions) {
  struct Row {
    const char* a;
    const char* b;
    int by_int;
  };
  const Row rows[] = {
      {"10", "9", 1},     {"-12", "-12", 0}, {"0x1F", "31", 0},  {"0X10", "16", 0},
      {" 5", "0", 0},     // a leading space is not a number
      {"-0x10", "0", 0},  // a sign before "0x" reads decimally: 0
      {"+7", "7", 0},     {"abc", "0", 0},   {"", "0", 0},       {"0xZ", "0", 0},
      {"-3", "2", -1},    {"12abc", "12", 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.a << " vs " << r.b);
    EXPECT_EQ(r.by_int, csortedbaselist_compareint(r.a, r.b));
    // Swapping the arguments must negate the result exactly, so the function has to return -1, 0
    // or 1 and not just any value of the right sign.
    EXPECT_EQ(-r.by_int, csortedbaselist_compareint(r.b, r.a));
  }
  EXPECT_LT(comparechar("10", "9"), 0);
  // 0xE9 is 233 and 'a' is 97; read as a signed char the first would be -23 and sort before the
  // letter.
  EXPECT_GT(comparechar("\xe9", "a"), 0);  // bytes compare unsigned
  EXPECT_EQ(0, comparechar("abc", "abc"));
  // A null on either side yields 0, so a result of 0 does not prove that the two texts are equal.
  EXPECT_EQ(0, comparechar(nullptr, "a"));
  EXPECT_EQ(0, comparechar("a", nullptr));
  EXPECT_EQ(0, csortedbaselist_compareint(nullptr, "1"));
  EXPECT_EQ(0, csortedbaselist_compareint("1", nullptr));
}

TEST(SortedList, RandomInsertionsStaySorted) {
  std::mt19937 rng(7);
  std::vector<std::string> texts;
  // The fixed seed repeats the same sequence on each run. Values span -100 to 99, and 300 draws
  // from 200 values are bound to contain duplicates.
  for (int i = 0; i < 300; ++i) texts.push_back(std::to_string(static_cast<int>(rng() % 200) - 100));
  CSortedBaseList l(csortedbaselist_compareint);
  for (const auto& t : texts) ASSERT_EQ(CBR_SUCCESS, l.AddInOrder(t.c_str()));
  ASSERT_EQ(300, l.Size());
  for (int i = 1; i < l.Size(); ++i) EXPECT_LE(csortedbaselist_compareint(l.Get(i - 1), l.Get(i)), 0) << i;
}

TEST(SortedList, SetCompareAssignmentAndRefusals) {
  CSortedBaseList l;
  for (const char* s : {"10", "9", "2"}) ASSERT_EQ(CBR_SUCCESS, l.AddInOrder(s));
  EXPECT_EQ("10,2,9", Contents(l, ","));
  l.SetCompare(csortedbaselist_compareint);
  EXPECT_EQ("10,2,9", Contents(l, ","));  // not re-sorted

  CSortedBaseList numeric(csortedbaselist_compareint, 1);
  CSortedBaseList copy(numeric);
  ASSERT_EQ(CBR_SUCCESS, copy.AddInOrder("10"));
  ASSERT_EQ(CBR_SUCCESS, copy.AddInOrder("9"));
  // Text order would have given 10,9.
  EXPECT_EQ("9,10", Contents(copy, ","));  // took the compare function
  CBaseListIterator it(copy);                // and the iterator slot
  EXPECT_EQ(CBR_SUCCESS, it.GetState());

  CSortedBaseList target;
  target = l;
  EXPECT_EQ("10,2,9", Contents(target, ","));
  ASSERT_EQ(CBR_SUCCESS, target.AddInOrder("5"));
  // l had switched to numeric order, and so has its copy: 5 goes between 2
  // and 9 (in text order it would land before 9 as well, but after 10 too).
  EXPECT_EQ("10,2,5,9", Contents(target, ","));
  // 11 exceeds each number present, so the search ends at the tail wherever it probes; by text it
  // would land right after "10".
  ASSERT_EQ(CBR_SUCCESS, target.AddInOrder("11"));
  EXPECT_EQ("10,2,5,9,11", Contents(target, ","));
  // The reference turns the next line into a self-assignment, which must keep all five elements.
  CSortedBaseList& alias = target;
  target = alias;
  EXPECT_EQ(5, target.Size());

  EXPECT_EQ(CBR_INVALID_PARAMETER, l.AddInOrder(nullptr));
  l.SetCompare(nullptr);
  EXPECT_EQ(CBR_INVALID_PARAMETER, l.AddInOrder("1"));
  l.SetCompare(comparechar);
  // The error state blocks insertion even though the compare function and the argument are valid,
  // until SetState clears it.
  l.SetState(CBR_ERROR);
  EXPECT_EQ(CBR_ERROR, l.AddInOrder("1"));
  l.SetState(CBR_SUCCESS);
  EXPECT_EQ(CBR_SUCCESS, l.AddInOrder("1"));

  // A list built without an iterator count has no slot, so even its first iterator is refused.
  CSortedBaseList no_slots;
  CBaseListIterator refused(no_slots);
  EXPECT_EQ(CBR_NO_ITERATOR_SLOT, refused.GetState());
}

}  // namespace
