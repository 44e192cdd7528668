// tests/strings/constptr_tokenizer_test.cpp — the string view and the tokenizer.
#include <qxcommon/strings.h>
#include <qxcommon/system.h>

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "support/sweep.h"

namespace {

// Checks a string view that keeps the caller's pointer and a tokenizer that hands out one word per
// call. The view tests compare pointers rather than text, then run the same read-only calls on a
// CCString and expect matching answers. The tokenizer tests mostly drain an object through
// AllTokens, which relies on GetNextToken returning 1 for a token and clearing its output at the
// end. The last test repeats the loop while allocations fail.
TEST(CCStringConstPtr, ViewsWithoutCopying) {
  const char* text = "abc";
  CCStringConstPtr v(text);
  EXPECT_EQ(3u, v.Length());
  EXPECT_EQ(text, v.GetPointer());
  EXPECT_EQ('c', v.GetCharAt(2));
  EXPECT_EQ('\0', v.GetCharAt(3));
  CCStringConstPtr nothing;
  EXPECT_EQ(nullptr, nothing.GetPointer());
  // The conversion to const char* yields "" where GetPointer yields null. EXPECT_STREQ tells the
  // two apart, so a conversion that returned null would fail here.
  EXPECT_STREQ("", nothing);
  CCStringConstPtr null_view(static_cast<const char*>(nullptr));
  EXPECT_EQ(nullptr, null_view.GetPointer());
  // A view of "" is a view, not nothing.
  const char* empty = "";
  CCStringConstPtr e(empty);
  EXPECT_EQ(empty, e.GetPointer());
  EXPECT_EQ(0u, e.Length());
  CCStringConstPtr copy(v);
  EXPECT_EQ(text, copy.GetPointer());
  copy = nothing;
  EXPECT_EQ(nullptr, copy.GetPointer());
  // Copy repoints the view instead of duplicating characters, and a null source is a success that
  // leaves the view with no pointer.
  EXPECT_EQ(0, copy.Copy(text + 1));
  EXPECT_EQ(text + 1, copy.GetPointer());
  EXPECT_EQ(0, copy.Copy(nullptr));
  EXPECT_EQ(nullptr, copy.GetPointer());
}

TEST(CCStringConstPtr, ScanForSet) {
  const char* text = "a,b";
  CCStringConstPtr v(text);
  // The result begins at the matching character itself: in "a,b" the comma is at index 1, so the
  // tail is ",b" with length 2.
  CCStringConstPtr tail = v.ScanForSet(",");
  EXPECT_EQ(text + 1, tail.GetPointer());
  EXPECT_EQ(2u, tail.Length());
  EXPECT_EQ(nullptr, v.ScanForSet(";").GetPointer());
  // A null set gives a view of an empty text, while a set without a match gives a null pointer.
  // Callers can tell these apart only through GetPointer.
  CCStringConstPtr none = v.ScanForSet(nullptr);
  ASSERT_NE(nullptr, none.GetPointer());
  EXPECT_STREQ("", none.GetPointer());
  EXPECT_EQ(nullptr, CCStringConstPtr().ScanForSet(",").GetPointer());
}

TEST(CCStringConstPtr, ReadOnlyOperationsMatchCCString) {
  // The texts cover leading blanks, trailing letters and a hexadecimal value too large for 32
  // bits, so the conversions below meet their stopping and range cases.
  const char* texts[] = {"", "Hello, World", "  -42xyz", "0x7fffffff1", "3.5e2", "aAbB", "abcabc"};
  for (const char* t : texts) {
    SCOPED_TRACE(t);
    CCStringConstPtr v(t);
    CCString c(t);
    for (char ch : {'o', 'l', 'H', 'z', '\0'}) {
      EXPECT_EQ(c.FindChar(ch), v.FindChar(ch));
      EXPECT_EQ(c.RevFindChar(ch), v.RevFindChar(ch));
    }
    for (const char* set : {",", "lo", "xyz", "", static_cast<const char*>(nullptr)}) {
      EXPECT_EQ(c.FindFirstOfSet(set), v.FindFirstOfSet(set));
      EXPECT_EQ(c.FindSetExclusion(set), v.FindSetExclusion(set));
    }
    for (const char* s : {"World", "abc", "", "q", static_cast<const char*>(nullptr)}) {
      EXPECT_EQ(c.FindSubString(s), v.FindSubString(s));
      // Only the sign is compared, so the two classes may return different magnitudes.
      EXPECT_EQ(c.Compare(s) < 0, v.Compare(s) < 0);
      EXPECT_EQ(c.Compare(s) == 0, v.Compare(s) == 0);
      EXPECT_EQ(c.ICompare(s) == 0, v.ICompare(s) == 0);
      EXPECT_EQ(c.NCompare(s, 2) == 0, v.NCompare(s, 2) == 0);
      EXPECT_EQ(c.NICompare(s, 3) == 0, v.NICompare(s, 3) == 0);
      EXPECT_EQ(c.LocCompare("en-US", s) < 0, v.LocCompare("en-US", s) < 0);
    }
    for (int base : {0, 10, 16}) {
      EXPECT_EQ(c.ToLong(base), v.ToLong(base));
      EXPECT_EQ(c.ToULong(base), v.ToULong(base));
    }
    EXPECT_EQ(c.ToDouble(), v.ToDouble());
    char a[64];
    char b[64];
    // A size equal to the length leaves no room for the terminator. Both classes must answer
    // alike, whatever the code is.
    EXPECT_EQ(c.CopyIntoBuffer(a, c.Length()), v.CopyIntoBuffer(b, v.Length()));
    EXPECT_EQ(0, v.CopyIntoBuffer(b, sizeof b));
    EXPECT_STREQ(t, b);
  }
}

// Drains the tokenizer it is given, so the caller gets it back exhausted. The call that ends the
// loop must also have emptied the token, hence the length check.
std::vector<std::string> AllTokens(CCStringTokenizer& t) {
  std::vector<std::string> out;
  CCString token;
  while (t.GetNextToken(token) == 1) out.emplace_back(static_cast<const char*>(token));
  EXPECT_EQ(0u, token.Length());
  return out;
}

TEST(CCStringTokenizer, TokensFollowStrtok) {
  struct Row { const char* text; const char* delims; std::vector<std::string> tokens; };
  const Row rows[] = {
      {",,a,,b,", ",", {"a", "b"}},
      {"a b\tc", " \t", {"a", "b", "c"}},
      {"whole text", nullptr, {"whole text"}},
      {"whole text", "", {"whole text"}},
      {",,,", ",", {}},
      {"", ",", {}},
      {nullptr, ",", {}},
      {"x", ",", {"x"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text == nullptr ? "(null)" : r.text);
    CCStringTokenizer t(r.text, r.delims);
    EXPECT_EQ(r.tokens, AllTokens(t));
    // Starting with text shows that the failing call itself clears the token.
    CCString token("stale");
    EXPECT_EQ(0, t.GetNextToken(token));  // stays exhausted
    EXPECT_EQ(0u, token.Length());
  }
  CCStringTokenizer no_delims("abc");
  EXPECT_EQ(std::vector<std::string>{"abc"}, AllTokens(no_delims));
}

TEST(CCStringTokenizer, DelimitersChangeFromTheNextTokenOn) {
  CCStringTokenizer t("a,b c,d e", ",");
  CCString token;
  ASSERT_EQ(1, t.GetNextToken(token));
  EXPECT_STREQ("a", token);
  // After "a" the position is past the comma, at "b c,d e". Splitting on a blank now gives "b" and
  // leaves "c,d e".
  ASSERT_EQ(1, t.GetNextToken(token, " "));
  EXPECT_STREQ("b", token);
  ASSERT_EQ(1, t.GetNextToken(token, nullptr));  // no delimiters: the rest
  EXPECT_STREQ("c,d e", token);
  EXPECT_EQ(0, t.GetNextToken(token, ","));
}

TEST(CCStringTokenizer, PositionsAreKeptPerObject) {
  // Alternating tokenizers, the thread's own tokenizing and a tokenizer
  // destroyed half-way must not disturb one another.
  char other[] = "p q r";
  char* ctx = nullptr;
  ASSERT_STREQ("p", xStrtok(other, " ", &ctx));
  {
    CCStringTokenizer dropped("1;2;3", ";");
    CCString tok;
    ASSERT_EQ(1, dropped.GetNextToken(tok));
  }
  CCStringTokenizer a("a1,a2,a3", ",");
  CCStringTokenizer b("b1,b2", ",");
  CCString ta;
  CCString tb;
  std::vector<std::string> seen;
  // Both are called before the exit test, so b is asked again after it has run out. The third pass
  // yields only "a3" and the fourth ends the loop.
  while (true) {
    const int ra = a.GetNextToken(ta);
    const int rb = b.GetNextToken(tb);
    if (ra == 0 && rb == 0) break;
    if (ra) seen.emplace_back(static_cast<const char*>(ta));
    if (rb) seen.emplace_back(static_cast<const char*>(tb));
  }
  EXPECT_EQ((std::vector<std::string>{"a1", "b1", "a2", "b2", "a3"}), seen);
  // An empty tokenizer after all that still gives nothing.
  CCStringTokenizer empty("", ",");
  EXPECT_EQ(0, empty.GetNextToken(ta));
  EXPECT_STREQ("q", xStrtok(nullptr, " ", &ctx));
}

TEST(CCStringTokenizer, EveryAllocationFailureIsReported) {
  qx::test::SweepAllocationFailures([](qx::test::Sweep& s) {
    CCStringTokenizer t("alpha beta gamma", " ");
    CCString token;
    int got = 0;
    // Exhaustion and a failed allocation both end this loop, so a failing run may count fewer than
    // three tokens.
    while (t.GetNextToken(token) == 1) {
      s.Expect(token.Length() > 0, "a token is never empty");
      s.Expect(strcmp(token, "alpha") == 0 || strcmp(token, "beta") == 0 || strcmp(token, "gamma") == 0,
               "a token is one word, even when the delimiters could not be copied");
      ++got;
    }
    s.Expect(got <= 3, "no more tokens than the text holds");
    if (!s.failed()) s.Expect(got == 3, "all tokens without failures");
    // SetDelimiter returns 1 for success, unlike Copy, which returns 0. It runs before failed() is
    // read, so a failure inside it is taken into account.
    s.Expect(t.SetDelimiter(",;") == 1 || s.failed(), "set delimiters");
  });
}

}  // namespace
