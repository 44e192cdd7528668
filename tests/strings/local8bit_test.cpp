// tests/strings/local8bit_test.cpp — UTF-8 and the locale's encoding, under
// real locales.
#include <qxcommon/strings.h>

#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "support/sweep.h"
#include "test_locales.h"

namespace {

// A null destination is not an error and returns 0, while a size of zero or less returns -1 and
// leaves the buffer alone. A null source acts as an empty text and succeeds.
TEST(Local8Bit, ArgumentRules) {
  char out[8] = "zzzzzzz";
  EXPECT_EQ(0, xUTF8ToLocal8Bit(nullptr, "a", 8));
  EXPECT_EQ(0, xLocal8BitToUTF8(nullptr, "a", 8));
  for (int size : {0, -1, -2}) {
    SCOPED_TRACE(size);
    EXPECT_EQ(-1, xUTF8ToLocal8Bit(out, "a", size));
    EXPECT_EQ(-1, xLocal8BitToUTF8(out, "a", size));
    EXPECT_STREQ("zzzzzzz", out);  // nothing written
  }
  EXPECT_EQ(0, xUTF8ToLocal8Bit(out, nullptr, 8));
  EXPECT_STREQ("", out);
  strcpy(out, "zz");
  // One byte is enough for a null source, since only the terminator is written.
  EXPECT_EQ(0, xLocal8BitToUTF8(out, nullptr, 1));
  EXPECT_STREQ("", out);
}

// googletest builds a new fixture for each TEST_F and destroys it after the body's locals, so
// locales_ outlives the ThreadLocale that uses it.
class Local8BitUtf8 : public ::testing::Test {
 protected:
  qx::test::GeneratedLocales locales_;
};

// Going to local, the text left behind tells which half failed. A source that cannot be decoded
// leaves its raw bytes, cut to the size; a decoded text that cannot be written out leaves an empty
// string. Three e-acutes in 6 bytes decode to 3 units, but need 6 bytes plus a terminator, hence
// "".
TEST_F(Local8BitUtf8, Conversions) {
  QX_MAKE_LOCALE(utf8, locales_, "C", "UTF-8", "C.UTF-8");
  qx::test::ThreadLocale use(utf8);
  struct Row { const char* what; int dir; const char* src; int size; int rc; const char* out; };
  enum { kToLocal, kToUtf8 };
  // The to-UTF-8 rows demand room for three bytes per source byte, terminator included, whatever
  // the real result takes: "caf\xC3\xA9" is 5 bytes, so (5 + 1) * 3 = 18 passes and 17 fails.
  const Row rows[] = {
      {"e-acute", kToLocal, "caf\xC3\xA9", 16, 0, "caf\xC3\xA9"},
      {"surrogate pair joins", kToLocal, "\xED\xA0\xBD\xED\xB8\x80", 16, 0, "\xF0\x9F\x98\x80"},
      {"lone surrogate", kToLocal, "a\xED\xA0\xBD", 16, -1, ""},
      {"bad UTF-8 keeps the raw text", kToLocal, "a\xFFz", 16, -1, "a\xFFz"},
      {"four-byte UTF-8 is refused", kToLocal, "\xF0\x9F\x98\x80", 16, -1, "\xF0\x9F\x98\x80"},
      {"raw copy is cut to the size", kToLocal, "abc\xFF" "defgh", 4, -1, "abc"},
      {"decoder capacity is the size", kToLocal, "abcdef", 6, -1, "abcde"},
      {"exact fit", kToLocal, "abcdef", 7, 0, "abcdef"},
      {"no room for the result", kToLocal, "\xC3\xA9\xC3\xA9\xC3\xA9", 6, -1, ""},
      {"e-acute", kToUtf8, "caf\xC3\xA9", 18, 0, "caf\xC3\xA9"},
      {"e-acute, one byte short of the worst case", kToUtf8, "caf\xC3\xA9", 17, -1, "caf\xC3\xA9"},
      {"beyond U+FFFF, six bytes", kToUtf8, "\xF0\x9F\x98\x80", 16, 0, "\xED\xA0\xBD\xED\xB8\x80"},
      {"ten characters need 33", kToUtf8, "0123456789", 32, -1, "0123456789"},
      {"ten characters in 33", kToUtf8, "0123456789", 33, 0, "0123456789"},
      {"invalid in the locale keeps the raw text", kToUtf8, "a\xFF", 16, -1, "a\xFF"},
      {"count cuts at the raw copy", kToUtf8, "abcdef", 4, -1, "abc"},
      {"empty", kToUtf8, "", 3, 0, ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.what << (r.dir == kToLocal ? " (to local)" : " (to UTF-8)"));
    char out[64];
    memset(out, 'Z', sizeof out);
    const int rc = r.dir == kToLocal ? xUTF8ToLocal8Bit(out, r.src, r.size) : xLocal8BitToUTF8(out, r.src, r.size);
    EXPECT_EQ(r.rc, rc);
    EXPECT_STREQ(r.out, out);
    // The largest size in the table is 33, so this guard byte lies inside out[64].
    EXPECT_EQ('Z', out[r.size]) << "wrote past the size";
  }
}

TEST_F(Local8BitUtf8, Latin1Locale) {
  QX_MAKE_LOCALE(latin1, locales_, "en_US", "ISO-8859-1", "en_US.ISO-8859-1");
  qx::test::ThreadLocale use(latin1);
  char out[16];
  ASSERT_EQ(0, xUTF8ToLocal8Bit(out, "caf\xC3\xA9", sizeof out));
  EXPECT_STREQ("caf\xE9", out);
  // The euro sign decodes but has no local form, so the result is empty and not the raw bytes.
  EXPECT_EQ(-1, xUTF8ToLocal8Bit(out, "\xE2\x82\xAC", sizeof out));  // no euro sign in Latin-1
  EXPECT_STREQ("", out);
  // Every Latin-1 byte becomes its UTF-8 form and comes back.
  for (unsigned b = 1; b < 256; ++b) {
    // Zero is left out of the loop because it would be the terminator.
    const char src[2] = {static_cast<char>(b), 0};
    char utf8[8];
    ASSERT_EQ(0, xLocal8BitToUTF8(utf8, src, sizeof utf8)) << b;
    // A Latin-1 byte equals its code point, so the expected bytes can come from xUnicodeToUTF8:
    // 0xE9 gives C3 A9.
    const unsigned short unit[2] = {static_cast<unsigned short>(b), 0};
    char want[8];
    ASSERT_EQ(0, xUnicodeToUTF8(want, unit, sizeof want, -1));
    ASSERT_STREQ(want, utf8) << b;
    char back[4];
    ASSERT_EQ(0, xUTF8ToLocal8Bit(back, utf8, sizeof back)) << b;
    ASSERT_STREQ(src, back);
  }
}

// When memory runs out, both directions return -1 but still leave the raw source text in the
// buffer.
TEST(Local8Bit, AllocationFailures) {
  qx::test::SweepAllocationFailures([](qx::test::Sweep& sw) {
    char out[64];
    const int rc = xUTF8ToLocal8Bit(out, "plain text", sizeof out);
    sw.Expect(sw.failed() ? rc == -1 && strcmp(out, "plain text") == 0 : rc == 0, "to local");
  });
  qx::test::SweepAllocationFailures([](qx::test::Sweep& sw) {
    char out[64];
    const int rc = xLocal8BitToUTF8(out, "plain text", sizeof out);
    sw.Expect(sw.failed() ? rc == -1 && strcmp(out, "plain text") == 0 : rc == 0, "to UTF-8");
  });
}

}  // namespace
