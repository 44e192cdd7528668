// tests/containers/stringlist_test.cpp
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include <qxcommon/containers.h>

#include "frame/memory.h"
#include "support/sweep.h"

namespace {

using Strings = std::vector<std::string>;

// Checks lists that own copies of their strings, and the derived list that splits text into pieces
// and joins them again. Elements turns a list into a vector, so one comparison covers count, order
// and content. The splitting tests are tables of text, delimiters and expected pieces, all run
// through CheckSplits; the joining tests then reuse split lists, down to a round trip that must
// give the text back. Splitting appends to what a list holds, so most cases start from a fresh
// one.
Strings Elements(const CCStringList& l) {
  Strings out;
  for (int i = 0; i < l.Size(); ++i) out.emplace_back(l.Get(i));
  return out;
}

// Quotes each element so that empty ones stay visible in a failure message: "a" and "" print as
// 'a' ''.
std::string Show(const Strings& v) {
  std::string s;
  for (const auto& e : v) s += "'" + e + "' ";
  return s;
}

TEST(StringList, OwnsCopiesAndFinds) {
  CCStringList l;
  char buf[8] = "abc";
  ASSERT_EQ(CBR_SUCCESS, l.AddTail(buf));
  strcpy(buf, "zzz");
  EXPECT_STREQ("abc", l.Get(0));  // a copy, not the caller's buffer
  EXPECT_EQ(CBR_INVALID_PARAMETER, l.AddTail(static_cast<const char*>(nullptr)));
  ASSERT_EQ(CBR_SUCCESS, l.AddTail(""));
  ASSERT_EQ(CBR_SUCCESS, l.AddTail("\xC9t\xC9"));
  // The refused null added nothing.
  EXPECT_EQ(3, l.Size());

  struct Row {
    const char* text;
    int find, findI;
  };
  const Row rows[] = {
      {"abc", 0, 0},         {"ABC", -1, 0},  {"aBc", -1, 0},
      {"", -1, -1},          // never found, though the list holds ""
      {nullptr, -1, -1},     {"ab", -1, -1},  {"abcd", -1, -1},
      {"\xC9t\xC9", 2, 2},   {"\xE9T\xE9", -1, -1},  // only A-Z fold, whatever the locale
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text == nullptr ? "(null)" : r.text);
    EXPECT_EQ(r.find, l.Find(r.text));
    EXPECT_EQ(r.findI, l.FindI(r.text));
  }
}

TEST(StringList, RemoveDuplicatesKeepsFirstOccurrences) {
  CCStringList l;
  for (const char* s : {"a", "b", "a", "a", "c", "b", "", ""}) ASSERT_EQ(CBR_SUCCESS, l.AddTail(s));
  // The survivors are the elements at 0, 1, 4 and 6. The neighbouring "a"s at 2 and 3 matter:
  // removing one shifts the next into its place, where a pass that always moved on would miss it.
  l.RemoveDuplicates();
  EXPECT_EQ((Strings{"a", "b", "c", ""}), Elements(l));
}

TEST(StringList, CopiesAreDeepAndSortedInsertionIsByteWise) {
  CCStringList l;
  // 'B' is 66 and 'a' is 97, so the capital comes first.
  for (const char* s : {"b", "a", "c", "b", "B"}) ASSERT_EQ(CBR_SUCCESS, l.AddInOrder(s));
  EXPECT_EQ((Strings{"B", "a", "b", "b", "c"}), Elements(l));
  CCStringList copy(l);
  CCStringList assigned;
  // Gives the target an element of its own, which the assignment must discard.
  assigned.AddTail("gone");
  assigned = l;
  assigned = assigned;  // self-assignment changes nothing
  // The source is emptied before the copies are read, so strings shared with it would show up as
  // freed or missing.
  l.RemoveAll();
  EXPECT_EQ((Strings{"B", "a", "b", "b", "c"}), Elements(copy));
  EXPECT_EQ(Elements(copy), Elements(assigned));
}

struct SplitRow {
  const char* text;
  Strings delimiters;  // one: the single-delimiter form; otherwise the list form
  Strings pieces;
};

void CheckSplits(const std::vector<SplitRow>& rows) {
  for (const SplitRow& r : rows) {
    SCOPED_TRACE(testing::Message() << "'" << r.text << "' at " << Show(r.delimiters));
    CCDelimitedStringList l;
    CBaseResult res;
    // Exactly one delimiter selects the text form; none or several go through a list, so a row
    // with no delimiters tests an empty list, while a row with one "" tests an empty text.
    if (r.delimiters.size() == 1) {
      res = l.Add(r.text, r.delimiters[0].c_str());
    } else {
      CCStringList d;
      for (const auto& s : r.delimiters) ASSERT_EQ(CBR_SUCCESS, d.AddTail(s.c_str()));
      res = l.Add(r.text, d);
    }
    EXPECT_EQ(CBR_SUCCESS, res);
    EXPECT_EQ(r.pieces, Elements(l));
  }
}

TEST(DelimitedStringList, SplitsAtOneDelimiter) {
  // Each match ends a piece and the rest is always added, so n matches give n + 1 pieces, empty
  // ones included. In "aaaa" the delimiter "aa" matches at 0 and 2, which makes three empty
  // pieces.
  CheckSplits({
      {"a,b,c", {","}, {"a", "b", "c"}},
      {"a,,b", {","}, {"a", "", "b"}},
      {"a,", {","}, {"a", ""}},
      {",a", {","}, {"", "a"}},
      {"", {","}, {""}},
      {"abc", {","}, {"abc"}},
      {"a::b:c", {"::"}, {"a", "b:c"}},
      {"aaa", {"aa"}, {"", "a"}},        // leftmost, not overlapping
      {"aaaa", {"aa"}, {"", "", ""}},
      {"ab", {"abc"}, {"ab"}},           // a delimiter longer than the rest never matches
      {"abc", {""}, {"abc"}},            // an empty delimiter never matches
      {"", {""}, {""}},
  });
}

TEST(DelimitedStringList, SplitsAtSeveralDelimitersRoundByRound) {
  // "abab" at "b", "a" shows the rounds: at 0 only "a" matches; the next round takes "b" at 1 and
  // "a" at 2, and the one after takes "b" at 3. Four matches leave five empty pieces. In "xab" the
  // match of "ab" at 1 wins over that of "b" at 2, because it starts earlier.
  CheckSplits({
      {"a;b,c", {";", ","}, {"a", "b", "c"}},
      {"a,;b", {";", ","}, {"a", "", "b"}},
      {"a;,b", {";", ","}, {"a", "", "b"}},
      // Within a round each delimiter is tried once, in list order, at the
      // position the previous match left.
      {"ab", {"a", "ab"}, {"", "b"}},
      {"ab", {"ab", "a"}, {"", ""}},
      {"xab", {"b", "ab"}, {"x", ""}},
      {"abab", {"b", "a"}, {"", "", "", "", ""}},
      {"a,b", {"", ","}, {"a", "b"}},    // empty delimiters are skipped
      {"a,b", {}, {"a,b"}},              // no delimiter: the whole text
  });
}

TEST(DelimitedStringList, ParsingAppendsAndRefusesNulls) {
  CCDelimitedStringList l;
  ASSERT_EQ(CBR_SUCCESS, l.AddTail("w"));
  ASSERT_EQ(CBR_SUCCESS, l.Add("x;y", ";"));
  EXPECT_EQ((Strings{"w", "x", "y"}), Elements(l));
  CCStringList d;
  EXPECT_EQ(CBR_INVALID_PARAMETER, l.Add(nullptr, ";"));
  // The cast selects the form that takes a single delimiter as text.
  EXPECT_EQ(CBR_INVALID_PARAMETER, l.Add("a;b", static_cast<const char*>(nullptr)));
  EXPECT_EQ(CBR_INVALID_PARAMETER, l.Add(nullptr, d));
  EXPECT_EQ(CBR_INVALID_PARAMETER, l.AddNULDelim(nullptr));
  // None of the refused calls left a piece behind.
  EXPECT_EQ(3, l.Size());
  // A list may be split at its own elements (fixed when the split starts).
  CCDelimitedStringList self;
  ASSERT_EQ(CBR_SUCCESS, self.AddTail(","));
  ASSERT_EQ(CBR_SUCCESS, self.Add("p,q", self));
  EXPECT_EQ((Strings{",", "p", "q"}), Elements(self));
}

TEST(DelimitedStringList, PositionalInsertAndReplaceCopy) {
  CCDelimitedStringList l;
  ASSERT_EQ(CBR_SUCCESS, l.Add("a,b,c", ","));
  EXPECT_EQ(CBR_SUCCESS, l.Add(1, "x"));
  // An index past the end appends: the list has four elements here, and "end" becomes the fifth.
  EXPECT_EQ(CBR_SUCCESS, l.Add(10, "end"));
  EXPECT_EQ(CBR_SUCCESS, l.Replace(0, "A"));
  EXPECT_EQ(CBR_INVALID_PARAMETER, l.Add(0, nullptr));
  EXPECT_EQ((Strings{"A", "x", "b", "c", "end"}), Elements(l));
}

TEST(DelimitedStringList, SplitsNulSeparatedText) {
  struct Row {
    std::string bytes;  // exactly what the caller hands over
    Strings pieces;
  };
  // The explicit lengths keep the embedded NULs, which a plain literal would be cut at: 5 + 1 + 4
  // + 1 + 1 makes 12 for the first row. A pair right at the start still yields one empty piece,
  // and a single NUL followed by more text ends an empty piece without ending the whole.
  const Row rows[] = {
      {std::string("alpha\0beta\0\0", 12), {"alpha", "beta"}},
      {std::string("\0\0", 2), {""}},
      {std::string("\0a\0\0", 4), {"", "a"}},
      {std::string("one\0\0two\0\0", 10), {"one"}},  // nothing after the pair is read
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(Show(r.pieces));
    // An exact-size block, so a read past the pair shows under ASan.
    char* block = static_cast<char*>(malloc(r.bytes.size()));
    ASSERT_NE(nullptr, block);
    memcpy(block, r.bytes.data(), r.bytes.size());
    CCDelimitedStringList l;
    EXPECT_EQ(CBR_SUCCESS, l.AddNULDelim(block));
    // Freed before the comparison, so the pieces must be copies and not pointers into the block.
    free(block);
    EXPECT_EQ(r.pieces, Elements(l));
  }
  CCDelimitedStringList l;
  ASSERT_EQ(CBR_SUCCESS, l.AddNULDelim(std::string("\0\0", 2).c_str()));
  EXPECT_EQ(CBR_SUCCESS, l.RemoveEmpties());
  EXPECT_EQ(0, l.Size());
}

TEST(DelimitedStringList, RemoveEmpties) {
  CCDelimitedStringList l;
  // Splits into five pieces, with empty ones at the start, in the middle and at the end.
  ASSERT_EQ(CBR_SUCCESS, l.Add(",a,,b,", ","));
  EXPECT_EQ(CBR_SUCCESS, l.RemoveEmpties());
  EXPECT_EQ((Strings{"a", "b"}), Elements(l));
  // Having nothing to remove counts as success too.
  EXPECT_EQ(CBR_SUCCESS, l.RemoveEmpties());
}

TEST(DelimitedStringList, Joins) {
  CCDelimitedStringList l;
  // An empty list joins to "", whereas null marks a refused delimiter.
  EXPECT_STREQ("", l.GetDelimitedList(","));
  EXPECT_EQ(nullptr, l.GetDelimitedList(""));
  EXPECT_EQ(nullptr, l.GetDelimitedList(nullptr));
  ASSERT_EQ(CBR_SUCCESS, l.Add("a,b", ","));
  EXPECT_STREQ("a, b", l.GetDelimitedList(", "));
  EXPECT_STREQ("a,b", l.GetDelimitedList(","));
  // The delimiter may be the previous result itself.
  const char* previous = l.GetDelimitedList("-+");
  ASSERT_STREQ("a-+b", previous);
  // The delimiter points into the text of the previous join, so it must not be overwritten before
  // it has been used. "a", "+b" and "b" make "a+bb".
  EXPECT_STREQ("a+bb", l.GetDelimitedList(previous + 2));  // joined by "+b"
  // Copies take the joined text along.
  CCDelimitedStringList copy(l);
  EXPECT_EQ((Strings{"a", "b"}), Elements(copy));
  EXPECT_STREQ("a|b", copy.GetDelimitedList("|"));
  copy = copy;
  EXPECT_STREQ("a|b", copy.GetDelimitedList("|"));
}

TEST(DelimitedStringList, SplitThenJoinGivesTheTextBack) {
  const char* texts[] = {"", "a", ",", "a,b", ",,", "a,,b,", "x=1,y=2,,z"};
  for (const char* t : texts) {
    CCDelimitedStringList l;
    ASSERT_EQ(CBR_SUCCESS, l.Add(t, ","));
    // The round trip works because empty pieces are kept: ",," becomes three empty pieces, which
    // two commas join again, and "" becomes a single empty piece.
    EXPECT_STREQ(t, l.GetDelimitedList(","));
  }
}

TEST(DelimitedStringList, AFailedListReportsItsState) {
  CCDelimitedStringList l;
  ASSERT_EQ(CBR_SUCCESS, l.AddTail("kept"));
  // Sets the error state by hand, so the refusals below are tested without running out of memory.
  l.SetState(CBR_ERROR);
  EXPECT_EQ(CBR_ERROR, l.Add("a,b", ","));
  EXPECT_EQ(nullptr, l.GetDelimitedList(","));  // not "" as if the list were empty
  EXPECT_EQ(CBR_ERROR, l.AddNULDelim(std::string("a\0\0", 3).c_str()));
  l.SetState(CBR_SUCCESS);
  // The refused calls changed nothing, and the earlier element is usable again once the state is
  // cleared.
  EXPECT_EQ(1, l.Size());
}

TEST(DelimitedStringList, EveryAllocationFailureIsReported) {
  qx::test::SweepAllocationFailures([](qx::test::Sweep& s) {
    CCDelimitedStringList l;
    CCStringList d;
    // Without both delimiters the count of pieces expected below would not hold, so such a run
    // ends here.
    if (d.AddTail(";") != CBR_SUCCESS || d.AddTail("::") != CBR_SUCCESS) return;
    const CBaseResult a = l.Add("a;b::c;;d", d);
    // The pieces are "a", "b", "c", "" and "d". Any other count must be reported as an error and
    // not pass for success.
    s.Expect(a == CBR_SUCCESS ? l.Size() == 5 : a == CBR_ERROR, "a short split is an error");
    // Cleared before each further step, since a list in the error state would refuse the call and
    // hide what that step does itself.
    l.SetState(CBR_SUCCESS);
    const CBaseResult b = l.AddNULDelim(std::string("x\0y\0\0", 5).c_str());
    s.Expect(b == CBR_SUCCESS || b == CBR_ERROR, "NUL split");
    l.SetState(CBR_SUCCESS);
    const char* joined = l.GetDelimitedList(", ");
    s.Expect(joined != nullptr || s.failed(), "joined unless memory ran out");
    CCDelimitedStringList copy(l);
    s.Expect(copy.GetState() == CBR_ERROR || copy.Size() == l.Size(), "a good copy is whole");
    // The 7 is the five pieces of the first split plus "x" and "y".
    s.Expect(s.failed() || (a == CBR_SUCCESS && b == CBR_SUCCESS && l.Size() == 7), "all succeeded");
  });
}

}  // namespace
