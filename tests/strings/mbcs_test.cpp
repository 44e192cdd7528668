// tests/strings/mbcs_test.cpp — the ANSI code page, under real locales.
#include <qxcommon/strings.h>

#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "platform/codepage.h"
#include "test_locales.h"

namespace {

using qx::Wide;
using qx::platform::MultiByteToWideChar;
using qx::platform::WideCharToMultiByte;

class AnsiCodePage : public ::testing::Test {
 protected:
  void SetUp() override { unsetenv("QXCOMMON_ACP"); }
  void TearDown() override { unsetenv("QXCOMMON_ACP"); }
  qx::test::GeneratedLocales locales_;
};

TEST_F(AnsiCodePage, ArgumentRules) {
  char out[8] = "zzzzzzz";
  unsigned short wout[4] = {7, 7, 7, 7};
  EXPECT_EQ(0, xUnicodeToMBCS(nullptr, Wide(u"a"), 8, 0));
  EXPECT_EQ(-1, xUnicodeToMBCS(out, Wide(u"a"), 0, 0));
  EXPECT_EQ(-1, xUnicodeToMBCS(out, nullptr, 0, 0));
  EXPECT_STREQ("zzzzzzz", out);  // capacity 0: nothing written, not even a NUL
  EXPECT_EQ(0, xUnicodeToMBCS(out, nullptr, 8, 0));
  EXPECT_STREQ("", out);
  strcpy(out, "zz");
  EXPECT_EQ(0, xUnicodeToMBCS(out, Wide(u""), 1, 0));
  EXPECT_STREQ("", out);

  EXPECT_EQ(0, xMBCSToUnicode(nullptr, "a", 4, 0));
  EXPECT_EQ(-1, xMBCSToUnicode(wout, "a", 0, 0));
  EXPECT_EQ(7, wout[0]);
  EXPECT_EQ(0, xMBCSToUnicode(wout, nullptr, 4, 0));
  EXPECT_EQ(0, wout[0]);
  wout[0] = 7;
  EXPECT_EQ(0, xMBCSToUnicode(wout, "", 1, 0));
  EXPECT_EQ(0, wout[0]);

  // A size beyond the platform's int range is used as INT_MAX.
  EXPECT_EQ(0, xUnicodeToMBCS(out, Wide(u"abc"), 0x80000000u, 0));
  EXPECT_STREQ("abc", out);
  EXPECT_EQ(0, WideCharToMultiByte(CP_ACP, Wide(u"a"), -1, out, -1));
  EXPECT_EQ(0, MultiByteToWideChar(CP_ACP, "a", -1, wout, -1));
  EXPECT_EQ(0, WideCharToMultiByte(CP_ACP, Wide(u"a"), -2, out, 8));
}

TEST_F(AnsiCodePage, Utf8Locale) {
  QX_MAKE_LOCALE(utf8, locales_, "C", "UTF-8", "C.UTF-8");
  qx::test::ThreadLocale use(utf8);
  const char16_t* text = u"A\u00e9\u20ac\U0001F600";
  const char* bytes = "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
  char out[32];
  ASSERT_EQ(0, xUnicodeToMBCS(out, Wide(text), sizeof out, 0));
  EXPECT_STREQ(bytes, out);
  unsigned short back[16];
  ASSERT_EQ(0, xMBCSToUnicode(back, bytes, 16, 0));
  EXPECT_EQ(std::u16string(text), std::u16string(reinterpret_cast<char16_t*>(back)));

  // The Windows results: the count includes the terminator, 0 asks for the
  // size, a short buffer fails.
  EXPECT_EQ(11, WideCharToMultiByte(CP_ACP, Wide(text), -1, nullptr, 0));
  EXPECT_EQ(11, WideCharToMultiByte(CP_ACP, Wide(text), -1, out, 11));
  EXPECT_EQ(0, WideCharToMultiByte(CP_ACP, Wide(text), -1, out, 10));
  EXPECT_EQ(6, MultiByteToWideChar(CP_ACP, bytes, -1, nullptr, 0));
  EXPECT_EQ(0, MultiByteToWideChar(CP_ACP, bytes, -1, back, 5));
  EXPECT_EQ(3, WideCharToMultiByte(CP_ACP, Wide(u"abc"), 3, out, 8));

  // A buffer one byte short fails and leaves an empty string, not a fragment.
  strcpy(out, "zz");
  EXPECT_EQ(-1, xUnicodeToMBCS(out, Wide(text), 10, 0));
  EXPECT_STREQ("", out);
  back[0] = 7;
  EXPECT_EQ(-1, xMBCSToUnicode(back, bytes, 5, 0));
  EXPECT_EQ(0, back[0]);

  // A lone surrogate cannot be written: '?', still a success. Bytes that are
  // not UTF-8 read as U+FFFD.
  const unsigned short lone[] = {'a', 0xD800, 'b', 0};
  ASSERT_EQ(0, xUnicodeToMBCS(out, lone, sizeof out, 0));
  EXPECT_STREQ("a?b", out);
  ASSERT_EQ(0, xMBCSToUnicode(back, "a\xFF" "b", 16, 0));
  EXPECT_EQ(std::u16string(u"a\uFFFDb"), std::u16string(reinterpret_cast<char16_t*>(back)));
}

TEST_F(AnsiCodePage, Latin1Locale) {
  QX_MAKE_LOCALE(latin1, locales_, "en_US", "ISO-8859-1", "en_US.ISO-8859-1");
  qx::test::ThreadLocale use(latin1);
  // Every byte maps to the unit of the same value, and back.
  for (unsigned b = 1; b < 256; ++b) {
    const char src[2] = {static_cast<char>(b), 0};
    unsigned short unit[2];
    ASSERT_EQ(0, xMBCSToUnicode(unit, src, 2, 0)) << b;
    ASSERT_EQ(b, unit[0]);
    char again[2];
    ASSERT_EQ(0, xUnicodeToMBCS(again, unit, 2, 0)) << b;
    ASSERT_EQ(src[0], again[0]);
  }
  // What Latin-1 cannot hold becomes '?', and the conversion succeeds.
  char out[8];
  ASSERT_EQ(0, xUnicodeToMBCS(out, Wide(u"\u20ac=\u00e9"), sizeof out, 0));
  EXPECT_STREQ("?=\xE9", out);
  ASSERT_EQ(0, xUnicodeToMBCS(out, Wide(u"\U0001F600"), sizeof out, 0));
  EXPECT_STREQ("?", out);  // one character, one '?'
}

TEST_F(AnsiCodePage, EnvironmentChoosesCp1252) {
  setenv("QXCOMMON_ACP", "CP1252", 1);
  char name[32];
  qx::platform::CodepageName(CP_ACP, name, sizeof name);
  EXPECT_STREQ("CP1252", name);
  // Every byte maps; the five the standard leaves open map to the control
  // characters of the same value, as the Windows table has them.
  const struct { unsigned byte; unsigned unit; } rows[] = {
      {0x80, 0x20AC}, {0x81, 0x0081}, {0x8D, 0x008D}, {0x8F, 0x008F}, {0x90, 0x0090},
      {0x9D, 0x009D}, {0x9F, 0x0178}, {0x41, 0x0041}, {0xE9, 0x00E9}, {0xFF, 0x00FF},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.byte);
    const char src[2] = {static_cast<char>(r.byte), 0};
    unsigned short unit[2];
    ASSERT_EQ(0, xMBCSToUnicode(unit, src, 2, 0));
    EXPECT_EQ(r.unit, unit[0]);
  }
  for (unsigned b = 1; b < 256; ++b) {
    const char src[2] = {static_cast<char>(b), 0};
    unsigned short unit[2];
    char again[2];
    ASSERT_EQ(0, xMBCSToUnicode(unit, src, 2, 0));
    ASSERT_EQ(0, xUnicodeToMBCS(again, unit, 2, 0));
    ASSERT_EQ(src[0], again[0]) << b;
  }
  char out[8];
  ASSERT_EQ(0, xUnicodeToMBCS(out, Wide(u"\u20ac\u0100"), sizeof out, 0));
  EXPECT_STREQ("\x80?", out);
  EXPECT_EQ(0, WideCharToMultiByte(CP_ACP, Wide(u"abc"), -1, out, 3));  // too small
}

TEST_F(AnsiCodePage, OtherCodePagesThroughIconv) {
  setenv("QXCOMMON_ACP", "ISO-8859-15", 1);
  char out[8];
  ASSERT_EQ(0, xUnicodeToMBCS(out, Wide(u"\u20ac"), sizeof out, 0));
  EXPECT_STREQ("\xA4", out);
  setenv("QXCOMMON_ACP", "NO-SUCH-CODESET", 1);
  EXPECT_EQ(-1, xUnicodeToMBCS(out, Wide(u"a"), sizeof out, 0));
  EXPECT_STREQ("", out);
  unsetenv("QXCOMMON_ACP");
  unsigned short units[4];
  EXPECT_EQ(3, MultiByteToWideChar(437, "\x82" "a", -1, units, 4));  // CP437: 0x82 is e-acute
  EXPECT_EQ(0x00E9, units[0]);
}

TEST_F(AnsiCodePage, SizeQueriesOfLongTexts) {
  // Longer than any scratch area, with replacements throughout, so the
  // counting crosses its refills.
  std::u16string wide;
  std::string bytes;
  for (int i = 0; i < 700; ++i) {
    wide += u"\u20ac";
    wide += static_cast<char16_t>(0xD800);  // lone: one '?'
    bytes += "\xE2\x82\xAC?";
  }
  const int needed = static_cast<int>(bytes.size()) + 1;
  EXPECT_EQ(needed, WideCharToMultiByte(CP_UTF8, Wide(wide.c_str()), -1, nullptr, 0));
  std::string out(static_cast<size_t>(needed), 'Z');
  ASSERT_EQ(needed, WideCharToMultiByte(CP_UTF8, Wide(wide.c_str()), -1, out.data(), needed));
  EXPECT_EQ(bytes, std::string(out.c_str()));
  EXPECT_EQ(0, WideCharToMultiByte(CP_UTF8, Wide(wide.c_str()), -1, out.data(), needed - 1));

  std::string in;
  for (int i = 0; i < 700; ++i) in += "a\xFF";
  EXPECT_EQ(1401, MultiByteToWideChar(CP_UTF8, in.c_str(), -1, nullptr, 0));
  std::u16string units(1401, u'Z');
  ASSERT_EQ(1401, MultiByteToWideChar(CP_UTF8, in.c_str(), -1, qx::Wide(units.data()), 1401));
  EXPECT_EQ(u'\uFFFD', units[1]);
  EXPECT_EQ(u'a', units[1398]);
  EXPECT_EQ(u'\0', units[1400]);
}

TEST_F(AnsiCodePage, CLocaleIsAscii) {
  char out[8];
  ASSERT_EQ(0, xUnicodeToMBCS(out, Wide(u"a\u00e9"), sizeof out, 0));
  EXPECT_STREQ("a?", out);
  unsigned short units[4];
  ASSERT_EQ(0, xMBCSToUnicode(units, "a\xE9", 4, 0));
  EXPECT_EQ(0xFFFD, units[1]);
}

}  // namespace
