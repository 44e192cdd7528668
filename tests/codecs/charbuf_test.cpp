// tests/codecs/charbuf_test.cpp — bounded copy and concatenation, backwards
// building, the all-zero test.
#include <gtest/gtest.h>
#include <qxcommon/codecs.h>

#include <string>

#include "guarded.h"

namespace {

using qx::test::Guarded;
using namespace std::string_literals;

// Exercises the bounded string builders and the zero test by comparing whole buffers, not just the
// text in them. Most tests put the target in a Guarded, whose usable bytes start as '#' or as a
// given initial text with guard bytes on both sides. The expected strings therefore show what was
// written and also what had to stay untouched. Refused calls must return null and leave the bytes
// as they were.
TEST(StrNCpyIntoBuf, CopiesCountAndTerminatesWithinSize) {
  // `bytes` is the whole buffer afterwards: exactly count + 1 bytes change,
  // the fill '#' after them stays.
  struct Row { const char* src; size_t n; size_t size; std::string bytes; };
  const Row rows[] = {
      {"abcdef", 10, 4, "abc\0"s},
      {"abcdef", 2, 4, "ab\0#"s},
      {"abc", 4, 4, "abc\0"s},           // n == size: lowered to size - 1
      {"ab", 5, 8, "ab\0\0\0\0##"s},     // strncpy padding, then the terminator
      {"", 1, 3, "\0\0#"s},
      {"abc", 0, 3, "\0##"s},
      {"abc", 7, 1, "\0"s},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.src << " n=" << r.n << " size=" << r.size);
    // The buffer has exactly r.size bytes, so one byte too many lands in a guard. For "abcdef"
    // with n 2 and size 4, 'a', 'b' and a NUL are written and the fourth byte must still be '#'.
    Guarded buf(r.size);
    EXPECT_EQ(buf.data(), StrNCpyIntoBuf(buf.data(), r.src, r.n, r.size));
    EXPECT_EQ(r.bytes, buf.Bytes());
    EXPECT_TRUE(buf.GuardsIntact());
  }
}

TEST(StrNCpyIntoBuf, RefusesNullAndZeroSizeWithoutWriting) {
  Guarded buf(4);
  EXPECT_EQ(nullptr, StrNCpyIntoBuf(buf.data(), "abc", 3, 0));
  EXPECT_EQ(nullptr, StrNCpyIntoBuf(buf.data(), nullptr, 3, 4));
  EXPECT_EQ(nullptr, StrNCpyIntoBuf(nullptr, "abc", 3, 4));
  EXPECT_EQ("####", buf.Bytes());
}

TEST(StrNCpyIntoBuf, OverlappingBuffers) {
  // The array holds 9 bytes, so n = 10 is lowered to 8. The source starts two bytes into the
  // target and its own terminator is moved along with it.
  char forward[] = "xxabcdef";
  EXPECT_EQ(forward, StrNCpyIntoBuf(forward, forward + 2, 10, sizeof forward));
  EXPECT_STREQ("abcdef", forward);

  char backward[] = "abcdef";
  // The target starts inside the source. A plain ascending copy would overwrite the 'c' at index 2
  // before reading it and give "ababa". Size 5 is exactly what is left of the 7 bytes after
  // skipping 2.
  StrNCpyIntoBuf(backward + 2, backward, 3, 5);
  EXPECT_STREQ("ababc", backward);
}

TEST(StrNCatIntoBuf, AppendsWithinSize) {
  struct Row { std::string initial; const char* src; size_t n; size_t size; std::string bytes; };
  const Row rows[] = {
      {"ab\0"s, "xyz", 10, 5, "abxy\0"s},
      {"ab\0"s, "xyz", 1, 5, "abx\0#"s},
      {"ab\0"s, "xyz", 0, 5, "ab\0##"s},
      {"ab\0"s, "xyz", 10, 8, "abxyz\0##"s},
      {"ab\0"s, "", 10, 5, "ab\0##"s},
      {"\0"s, "xyz", 2, 4, "xy\0#"s},
      // Already full, or never terminated: nothing is written at all.
      {"abcd\0"s, "x", 10, 5, "abcd\0"s},
      {"abcde"s, "x", 10, 5, "abcde"s},
      {"\0"s, "x", 10, 1, "\0"s},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << testing::PrintToString(r.initial) << " + " << r.src
                                    << " n=" << r.n << " size=" << r.size);
    // For "abcde" with size 5 there is no NUL inside the buffer, so the search for the end of the
    // text has to stop at size. In the first row 5 - 2 - 1 leaves room for two characters, hence
    // "abxy".
    Guarded buf(r.size, r.initial);
    EXPECT_EQ(buf.data(), StrNCatIntoBuf(buf.data(), r.src, r.n, r.size));
    EXPECT_EQ(r.bytes, buf.Bytes());
    EXPECT_TRUE(buf.GuardsIntact());
  }
}

TEST(StrCatIntoBuf, AppendsWhatFits) {
  struct Row { std::string initial; const char* src; size_t size; std::string bytes; };
  const Row rows[] = {
      {"ab\0"s, "xyz", 5, "abxy\0"s},
      {"ab\0"s, "xyz", 6, "abxyz\0"s},
      {"ab\0"s, "xyz", 7, "abxyz\0#"s},
      {"\0"s, "xyz", 2, "x\0"s},
      {"abcd\0"s, "x", 5, "abcd\0"s},
      {"abcde"s, "x", 5, "abcde"s},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << testing::PrintToString(r.initial) << " + " << r.src
                                    << " size=" << r.size);
    // Here size is the whole buffer, including the text already there and the terminator, not the
    // room that is left. With "ab" in place, size 5 takes "xy" and size 6 takes all of "xyz".
    Guarded buf(r.size, r.initial);
    EXPECT_EQ(buf.data(), StrCatIntoBuf(buf.data(), r.src, r.size));
    EXPECT_EQ(r.bytes, buf.Bytes());
    EXPECT_TRUE(buf.GuardsIntact());
  }
}

TEST(StrCatIntoBuf, RefusesNullAndZeroSize) {
  char buf[4] = "ab";
  EXPECT_EQ(nullptr, StrCatIntoBuf(buf, "x", 0));
  EXPECT_EQ(nullptr, StrCatIntoBuf(buf, nullptr, 4));
  EXPECT_EQ(nullptr, StrCatIntoBuf(nullptr, "x", 4));
  EXPECT_EQ(nullptr, StrNCatIntoBuf(buf, "x", 1, 0));
  EXPECT_EQ(nullptr, StrNCatIntoBuf(buf, nullptr, 1, 4));
  EXPECT_EQ(nullptr, StrNCatIntoBuf(nullptr, "x", 1, 4));
  EXPECT_STREQ("ab", buf);
}

TEST(StrCatIntoBuf, AppendsABufferToItself) {
  char buf[8] = "abc";
  // The first appended character replaces the NUL that also ends the source, so the end of the
  // source cannot be looked for while copying. The first call fits 3 + 3 characters and a NUL into
  // 8 bytes; the second has room for just one more.
  StrCatIntoBuf(buf, buf, sizeof buf);
  EXPECT_STREQ("abcabc", buf);
  StrCatIntoBuf(buf, buf, sizeof buf);
  EXPECT_STREQ("abcabca", buf);
}

TEST(AddStrToBuffer, BuildsBackwardsAsPackedStrings) {
  Guarded buf(16);
  // One past the last byte: each call puts the string and its NUL directly before the pointer it
  // gets and returns the new start, which feeds the next call. "world" takes 6 bytes, "hello" 6
  // more and "" one for its NUL, so 13 of 16 are used and three '#' remain.
  char* end = buf.data() + buf.size();
  char* p = AddStrToBuffer(end, "world");
  EXPECT_EQ(end - 6, p);
  p = AddStrToBuffer(p, "hello");
  EXPECT_EQ(end - 12, p);
  p = AddStrToBuffer(p, "");
  EXPECT_EQ(end - 13, p);
  EXPECT_EQ("###\0hello\0world\0"s, buf.Bytes());
  EXPECT_TRUE(buf.GuardsIntact());

  EXPECT_EQ(nullptr, AddStrToBuffer(nullptr, "x"));
  EXPECT_EQ(nullptr, AddStrToBuffer(end, nullptr));
  EXPECT_EQ("###\0hello\0world\0"s, buf.Bytes());
}

TEST(IsMemNulled, AllZeroOnly) {
  const unsigned char zeros[5] = {};
  const unsigned char last[5] = {0, 0, 0, 0, 1};
  EXPECT_EQ(1, IsMemNulled(zeros, 5));
  // The only nonzero byte is at index 4, so length 4 must not see it and length 5 must.
  EXPECT_EQ(1, IsMemNulled(last, 4));
  EXPECT_EQ(0, IsMemNulled(last, 5));
  // An empty range counts as not nulled, so a result of 0 does not prove that a nonzero byte
  // exists.
  EXPECT_EQ(0, IsMemNulled(zeros, 0));
  EXPECT_EQ(0, IsMemNulled(nullptr, 5));
}

}  // namespace
