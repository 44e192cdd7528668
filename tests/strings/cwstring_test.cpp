// tests/strings/cwstring_test.cpp — the wide string and the second 8-bit string.
#include <qxcommon/strings.h>

#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "frame/memory.h"
#include "strings/wide.h"
#include "support/sweep.h"

namespace {

using qx::Wide;

// Exercises a string of 16-bit units and a second 8-bit string. Small subclasses expose protected
// members, and Sound checks the storage rules: either no capacity and an empty text, or a power of
// two of at least 16 with a terminator exactly at the length. The wide tests read results through
// Text and convert to and from UTF-8 by way of both 8-bit classes. The C8String tests mostly make
// the same calls on a CCString and compare the answers. Both groups end with a run under failing
// allocations.
class WProbe : public CWString {
 public:
  using CWString::CWString;
  using CWString::operator=;
  uint32_t Capacity() const { return capacity; }
  long Ratify(unsigned int n) { return RatifyBuffer(n); }
  ::testing::AssertionResult Sound() const {
    // Even without an allocation buffer[0] must be readable and 0, which lets an unallocated
    // string be read as empty text.
    if (capacity == 0) {
      if (length != 0 || buffer[0] != 0) return ::testing::AssertionFailure() << "unallocated but not empty";
      return ::testing::AssertionSuccess();
    }
    // n & (n - 1) clears the lowest set bit, so it is 0 only for a power of two: 16 & 15 is 0, but
    // 24 & 23 is 16.
    if (capacity < 16 || (capacity & (capacity - 1)) != 0)
      return ::testing::AssertionFailure() << "capacity " << capacity;
    // This has to come before the terminator check, because it keeps buffer[length] inside the
    // allocation.
    if (length >= capacity) return ::testing::AssertionFailure() << "length " << length;
    if (buffer[length] != 0) return ::testing::AssertionFailure() << "no terminator at " << length;
    // Scanning again catches a zero unit placed before the recorded length, for example by a cut
    // that did not update it.
    if (qx::WideLength(buffer) != length) return ::testing::AssertionFailure() << "length is not the text's";
    return ::testing::AssertionSuccess();
  }
};

// The using-declaration for operator= is needed because the assignment operators a derived class
// gets implicitly would otherwise hide those of the base.
class Probe8 : public C8String {
 public:
  using C8String::C8String;
  using C8String::operator=;
  uint32_t Capacity() const { return capacity; }
};

// Takes the unit count from Length instead of scanning for a terminator, so a wrong length shows
// up in the comparison. The cast is needed because unsigned short and char16_t are distinct types.
std::u16string Text(const CWString& w) {
  const unsigned short* p = w;
  return std::u16string(reinterpret_cast<const char16_t*>(p), w.Length());
}

TEST(CWString, UnallocatedAndNullInputs) {
  WProbe s;
  EXPECT_EQ(nullptr, s.GetPointer());
  EXPECT_EQ(0, static_cast<const unsigned short*>(s)[0]);
  // The two trims differ on an unallocated string: the left one returns -1, the right one 0.
  // C8String is held to the same difference further down.
  EXPECT_EQ(-1, s.TrimLeft());
  EXPECT_EQ(0, s.TrimRight());
  EXPECT_EQ(0, s.GetCharAt(0));
  WProbe a(static_cast<const unsigned short*>(nullptr));
  WProbe b(static_cast<const char*>(nullptr));
  // Braces are required here, since with parentheses this would declare a function.
  WProbe c{CCString()};
  for (const WProbe* p : {&a, &b, &c}) {
    EXPECT_EQ(nullptr, p->GetPointer());
    EXPECT_TRUE(p->Sound());
  }
  // A copy always owns a buffer, even of an empty text.
  WProbe d(s);
  EXPECT_NE(nullptr, d.GetPointer());
  EXPECT_EQ(16u, d.Capacity());
  EXPECT_EQ(-1, s.Compare(nullptr));
  EXPECT_EQ(-1, s.FindFirstOfSet(nullptr));
  EXPECT_EQ(-1, s.LocCompare(nullptr, nullptr));
}

TEST(CWString, GrowthRuleCountsUnits) {
  struct Row { const char16_t* text; uint32_t capacity; };
  // The capacity is the first power of two, from 16 up, that is strictly greater than the units
  // plus terminator. For the last row that is 31 + 1 = 32, which gives 64.
  const Row rows[] = {
      {u"", 16},
      {u"123456789012345", 32},   // 15 units + terminator = 16: strictly greater gives 32
      {u"1234567890123456", 32},
      {u"1234567890123456789012345678901", 64},
  };
  for (const Row& r : rows) {
    WProbe s(Wide(r.text));
    EXPECT_EQ(r.capacity, s.Capacity()) << std::char_traits<char16_t>::length(r.text);
    EXPECT_TRUE(s.Sound());
  }
  // An existing 16-unit buffer holds 15 units without growing.
  WProbe s(Wide(u"abc"));
  ASSERT_EQ(16u, s.Capacity());
  EXPECT_EQ(0, s.Copy(Wide(u"123456789012345")));
  EXPECT_EQ(16u, s.Capacity());
  // These counts sit at the edge of 32-bit arithmetic: 0xFFFFFFFF plus one wraps to 0, and
  // 0x80000000 units of two bytes are 2^32 bytes. Both are refused and the text stays as it was.
  EXPECT_EQ(-1, s.Ratify(0xFFFFFFFFu));
  EXPECT_EQ(-1, s.Ratify(0x7FFFFFFFu));
  EXPECT_EQ(u"123456789012345", Text(s));
}

TEST(CWString, Utf8RoundTrips) {
  struct Row { const char* utf8; std::u16string units; };
  // The euro sign shows the three-byte form: E2 82 AC carries 0x2, 0x02 and 0x2C, which join to
  // 0x20AC. Its literal is split before "b" because a hexadecimal escape would otherwise take the
  // b as another digit.
  const Row rows[] = {
      {"\xC3\xA9", u"\u00E9"},
      {"a\xE2\x82\xAC" "b", u"a\u20ACb"},
      {"\xED\xA0\xBD\xED\xB8\x80", u"\xD83D\xDE00"},  // a surrogate pair as two three-byte forms
      {"plain", u"plain"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.utf8);
    WProbe w(r.utf8);
    EXPECT_EQ(r.units, Text(w));
    EXPECT_TRUE(w.Sound());
    CCString back(w);
    // Each surrogate is encoded on its own, so the pair returns as the same six bytes and not as
    // one four-byte form.
    EXPECT_STREQ(r.utf8, back);
    C8String back8(w);
    EXPECT_STREQ(r.utf8, back8);
    CCString assigned;
    assigned = w;
    EXPECT_STREQ(r.utf8, assigned);
    WProbe from_cc{CCString(r.utf8)};
    EXPECT_EQ(r.units, Text(from_cc));
  }
  // Assigning an unallocated wide string releases the 8-bit text.
  CCString s("x");
  s = CWString();
  EXPECT_EQ(nullptr, s.GetPointer());
}

TEST(CWString, RefusedUtf8KeepsTheUnitsBeforeItTerminated) {
  struct Row { const char* utf8; std::u16string units; };
  const Row rows[] = {
      {"ab\x80" "cd", u"ab"},   // a continuation byte where a lead is expected
      {"ab\xF0\x9F\x98\x80", u"ab"},  // four-byte forms are not decoded
      {"ab\xC3", u"ab"},          // cut short
      {"a\xC0\x80" "b", u"a"},    // the overlong NUL ends the text
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.utf8);
    // Over a longer earlier text, so stale units would show.
    WProbe w(Wide(u"zzzzzzzzzzzzzzzzzzzz"));
    // Assignment gives no error for a refused sequence; the shortened text is the only sign of it.
    w = r.utf8;
    EXPECT_EQ(r.units, Text(w));
    EXPECT_TRUE(w.Sound());
  }
}

TEST(CWString, CopySetCharAndCopyIntoBuffer) {
  WProbe s(Wide(u"hello world"));
  // "world" has to move to the front of the buffer it already lies in, so clearing or releasing
  // that buffer first would lose the source.
  EXPECT_EQ(0, s.Copy(s.GetPointer() + 6));  // a source inside the buffer
  EXPECT_EQ(u"world", Text(s));
  EXPECT_EQ(0, s.Copy(nullptr));
  EXPECT_EQ(nullptr, s.GetPointer());

  WProbe t(Wide(u"ab"));
  EXPECT_EQ(0, t.SetCharAt(u'c', 2));  // at the end: appends
  EXPECT_EQ(u"abc", Text(t));
  EXPECT_EQ(0, t.SetCharAt(0, 1));     // a 0 inside cuts
  EXPECT_EQ(u"a", Text(t));
  // Index 40 lies outside the 16-unit buffer, so the string has to grow. The length stays 1
  // because the 0 at index 1 still ends the text, which is also why Sound holds afterwards.
  EXPECT_EQ(0, t.SetCharAt(u'z', 40)); // beyond: stored past the terminator
  EXPECT_EQ(1u, t.Length());
  EXPECT_EQ(u'z', t.GetCharAt(40));
  EXPECT_EQ(-1, t.SetCharAt(u'z', 0xFFFFFFFFu));
  EXPECT_TRUE(t.Sound());

  // The 9s show that a refused copy writes nothing to the first unit. Three units need a size of
  // 4, so a size of 3 is refused.
  unsigned short dst[4] = {9, 9, 9, 9};
  WProbe u(Wide(u"abc"));
  EXPECT_EQ(-1, u.CopyIntoBuffer(dst, u.Length()));
  EXPECT_EQ(9, dst[0]);
  EXPECT_EQ(-1, u.CopyIntoBuffer(nullptr, 10));
  EXPECT_EQ(0, u.CopyIntoBuffer(dst, 4));
  EXPECT_EQ(std::u16string(u"abc"), std::u16string(reinterpret_cast<char16_t*>(dst)));
}

TEST(CWString, SearchAndCompare) {
  WProbe s(Wide(u"a\u00E9b\u4E2Dc"));
  EXPECT_EQ(1, s.FindChar(0x00E9));
  EXPECT_EQ(-1, s.FindChar(u'x'));
  // Searching for 0 does not find the terminator.
  EXPECT_EQ(-1, s.FindChar(0));
  // The answer is the earliest position in the string that matches any member of the set: index 3
  // here, although 'c' at index 4 is also in it.
  EXPECT_EQ(3, s.FindFirstOfSet(Wide(u"\u4E2Dc")));
  EXPECT_EQ(-1, s.FindFirstOfSet(Wide(u"xyz")));
  EXPECT_EQ(-1, s.FindFirstOfSet(Wide(u"")));
  EXPECT_EQ(0, s.Compare(Wide(u"a\u00E9b\u4E2Dc")));
  // Units compare unsigned: 0xFFFF sorts after 'z'.
  EXPECT_LT(WProbe(Wide(u"z")).Compare(Wide(u"\xFFFF")), 0);
  EXPECT_GT(s.Compare(Wide(u"a\u00E9b")), 0);
  EXPECT_LT(WProbe(Wide(u"abc")).LocCompare(Wide(u"en-US"), Wide(u"abd")), 0);
  // A null locale is accepted as long as there is a text to compare with.
  EXPECT_EQ(0, WProbe(Wide(u"abc")).LocCompare(nullptr, Wide(u"abc")));
}

TEST(CWString, NumbersSaturateTo32Bits) {
  struct Row { const char16_t* text; int base; long as_long; unsigned long as_ulong; };
  // Results are held to 32 bits even where long is wider. For "-2147483649" the signed reading
  // stops at INT32_MIN, while the unsigned one gives 4294967296 - 2147483649 = 2147483647.
  const Row rows[] = {
      {u"  42", 10, 42, 42},
      {u"-1", 10, -1, 0xFFFFFFFFul},
      {u"4294967296", 10, INT32_MAX, 0xFFFFFFFFul},
      {u"-2147483649", 10, INT32_MIN, 2147483647ul},  // negated modulo 2^32
      {u"ff", 16, 255, 255},
      {u"12\u00E934", 10, 12, 12},  // reading stops at the first non-ASCII unit
      {u"", 10, 0, 0},
  };
  for (const Row& r : rows) {
    WProbe s(Wide(r.text));
    EXPECT_EQ(r.as_long, s.ToLong(r.base)) << Text(s).size();
    EXPECT_EQ(r.as_ulong, s.ToULong(r.base));
  }
  EXPECT_DOUBLE_EQ(2.5, WProbe(Wide(u" 2.5e0")).ToDouble());
  // A number padded beyond the stack area still reads whole.
  std::u16string padded(300, u'0');
  padded += u"17";
  // The only nonzero digits come after 300 zeros, so a reading cut short would give 0 instead of
  // 17.
  EXPECT_EQ(17, WProbe(Wide(padded.c_str())).ToLong(10));
  EXPECT_DOUBLE_EQ(17.0, WProbe(Wide(padded.c_str())).ToDouble());
}

TEST(CWString, TrimUsesTheFixedWhiteSpaceSet) {
  WProbe s(Wide(u" \t\r\nx y\v\f \u3000"));
  EXPECT_EQ(0, s.TrimRight());
  EXPECT_EQ(u" \t\r\nx y\v\f \u3000", Text(s));  // a wide space above 255 stays
  EXPECT_EQ(0, s.TrimLeft());
  EXPECT_EQ(u"x y\v\f \u3000", Text(s));
  WProbe t(Wide(u"\u00A0a \u0085"));  // 0xA0 and 0x85 are not white in the C locale
  EXPECT_EQ(0, t.TrimRight());
  EXPECT_EQ(0, t.TrimLeft());
  EXPECT_EQ(u"\u00A0a \u0085", Text(t));
  // With nothing but white space the trim has to stop at the start of the buffer and leave a
  // terminated empty text.
  WProbe u(Wide(u"  "));
  EXPECT_EQ(0, u.TrimRight());
  EXPECT_EQ(0u, u.Length());
  EXPECT_TRUE(u.Sound());
}

TEST(CWString, EveryAllocationFailureIsReported) {
  qx::test::SweepAllocationFailures([](qx::test::Sweep& s) {
    WProbe a("some UTF-8 text \xC3\xA9");
    s.Expect(a.Sound(), "sound after construction");
    WProbe b(a);
    // A copy either has no buffer or holds the whole text; a partial copy is not accepted.
    s.Expect(b.Sound() && (b.GetPointer() == nullptr || Text(b) == Text(a)), "copy");
    const std::u16string before = Text(b);
    // With its terminator the new text takes 33 units, more than the 32-unit buffer the 17-unit
    // text gets, so Copy has to allocate and can fail.
    const long r = b.Copy(Wide(u"a longer text than sixteen units"));
    s.Expect(r == 0 || Text(b) == before, "failed copy leaves the text");
    (void)a.LocCompare(nullptr, Wide(u"x"));
    CCString c(a);
    s.Expect(c.GetPointer() == nullptr || strcmp(c, "some UTF-8 text \xC3\xA9") == 0, "back to UTF-8");
    C8String d(a);
    s.Expect(d.GetPointer() == nullptr || strcmp(d, "some UTF-8 text \xC3\xA9") == 0, "back to C8String");
  });
}

TEST(C8String, BehavesAsCCString) {
  const char* texts[] = {"", "abc", "  padded\t\n", "123456789012345", "-17", "0x1F", "3.25", "a,b;c"};
  for (const char* t : texts) {
    SCOPED_TRACE(t);
    C8String e(t);
    CCString c(t);
    EXPECT_EQ(c.Length(), e.Length());
    EXPECT_EQ(0, e.Compare(c));
    EXPECT_EQ(c.FindChar(','), e.FindChar(','));
    EXPECT_EQ(c.FindChar('\0'), e.FindChar('\0'));
    EXPECT_EQ(c.FindFirstOfSet(";,"), e.FindFirstOfSet(";,"));
    EXPECT_EQ(c.FindFirstOfSet(nullptr), e.FindFirstOfSet(nullptr));
    EXPECT_EQ(c.ToLong(0), e.ToLong(0));
    EXPECT_EQ(c.ToULong(10), e.ToULong(10));
    EXPECT_EQ(c.ToDouble(), e.ToDouble());
    EXPECT_EQ(c.Compare(nullptr), e.Compare(nullptr));
    EXPECT_EQ(c.LocCompare("en-US", "abc") < 0, e.LocCompare("en-US", "abc") < 0);
    // Trimming changes the string, so it runs on fresh objects and leaves c and e whole for the
    // checks that follow.
    CCString ct(t);
    C8String et(t);
    EXPECT_EQ(ct.TrimLeft(), et.TrimLeft());
    EXPECT_EQ(ct.TrimRight(), et.TrimRight());
    EXPECT_STREQ(ct, et);
    char a[32];
    char b[32];
    EXPECT_EQ(c.CopyIntoBuffer(a, c.Length()), e.CopyIntoBuffer(b, e.Length()));
    EXPECT_EQ(c.CopyIntoBuffer(a, sizeof a), e.CopyIntoBuffer(b, sizeof b));
  }
  Probe8 p("123456789012345");
  // The growth rule is the same as for the wide string, counted in bytes: 15 + 1 = 16 gives 32.
  EXPECT_EQ(32u, p.Capacity());
  Probe8 q;
  EXPECT_EQ(nullptr, q.GetPointer());
  EXPECT_EQ(-1, q.TrimLeft());
  EXPECT_EQ(0, q.TrimRight());
  Probe8 r(q);
  EXPECT_EQ(16u, r.Capacity());
  // Index 0 is the end of an empty text, so this appends.
  EXPECT_EQ(0, r.SetCharAt('x', 0));
  EXPECT_STREQ("x", r);
  // Copying a string's own pointer onto itself must succeed and keep the text.
  EXPECT_EQ(0, r.Copy(r.GetPointer()));
  EXPECT_STREQ("x", r);
  // The cast selects the wide assignment, where null releases the text just as an unallocated wide
  // string does for CCString.
  r = static_cast<const unsigned short*>(nullptr);
  EXPECT_EQ(nullptr, r.GetPointer());
  r = Wide(u"\u00E9");
  EXPECT_STREQ("\xC3\xA9", r);
}

TEST(C8String, EveryAllocationFailureIsReported) {
  qx::test::SweepAllocationFailures([](qx::test::Sweep& s) {
    C8String a("text");
    C8String b(a);
    s.Expect(b.GetPointer() == nullptr || strcmp(b, a) == 0, "copy");
    C8String before(b);
    // The source does not fit the 16-byte buffer that holds "text", which forces an allocation
    // that can fail.
    const long r = b.Copy("a text longer than sixteen bytes");
    s.Expect(r == 0 || strcmp(b, before) == 0, "failed copy leaves the text");
    C8String w(qx::Wide(u"wide \u20AC"));
    s.Expect(w.GetPointer() == nullptr || strcmp(w, "wide \xE2\x82\xAC") == 0, "from wide");
  });
}

}  // namespace
