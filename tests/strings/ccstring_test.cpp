// tests/strings/ccstring_test.cpp
#include <qxcommon/strings.h>

#include <gtest/gtest.h>
#include <locale.h>
#include <string.h>

#include <string>
#include <thread>
#include <vector>

#include "frame/memory.h"
#include "support/sweep.h"
#include "test_locales.h"

namespace {

// Reads the protected fields, so the growth rule can be checked directly.
class Probe : public CCString {
 public:
  using CCString::CCString;
  using CCString::operator=;
  // The base keeps these fields protected, so tests that depend on the buffer size, and not just
  // on the text, read it through here.
  uint32_t Capacity() const { return capacity; }
  // Calls the growth step directly, so that sizes near 2^31 can be requested without building a
  // text that long.
  long Ratify(unsigned int n) { return RatifyBuffer(n); }
  // Every invariant of the representation at once.
  ::testing::AssertionResult Sound() const {
    // Capacity 0 means that no buffer is owned. The pointer must still lead to a readable NUL,
    // because buffer[0] is read here even in that state.
    if (capacity == 0) {
      if (length != 0 || buffer[0] != '\0') return ::testing::AssertionFailure() << "unallocated but not empty";
      return ::testing::AssertionSuccess();
    }
    // n & (n - 1) clears the lowest set bit, so it is 0 for a power of two: 32 & 31 is 0, while 48
    // & 47 leaves 32.
    if (capacity < 16 || (capacity & (capacity - 1)) != 0)
      return ::testing::AssertionFailure() << "capacity " << capacity;
    // Length must stay strictly below capacity to leave room for the NUL. Testing this first also
    // keeps the buffer[length] read below inside the buffer.
    if (length >= capacity) return ::testing::AssertionFailure() << "length " << length << " capacity " << capacity;
    if (buffer[length] != '\0') return ::testing::AssertionFailure() << "no terminator at " << length;
    return ::testing::AssertionSuccess();
  }
};

TEST(CCString, UnallocatedString) {
  Probe s;
  // GetPointer tells an unallocated string from an empty one by returning null, while the
  // conversion to const char* yields a usable empty text.
  EXPECT_EQ(nullptr, s.GetPointer());
  EXPECT_STREQ("", static_cast<const char*>(s));
  EXPECT_EQ(0u, s.Length());
  EXPECT_EQ('\0', s.GetCharAt(0));
  // With no buffer to change, the in-place operations report -1. TrimRight is the exception and
  // returns 0, so callers can't use one rule for both trims.
  EXPECT_EQ(-1, s.Reverse());
  EXPECT_EQ(-1, s.TrimLeft());
  EXPECT_EQ(-1, s.ToUpper());
  EXPECT_EQ(-1, s.ToLower());
  EXPECT_EQ(0, s.TrimRight());
  EXPECT_EQ(-1, s.RemoveFirstChar());
  EXPECT_TRUE(s.Sound());
  // Every unallocated string shares one empty text.
  Probe t(static_cast<const char*>(nullptr));
  // Both sides are const char*, so this compares addresses and not characters.
  EXPECT_EQ(static_cast<const char*>(s), static_cast<const char*>(t));
}

TEST(CCStringDeathTest, SharedEmptyStringIsReadOnly) {
  CCString s;
  // A write that got through here would show up in every unallocated string, so it has to kill the
  // process. The death test runs the statement in a child process, which leaves this one
  // untouched.
  EXPECT_DEATH(const_cast<char*>(static_cast<const char*>(s))[0] = 'x', "");
}

TEST(CCString, CapacityRule) {
  // A new buffer gets the smallest power of two, from 16 up, that is greater than the characters
  // plus the NUL. 14 characters need 15 bytes and get 16; 15 need exactly 16 and already get 32.
  struct Row { const char* what; size_t chars; uint32_t capacity; };
  const Row rows[] = {
      {"empty text", 0, 16},     {"14 characters", 14, 16}, {"15 characters", 15, 32},
      {"16 characters", 16, 32}, {"30 characters", 30, 32}, {"31 characters", 31, 64},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Probe s;
    ASSERT_EQ(0, s.Copy(std::string(r.chars, 'a').c_str()));
    EXPECT_EQ(r.capacity, s.Capacity());
    EXPECT_TRUE(s.Sound());
  }
  // A 15-character text fits an existing 16-byte buffer, and nothing shrinks.
  Probe s("");
  ASSERT_EQ(16u, s.Capacity());
  ASSERT_EQ(0, s.Copy("123456789012345"));
  EXPECT_EQ(16u, s.Capacity());
  // 100 characters and the NUL take 101 bytes, which gives 128. The one-character copy that
  // follows must keep that buffer.
  ASSERT_EQ(0, s.Copy(std::string(100, 'b').c_str()));
  ASSERT_EQ(0, s.Copy("x"));
  EXPECT_EQ(128u, s.Capacity());
  // The 2^31 ceiling.
  EXPECT_EQ(-1, s.Ratify(0xFFFFFFFFu));
  // 0x7FFFFFFF is one below 2^31 and is already refused, so the limit applies before the request
  // itself reaches 2^31.
  EXPECT_EQ(-1, s.Ratify(0x7FFFFFFFu));
  EXPECT_EQ(-1, s.Ratify(0x80000000u));
  // A refused request must leave both the text and the 128-byte buffer as they were.
  EXPECT_STREQ("x", s);
  EXPECT_EQ(128u, s.Capacity());
}

TEST(CCString, ConstructionAndAssignment) {
  // An empty text is not the same as a null one: it allocates the 16-byte minimum, so GetPointer
  // is not null.
  Probe empty("");
  EXPECT_NE(nullptr, empty.GetPointer());
  EXPECT_STREQ("", empty.GetPointer());

  Probe unallocated;
  Probe copy(unallocated);  // a copy always owns a buffer
  EXPECT_NE(nullptr, copy.GetPointer());
  EXPECT_EQ(16u, copy.Capacity());

  Probe a("hello");
  Probe b;
  b = a;
  EXPECT_STREQ("hello", b);
  // Assignment copies the characters into a separate buffer. With a shared one, changing either
  // string would change the other.
  EXPECT_NE(a.GetPointer(), b.GetPointer());
  // Assigning null succeeds by going back to the unallocated state, not by keeping a buffer that
  // holds an empty text.
  b = static_cast<const char*>(nullptr);
  EXPECT_EQ(nullptr, b.GetPointer());

  Probe moved(std::move(a));
  EXPECT_STREQ("hello", moved);
  EXPECT_EQ(nullptr, a.GetPointer());  // NOLINT(bugprone-use-after-move): documented state
  // A moved-from string has to satisfy the same invariants as a new one: capacity 0, length 0 and
  // a readable NUL.
  EXPECT_TRUE(a.Sound());
  Probe moved_empty(Probe{});
  EXPECT_EQ(nullptr, moved_empty.GetPointer());

  Probe self("self");
  // Going through a reference makes this a real self-assignment. An operator that dropped its old
  // buffer before reading the source would lose the text here.
  const Probe& alias = self;
  self = alias;
  EXPECT_STREQ("self", self);
}

TEST(CCString, WideText) {
  struct Row { const char16_t* wide; const char* utf8; };
  // Each UTF-16 unit is encoded by itself into one to three bytes. U+1F600 is the pair D83D DE00,
  // which becomes ED A0 BD and ED B8 80: six bytes instead of the four of standard UTF-8.
  const Row rows[] = {
      {u"", ""},
      {u"abc", "abc"},
      {u"\u00e9t\u00e9", "\xC3\xA9t\xC3\xA9"},
      {u"\u20ac", "\xE2\x82\xAC"},
      {u"\U0001F600", "\xED\xA0\xBD\xED\xB8\x80"},  // each surrogate on its own
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.utf8);
    CCString s(qx::Wide(r.wide));
    EXPECT_STREQ(r.utf8, s);
    // Length counts UTF-8 bytes, not wide units: the three units of the accented row give 5.
    EXPECT_EQ(strlen(r.utf8), s.Length());
    CCString t("old text");
    t = qx::Wide(r.wide);
    EXPECT_STREQ(r.utf8, t);
  }
  CCString s(static_cast<const unsigned short*>(nullptr));
  EXPECT_EQ(nullptr, s.GetPointer());
  // Gives the string a buffer first, so that the null assignment has something to drop.
  s = "x";
  s = static_cast<const unsigned short*>(nullptr);
  EXPECT_EQ(nullptr, s.GetPointer());
  // The worst case, three bytes for every unit, fits.
  std::u16string many(1000, u'\u20ac');
  CCString big(qx::Wide(many.c_str()));
  EXPECT_EQ(3000u, big.Length());
}

TEST(CCString, CopyAndAppendFamily) {
  struct Row { const char* what; const char* start; int op; const char* arg; unsigned n; const char* want; };
  enum { kCopy, kNCopy, kConcat, kNConcat };
  // For NCopy and NConcat, n is an upper limit, and a NUL in the source ends the copy earlier. A
  // null source counts as success and keeps the old text in NCopy, Concat and NConcat.
  const Row rows[] = {
      {"copy", "old", kCopy, "new text", 0, "new text"},
      {"ncopy cuts", "old", kNCopy, "abcdef", 3, "abc"},
      {"ncopy short source", "old", kNCopy, "ab", 10, "ab"},
      {"ncopy zero", "old", kNCopy, "ab", 0, ""},
      {"ncopy null", "old", kNCopy, nullptr, 3, "old"},
      {"concat", "ab", kConcat, "cd", 0, "abcd"},
      {"concat onto unallocated", nullptr, kConcat, "cd", 0, "cd"},
      {"concat null", "ab", kConcat, nullptr, 0, "ab"},
      {"nconcat cuts", "ab", kNConcat, "cdef", 2, "abcd"},
      {"nconcat short source", "ab", kNConcat, "c", 9, "abc"},
      {"nconcat null", "ab", kNConcat, nullptr, 2, "ab"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Probe s(r.start);
    long rc = -1;
    switch (r.op) {
      case kCopy: rc = s.Copy(r.arg); break;
      case kNCopy: rc = s.NCopy(r.arg, r.n); break;
      case kConcat: rc = s.Concat(r.arg); break;
      default: rc = s.NConcat(r.arg, r.n); break;
    }
    EXPECT_EQ(0, rc);
    EXPECT_STREQ(r.want, s);
    EXPECT_EQ(strlen(r.want), s.Length());
    EXPECT_TRUE(s.Sound());
  }
  Probe s("abc");
  // Copy treats null differently from NCopy: it returns 0 but discards the text and the buffer.
  EXPECT_EQ(0, s.Copy(nullptr));
  EXPECT_EQ(nullptr, s.GetPointer());
}

TEST(CCString, NCopyReadsOnlyWhatItIsAllowedTo) {
  // Arrays without a NUL within n: ASan reports any read past them.
  char* raw = new char[4]{'w', 'x', 'y', 'z'};
  CCString s;
  // All four characters are wanted and no fifth byte exists, so the source length must be found
  // without looking for a NUL beyond n.
  EXPECT_EQ(0, s.NCopy(raw, 4));
  EXPECT_STREQ("wxyz", s);
  EXPECT_EQ(0, s.NConcat(raw, 4));
  EXPECT_STREQ("wxyzwxyz", s);
  delete[] raw;
}

TEST(CCString, SourcesInsideTheOwnBuffer) {
  // Rows marked "moves" must replace the buffer while reading from it.
  struct Row { const char* what; const char* start; bool fill; int op; size_t offset; unsigned n; const char* want; };
  enum { kCopy, kNCopy, kConcat, kNConcat };
  // 16 characters sit in 32 bytes, so appending them to themselves grows.
  // 30 characters plus one appended by SetCharAt fill 32 bytes exactly (31
  // and the NUL), so NCopy's request for one more grows as well.
  const char* s16 = "abcdefghijklmnop";
  const char* s30 = "abcdefghijklmnopqrstuvwxyz0123";
  // Where the buffer stays, source and destination may overlap, as in copying from offset 3 down
  // to 0. Where it moves, the old bytes must stay readable until copied: 30 characters plus a tail
  // of 10 need 41 bytes, more than the 32 available.
  const Row rows[] = {
      {"copy own tail", "hello world", false, kCopy, 3, 0, "lo world"},
      {"copy itself", "hello", false, kCopy, 0, 0, "hello"},
      {"ncopy own middle", "hello world", false, kNCopy, 6, 3, "wor"},
      {"concat itself", "abc", false, kConcat, 0, 0, "abcabc"},
      {"concat itself, moves", s16, false, kConcat, 0, 0, "abcdefghijklmnopabcdefghijklmnop"},
      {"concat own tail, moves", s30, false, kConcat, 20, 0, "abcdefghijklmnopqrstuvwxyz0123uvwxyz0123"},
      {"nconcat itself, moves", s16, false, kNConcat, 0, 100, "abcdefghijklmnopabcdefghijklmnop"},
      {"nconcat own part", "abcdef", false, kNConcat, 1, 2, "abcdefbc"},
      {"ncopy itself, moves", s30, true, kNCopy, 0, 31, "abcdefghijklmnopqrstuvwxyz0123!"},
      {"ncopy own tail", s30, true, kNCopy, 1, 31, "bcdefghijklmnopqrstuvwxyz0123!"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Probe s;
    ASSERT_EQ(0, s.Copy(r.start));
    if (r.fill) {
      // Copying a 31-character text into a new string would pick 64 bytes. Appending the last
      // character with SetCharAt fills the 32-byte buffer instead, which the growing NCopy row
      // relies on.
      ASSERT_EQ(0, s.SetCharAt('!', s.Length()));
    }
    const uint32_t before = s.Capacity();
    // Taken after the fill step, so that it points into the current buffer. Once a row has moved
    // the buffer this pointer is stale, so the checks below read through s.
    const char* src = s.GetPointer() + r.offset;
    long rc = -1;
    switch (r.op) {
      case kCopy: rc = s.Copy(src); break;
      case kNCopy: rc = s.NCopy(src, r.n); break;
      case kConcat: rc = s.Concat(src); break;
      default: rc = s.NConcat(src, r.n); break;
    }
    EXPECT_EQ(0, rc);
    EXPECT_STREQ(r.want, s);
    EXPECT_EQ(strlen(r.want), s.Length());
    EXPECT_TRUE(s.Sound());
    // The row's name switches this check on. Renaming a row without "moves" would silently drop
    // the proof that it grew.
    if (strstr(r.what, "moves") != nullptr) {
      EXPECT_GT(s.Capacity(), before) << "the row meant to move the buffer";
    }
  }
}

TEST(CCString, SetCharAt) {
  Probe s("hello");
  // Writing at index Length() appends: the length grows by one and a new terminator follows.
  EXPECT_EQ(0, s.SetCharAt('x', s.Length()));
  EXPECT_STREQ("hellox", s);
  // A NUL inside the text cuts it there, and the length has to drop from 6 to 2 with it.
  EXPECT_EQ(0, s.SetCharAt('\0', 2));
  EXPECT_STREQ("he", s);
  EXPECT_EQ(2u, s.Length());
  EXPECT_EQ(0, s.SetCharAt('\0', 2));  // NUL at the end changes nothing
  EXPECT_EQ(2u, s.Length());
  // The index plus room for a terminator does not fit in 32 bits, so the call must refuse it
  // instead of wrapping to a small size.
  EXPECT_EQ(-1, s.SetCharAt('x', 0xFFFFFFFFu));

  Probe t("ab");
  // Index 10 lies past the end of a 2-character text. The character is stored, but the text still
  // ends at index 2 and the length stays 2. Holding index 10 and a NUL after it takes 12 bytes.
  EXPECT_EQ(0, t.SetCharAt('x', 10));
  EXPECT_STREQ("ab", t);
  EXPECT_GE(t.Capacity(), 12u);
  EXPECT_EQ('x', t.GetCharAt(10));
  EXPECT_EQ('\0', t.GetCharAt(9));  // new buffers are zero-filled
  // Reads are bounded by capacity, not by length: index 10 returns the stored character, while an
  // index equal to the capacity gives NUL.
  EXPECT_EQ('\0', t.GetCharAt(t.Capacity()));
  EXPECT_TRUE(t.Sound());

  Probe u;
  EXPECT_EQ(0, u.SetCharAt('a', 0));
  EXPECT_STREQ("a", u);
  EXPECT_TRUE(u.Sound());
}

TEST(CCString, CopyIntoBuffer) {
  CCString s("abc");
  char out[8] = "zzzzzzz";
  // The size must include the terminator, so "abc" needs 4. With 3 nothing is written, not even a
  // shortened text, as the untouched z characters show.
  EXPECT_EQ(-1, s.CopyIntoBuffer(out, 3));
  EXPECT_STREQ("zzzzzzz", out);
  EXPECT_EQ(0, s.CopyIntoBuffer(out, 4));
  EXPECT_STREQ("abc", out);
  EXPECT_EQ(-1, s.CopyIntoBuffer(nullptr, 8));
  CCString empty;
  EXPECT_EQ(0, empty.CopyIntoBuffer(out, 1));
  EXPECT_STREQ("", out);
}

TEST(CCString, Searching) {
  struct Row { const char* text; int op; const char* arg; char c; long want; };
  enum { kChar, kRevChar, kFirstOf, kExclusion, kSub };
  // The edge cases differ by search. FindChar does not find the NUL, but RevFindChar reports it at
  // the length, 3 for "abc". A null or empty substring matches at 0 in a non-empty text, yet an
  // empty text gives -1. FindSetExclusion returns the first index outside the set, and 0 for a
  // null set.
  const Row rows[] = {
      {"abcabc", kChar, nullptr, 'c', 2},      {"abc", kChar, nullptr, 'z', -1},
      {"abc", kChar, nullptr, '\0', -1},       {"", kChar, nullptr, 'a', -1},
      {"abcabc", kRevChar, nullptr, 'a', 3},   {"abc", kRevChar, nullptr, '\0', 3},
      {"abc", kRevChar, nullptr, 'z', -1},     {"hello", kFirstOf, "ol", '\0', 2},
      {"hello", kFirstOf, "xyz", '\0', -1},    {"hello", kFirstOf, nullptr, '\0', -1},
      {"hello", kFirstOf, "", '\0', -1},       {"  x ", kExclusion, " ", '\0', 2},
      {"   ", kExclusion, " ", '\0', -1},      {"", kExclusion, " ", '\0', -1},
      {"abc", kExclusion, nullptr, '\0', 0},   {"hello", kSub, "llo", '\0', 2},
      {"hello", kSub, "lox", '\0', -1},        {"hello", kSub, nullptr, '\0', 0},
      {"hello", kSub, "", '\0', 0},            {"", kSub, "", '\0', -1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "'" << r.text << "' op " << r.op << " arg "
                                    << (r.arg ? r.arg : "(null)") << " c " << int(r.c));
    CCString s(r.text);
    long got = 0;
    switch (r.op) {
      case kChar: got = s.FindChar(r.c); break;
      case kRevChar: got = s.RevFindChar(r.c); break;
      case kFirstOf: got = s.FindFirstOfSet(r.arg); break;
      case kExclusion: got = s.FindSetExclusion(r.arg); break;
      default: got = s.FindSubString(r.arg); break;
    }
    EXPECT_EQ(r.want, got);
  }
  CCString s("path/to/file");
  // Returns the rest of the text from the first character in the set, here index 4. No match and a
  // null set both give an empty string.
  EXPECT_STREQ("/to/file", s.ScanForSet("/\\"));
  EXPECT_STREQ("", s.ScanForSet("#"));
  EXPECT_STREQ("", s.ScanForSet(nullptr));
}

TEST(CCString, Comparing) {
  CCString s("Hello");
  EXPECT_EQ(0, s.Compare("Hello"));
  EXPECT_LT(s.Compare("Help"), 0);
  EXPECT_GT(s.Compare("Hell"), 0);
  // Null gives -1, which looks the same as "less than", so a caller that must tell them apart has
  // to test the pointer first.
  EXPECT_EQ(-1, s.Compare(nullptr));
  EXPECT_EQ(0, s.ICompare("hELLO"));
  EXPECT_GT(s.ICompare("hell"), 0);
  EXPECT_EQ(-1, s.ICompare(nullptr));
  // The first three characters agree; at the fourth, 'l' sorts before 'p', so a limit of 4 gives a
  // negative result.
  EXPECT_EQ(0, s.NCompare("Help", 3));
  EXPECT_LT(s.NCompare("Help", 4), 0);
  EXPECT_EQ(-1, s.NCompare(nullptr, 3));
  EXPECT_EQ(0, s.NICompare("hELp", 3));
  EXPECT_EQ(-1, s.NICompare(nullptr, 3));
  EXPECT_EQ(0, s.LocCompare("en-us", "Hello"));
  EXPECT_EQ(-1, s.LocCompare("en-us", nullptr));
  CCString empty;
  EXPECT_LT(empty.Compare("a"), 0);
  EXPECT_EQ(0, empty.Compare(""));
}

TEST(CCString, Extracting) {
  struct Row { const char* text; int op; unsigned a; unsigned b; const char* want; };
  enum { kLeft, kRight, kMid };
  // Too large a count is not handled alike: Left(10) of "abc" returns the whole text, but
  // Right(10) returns an empty one. Mid cuts its count to what is left, so Mid(1, 100) gives "bc",
  // and a start at or past the end gives an empty string.
  const Row rows[] = {
      {"abc", kLeft, 2, 0, "ab"},   {"abc", kLeft, 10, 0, "abc"},  {"abc", kLeft, 0, 0, ""},
      {"abc", kRight, 2, 0, "bc"},  {"abc", kRight, 3, 0, "abc"},  {"abc", kRight, 10, 0, ""},
      {"abc", kMid, 1, 100, "bc"},  {"abc", kMid, 5, 1, ""},       {"abcdef", kMid, 2, 2, "cd"},
      {"abc", kMid, 3, 1, ""},      {"abc", kMid, 0, 0xFFFFFFFFu, "abc"},
      {"", kLeft, 1, 0, ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "'" << r.text << "' op " << r.op << " " << r.a << "," << r.b);
    const CCString s(r.text);
    CCString got = r.op == kLeft ? s.Left(r.a) : r.op == kRight ? s.Right(r.a) : s.Mid(r.a, r.b);
    EXPECT_STREQ(r.want, got);
    EXPECT_EQ(strlen(r.want), got.Length());
    EXPECT_STREQ(r.text, s);
  }
}

TEST(CCString, ChangingInPlace) {
  struct Row { const char* text; int op; const char* want; long rc; };
  enum { kTrimLeft, kTrimRight, kUpper, kLower, kRemoveFirst, kReverse };
  // Case changes touch ASCII letters only, so the two bytes of an accented UTF-8 letter pass
  // through unchanged. Both trims remove space, tab, CR, LF, vertical tab and form feed.
  const Row rows[] = {
      {" \t\r\n\v\fab c \t", kTrimLeft, "ab c \t", 0}, {"abc", kTrimLeft, "abc", 0},
      {"   ", kTrimLeft, "", 0},                       {"", kTrimLeft, "", 0},
      {"\tab c \r\n\v\f ", kTrimRight, "\tab c", 0},   {"   ", kTrimRight, "", 0},
      {"", kTrimRight, "", 0},                         {"aBc1\xC3\xA9", kUpper, "ABC1\xC3\xA9", 0},
      {"AbC1\xC3\x89", kLower, "abc1\xC3\x89", 0},     {"abc", kRemoveFirst, "bc", 0},
      {"a", kRemoveFirst, "", 0},                      {"", kRemoveFirst, "", -1},
      {"abcd", kReverse, "dcba", 0},                   {"abc", kReverse, "cba", 0},
      {"", kReverse, "", 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "'" << r.text << "' op " << r.op);
    // An empty row still owns a buffer here, so TrimLeft, ToUpper, ToLower and Reverse have
    // something to work on. That is why the empty TrimLeft and Reverse rows expect 0 where an
    // unallocated string gives -1.
    Probe s(r.text);
    long rc = 0;
    switch (r.op) {
      case kTrimLeft: rc = s.TrimLeft(); break;
      case kTrimRight: rc = s.TrimRight(); break;
      case kUpper: rc = s.ToUpper(); break;
      case kLower: rc = s.ToLower(); break;
      case kRemoveFirst: rc = s.RemoveFirstChar(); break;
      default: rc = s.Reverse(); break;
    }
    EXPECT_EQ(r.rc, rc);
    EXPECT_STREQ(r.want, s);
    EXPECT_EQ(strlen(r.want), s.Length());
    EXPECT_TRUE(s.Sound());
  }
}

TEST(CCString, ReplaceChars) {
  CCString s("a-b_c");
  EXPECT_EQ(0, s.ReplaceChars("-_", ' '));
  EXPECT_STREQ("a b c", s);
  EXPECT_EQ(0, s.ReplaceChars(nullptr, 'x'));
  EXPECT_STREQ("a b c", s);
  // A NUL replacement cuts the text, and the length follows it.
  EXPECT_EQ(0, s.ReplaceChars(" ", '\0'));
  EXPECT_STREQ("a", s);
  EXPECT_EQ(1u, s.Length());
  // The append lands at the recorded length. Had that stayed 5, the 'z' would sit behind the NUL
  // and the text would still read "a".
  EXPECT_EQ(0, s.Concat("z"));
  EXPECT_STREQ("az", s);
}

TEST(CCString, LongToString) {
  struct Row { long value; unsigned base; const char* want; long rc; };
  // Negative values are written as a minus sign and the magnitude in any base: -255 is -(15 * 16 +
  // 15), so "-FF". The lowest value in base 2 is the longest row, a sign and 32 digits. Bases 0, 1
  // and 37 are refused and leave the old text.
  const Row rows[] = {
      {-255, 16, "-FF", 0},
      {0, 10, "0", 0},
      {-2147483647L - 1, 10, "-2147483648", 0},
      {2147483647L, 2, "1111111111111111111111111111111", 0},
      {-2147483647L - 1, 2, "-10000000000000000000000000000000", 0},
      {35, 36, "Z", 0},
      {123, 37, "keep", -1},
      {123, 1, "keep", -1},
      {123, 0, "keep", -1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.value << " base " << r.base);
    CCString s("keep");
    EXPECT_EQ(r.rc, s.LongToString(r.value, r.base));
    EXPECT_STREQ(r.want, s);
  }
  CCString s("a long old text");
  EXPECT_EQ(0, s.LongToString(7, 10));
  EXPECT_STREQ("7", s);
  EXPECT_EQ(1u, s.Length());
}

TEST(CCString, FloatToString) {
  struct Row { float value; const char* want; };
  const float inf = __builtin_huge_valf();
  // Whole numbers get ".0" and no exponent is used, so the largest float takes 39 digits plus
  // ".0", 41 characters. Infinity and NaN are written as words without a decimal part.
  const Row rows[] = {
      {3.14f, "3.14"}, {10.0f, "10.0"}, {0.0f, "0.0"}, {-12.5f, "-12.5"}, {-0.5f, "-0.5"},
      {2.0f, "2.0"},   {inf, "inf"},    {-inf, "-inf"}, {__builtin_nanf(""), "nan"},
      {3.4028235e38f, "340282346638528859811704183484516925440.0"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.want);
    CCString s;
    EXPECT_EQ(0, s.FloatToString(r.value, 0));
    EXPECT_STREQ(r.want, s);
  }
}

TEST(CCString, ToNumbers) {
  struct Row { const char* text; int base; long as_long; unsigned long as_ulong; };
  // Results are held to 32 bits even where long is wider. ToLong clamps at both ends. ToULong
  // negates modulo 2^32 while the magnitude fits, so "-17" gives 0xFFFFFFEF, and gives 0xFFFFFFFF
  // once it does not, as for "-4294967296".
  const Row rows[] = {
      {"42", 10, 42, 42},
      {"  -17xyz", 10, -17, 0xFFFFFFEFul},
      {"ff", 16, 255, 255},
      {"0x1A", 0, 26, 26},
      {"2147483648", 10, 2147483647L, 2147483648ul},
      {"4294967296", 10, 2147483647L, 0xFFFFFFFFul},
      {"-2147483649", 10, -2147483647L - 1, 0xFFFFFFFFul - 2147483648ul},
      {"-1", 10, -1, 0xFFFFFFFFul},
      {"-4294967296", 10, -2147483647L - 1, 0xFFFFFFFFul},
      {"99999999999999999999999", 10, 2147483647L, 0xFFFFFFFFul},
      {"", 10, 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    CCString s(r.text);
    EXPECT_EQ(r.as_long, s.ToLong(r.base));
    EXPECT_EQ(r.as_ulong, s.ToULong(r.base));
  }
  EXPECT_DOUBLE_EQ(3.5, CCString("3.5").ToDouble());
  // Leading space is skipped and "e0" is taken as an exponent; parsing stops at the 'x'.
  EXPECT_DOUBLE_EQ(-0.25, CCString(" -0.25e0x").ToDouble());
  EXPECT_DOUBLE_EQ(0.0, CCString().ToDouble());
}

TEST(CCString, HexText) {
  CCString s("keep");
  const unsigned char bytes[] = {0x00, 0xAB, 0x0F, 0xF0};
  // Each byte becomes two upper-case digits, high half first. The leading zero byte is data and
  // must not end the text.
  EXPECT_EQ(0, s.BinaryToString(bytes, 4));
  EXPECT_STREQ("00AB0FF0", s);
  EXPECT_EQ(8u, s.Length());
  EXPECT_EQ(-1, s.BinaryToString(nullptr, 2));  // refused, unchanged
  EXPECT_STREQ("00AB0FF0", s);
  // Null is accepted when there are no bytes to read. The result is an allocated empty string, not
  // an unallocated one.
  EXPECT_EQ(0, s.BinaryToString(nullptr, 0));
  EXPECT_STREQ("", s);
  EXPECT_NE(nullptr, s.GetPointer());

  struct Row { const char* text; unsigned n; long rc; std::vector<unsigned char> want; };
  // n counts output bytes, so 2 * n digits must be present, and digits beyond that are ignored. In
  // the last row 0A is written before "0x" fails as the second pair.
  const Row rows[] = {
      {"0aFF", 2, 0, {0x0A, 0xFF}},
      {"0aFF", 1, 0, {0x0A}},
      {"0g", 1, -1, {}},
      {"0aF", 2, -1, {}},       // the text is too short: nothing decoded
      {"0a", 0, 0, {}},
      {"", 1, -1, {}},          // not even past the shared empty string
      {"0a0x11", 3, -1, {0x0A}},  // bytes before the bad digit stay
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "'" << r.text << "' n " << r.n);
    // The empty row is passed as null to get an unallocated string, whose length of 0 must stop
    // the decoder before it reads digits.
    const CCString t(r.text[0] == '\0' ? nullptr : r.text);
    unsigned char out[8] = {0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55};
    EXPECT_EQ(r.rc, t.StringToBinary(out, r.n));
    for (size_t i = 0; i < r.want.size(); ++i) EXPECT_EQ(r.want[i], out[i]) << i;
    // The byte just after the n requested ones must still hold the filler, in failing rows as
    // well.
    EXPECT_EQ(0x55, out[r.n < 8 ? r.n : 7]);
  }
  EXPECT_EQ(-1, CCString("00").StringToBinary(nullptr, 1));
  // Twice n is computed without wrapping.
  unsigned char one;
  // In 32 bits, twice 0x80000001 wraps to 2, which the two digits of "00" would satisfy, and
  // decoding would then run past the single output byte.
  EXPECT_EQ(-1, CCString("00").StringToBinary(&one, 0x80000001u));
}

TEST(CCString, FindTokenWalksTheText) {
  CCString text("  alpha, beta,,gamma ");
  char* context = nullptr;
  // A string with text starts a new walk. An unallocated one, like next below, continues the walk
  // already begun. Runs of separators count as one, so ",," yields no empty token.
  CCString tok = text.FindToken(" ,", &context);
  EXPECT_STREQ("alpha", tok);
  CCString next;
  EXPECT_STREQ("beta", next.FindToken(" ,", &context));
  EXPECT_STREQ("gamma", next.FindToken(" ,", &context));
  EXPECT_STREQ("", next.FindToken(" ,", &context));
  EXPECT_STREQ("", next.FindToken(" ,", &context));  // stays finished
  EXPECT_STREQ("", text.FindToken(nullptr, &context));
  EXPECT_STREQ("", text.FindToken(",", nullptr));
}

TEST(CCString, FindTokenPositionIsPerThread) {
  CCString mine("a b c");
  char* context = nullptr;
  EXPECT_STREQ("a", mine.FindToken(" ", &context));
  // This thread runs a whole walk of its own while the first one is paused after "a". With a
  // shared position, the "b" expected afterwards would be lost.
  std::thread other([] {
    CCString theirs("x;y");
    char* ctx = nullptr;
    CCString cont;
    EXPECT_STREQ("", cont.FindToken(";", &ctx));  // nothing started on this thread
    EXPECT_STREQ("x", theirs.FindToken(";", &ctx));
    EXPECT_STREQ("y", cont.FindToken(";", &ctx));
  });
  // Joining first guarantees that the other walk has finished before this one resumes, so the
  // check does not depend on timing.
  other.join();
  CCString cont;
  EXPECT_STREQ("b", cont.FindToken(" ", &context));
  EXPECT_STREQ("c", cont.FindToken(" ", &context));
}

TEST(CCString, NumbersUnderACommaLocale) {
  qx::test::GeneratedLocales locales;
  QX_MAKE_LOCALE(comma, locales, "de_DE", "UTF-8", "de_DE.UTF-8");
  // Declared last and therefore destroyed first, before the object that its locale came from.
  qx::test::ThreadLocale use(comma);
  // The text says '.', whatever the locale writes, and reads back exactly.
  CCString written;
  EXPECT_EQ(0, written.FloatToString(-3.5f, 0));
  EXPECT_STREQ("-3.5", written);
  EXPECT_DOUBLE_EQ(-3.5, written.ToDouble());
  // Text written under the locale reads back too.
  EXPECT_DOUBLE_EQ(3.5, CCString("3,5").ToDouble());
  // Parsing stops at the semicolon, which shows that the comma is accepted as this locale's
  // decimal point and not as just any punctuation.
  EXPECT_DOUBLE_EQ(3.0, CCString("3;5").ToDouble());
}

TEST(CCString, EveryGrowingOperationFailsCleanly) {
  // Each row grows a 17-character string past its 32-byte buffer.
  const std::string tail(40, 't');
  struct Row { const char* what; long (*op)(Probe&, const std::string&); std::string want; };
  // The seed and its NUL take 18 bytes and sit in 32. Sizes are chosen to pass that: NConcat
  // reaches 34 characters, the wide row 33 bytes, and SetCharAt at index 31 needs a 33rd byte for
  // the NUL. SetCharAt leaves the text as it was, because index 31 lies beyond its end.
  const Row rows[] = {
      {"Copy", [](Probe& s, const std::string& t) { return s.Copy(t.c_str()); }, tail},
      {"NCopy", [](Probe& s, const std::string& t) { return s.NCopy(t.c_str(), 35); }, tail.substr(0, 35)},
      {"Concat", [](Probe& s, const std::string& t) { return s.Concat(t.c_str()); }, "abcdefghijklmnopq" + tail},
      {"NConcat", [](Probe& s, const std::string& t) { return s.NConcat(t.c_str(), 17); }, "abcdefghijklmnopq" + tail.substr(0, 17)},
      {"Concat itself", [](Probe& s, const std::string&) { return s.Concat(s.GetPointer()); },
       "abcdefghijklmnopqabcdefghijklmnopq"},
      {"SetCharAt", [](Probe& s, const std::string&) { return s.SetCharAt('x', 31); }, "abcdefghijklmnopq"},
      {"LongToString", [](Probe& s, const std::string&) { return s.LongToString(-2147483647L - 1, 2); },
       "-10000000000000000000000000000000"},
      {"wide text", [](Probe& s, const std::string&) { s = qx::Wide(u"\u20ac\u20ac\u20ac\u20ac\u20ac\u20ac\u20ac\u20ac\u20ac\u20ac\u20ac"); return 0L; },
       "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC"
       "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // Set from inside the sweep, so that a row whose operation never meets a failed allocation
    // can't pass unnoticed.
    bool operation_failed = false;
    qx::test::SweepAllocationFailures([&](qx::test::Sweep& sw) {
      Probe s;
      if (s.Copy("abcdefghijklmnopq") != 0) return;  // the seed's own allocation failed
      const long rc = r.op(s, tail);
      sw.Expect(s.Sound(), "invariants");
      // Read right after the operation and before the std::string conversions below, so the
      // outcome is judged on the operation itself.
      if (sw.failed()) {
        operation_failed = true;
        // The wide assignment has no result to give; it keeps the old text.
        sw.Expect(rc == -1 || std::string(r.what) == "wide text", "failure reported");
        // A failed growth must leave text and capacity intact, so an operation has to obtain the
        // new buffer before it alters the old one.
        sw.Expect(std::string(s) == "abcdefghijklmnopq" && s.Capacity() == 32, "string unchanged");
      } else {
        sw.Expect(rc == 0 && std::string(s) == r.want, "result");
      }
    });
    EXPECT_TRUE(operation_failed) << "the operation never allocated";
  }
}

TEST(CCString, ReturnedStringsSurviveAllocationFailures) {
  qx::test::SweepAllocationFailures([](qx::test::Sweep& sw) {
    const Probe s("path/to/some/file.txt");
    // A constructor has no result to return, so a failed allocation shows as a null pointer, and
    // there is nothing left to extract from.
    if (s.GetPointer() == nullptr) return;
    const CCString left = s.Left(4), mid = s.Mid(5, 2), tail = s.ScanForSet(".");
    CCString copy(s);
    // These calls return strings and can't report failure separately. An empty result is accepted
    // as the sign of it, but a partial text is not.
    sw.Expect(left.Length() == 0 || left.Compare("path") == 0, "left");
    sw.Expect(mid.Length() == 0 || mid.Compare("to") == 0, "mid");
    sw.Expect(tail.Length() == 0 || tail.Compare(".txt") == 0, "scan");
    sw.Expect(copy.GetPointer() == nullptr || copy.Compare(s) == 0, "copy");
  });
}

TEST(CCString, CopyIntoALargeEnoughBufferNeverAllocates) {
  // 100 characters give a 128-byte buffer. The steps below stay inside it: 5 + 50 characters, then
  // index 120, which needs 122 bytes with its NUL.
  Probe s(std::string(100, 'a').c_str());
  qx::testing::FailAllocationAt(1);
  EXPECT_EQ(0, s.Copy("short"));
  EXPECT_EQ(0, s.Concat(std::string(50, 'b').c_str()));
  EXPECT_EQ(0, s.SetCharAt('c', 120));
  EXPECT_FALSE(qx::testing::AllocationFailureDelivered());
  // Resets the allocation hook before the test ends, so that the setting does not carry over into
  // later tests.
  qx::testing::FailAllocationAt(0);
  EXPECT_EQ(128u, s.Capacity());
}

}  // namespace
