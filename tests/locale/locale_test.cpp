// tests/locale/locale_test.cpp — language tags, the locale file, and
// formatting, collation and classes under real generated locales.
#include <qxcommon/config.h>
#include <qxcommon/locale.h>
#include <qxcommon/strings.h>

#include <gtest/gtest.h>
#include <langinfo.h>
#include <locale.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "locale/locale_map.h"
#include "locale/tag_locale.h"
#include "platform/module.h"
#include "strings/test_locales.h"
#include "support/sweep.h"
#include "support/tempdir.h"

namespace {

using qx::test::GeneratedLocales;
using qx::test::TempDir;

std::string Map(const char* tag, bool* found = nullptr) {
  char out[128];
  const bool f = qx::locale::MapLanguageTag(tag, out, sizeof out);
  if (found != nullptr) *found = f;
  return out;
}

std::string ProcessLocale() { return setlocale(LC_ALL, nullptr); }

// The library started with its executable (and so the locale file) in a
// private directory.
class LocaleTest : public testing::Test {
 protected:
  void SetUp() override {
    exe_ = dir_.File("host");
    qx::platform::testing::SetExecutablePath(exe_.c_str());
    ASSERT_EQ(1, IniCacheStartup());
    ASSERT_EQ(1, LocaleStartup());
  }
  void TearDown() override {
    LocaleCleanup();
    IniCacheCleanup();
    qx::platform::testing::SetExecutablePath(nullptr);
  }
  std::string LocaleFile() const { return dir_.File("qxlocale.ini"); }

  TempDir dir_;
  std::string exe_;
};

// Locales built once for the whole program: localedef takes a second each.
GeneratedLocales* g_locales = nullptr;
std::string g_why;
bool g_ready = false;

bool MakeLocales() {
  if (g_locales != nullptr) return g_ready;
  g_locales = new GeneratedLocales();
  if (!GeneratedLocales::Available(&g_why)) return false;
  const char* rows[][3] = {{"en_US", "UTF-8", "en_US.UTF-8"},
                           {"de_DE", "UTF-8", "de_DE.UTF-8"},
                           {"sv_SE", "UTF-8", "sv_SE.UTF-8"},
                           {"ja_JP", "UTF-8", "ja_JP.UTF-8"},
                           {"fr_FR", "ISO-8859-1", "fr_FR.ISO-8859-1"}};
  for (const auto& r : rows) {
    if (g_locales->Make(r[0], r[1], r[2], &g_why) == static_cast<locale_t>(nullptr)) return false;
  }
  g_ready = true;
  return true;
}

class RealLocaleTest : public LocaleTest {
 protected:
  void SetUp() override {
    if (!MakeLocales()) GTEST_SKIP() << g_why;
    LocaleTest::SetUp();
  }
};

struct tm Day(int year, int month, int day) {
  struct tm t;
  memset(&t, 0, sizeof t);
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_isdst = -1;
  const time_t when = mktime(&t);
  localtime_r(&when, &t);
  return t;
}

std::string Strftime(const char* tag, const char* format, const struct tm& t,
                     unsigned int size = 256) {
  std::vector<char> out(size + 1, 'X');
  const unsigned int n = locale_strftime(tag, out.data(), size, format, &t);
  EXPECT_EQ(n, strlen(out.data()));
  // A text fills all of out: the text, then NULs.
  if (n != 0) {
    EXPECT_EQ(std::string(size - n, '\0'), std::string(out.data() + n, size - n));
  }
  return std::string(out.data(), n);
}

TEST(LocaleMap, BuiltInTableIgnoresCase) {
  EXPECT_EQ(40, qx::locale::BuiltInCount());
  const char* rows[][2] = {{"en-us", "en_US.UTF-8"},  {"EN-US", "en_US.UTF-8"},
                           {"en", "en_US.UTF-8"},     {"no", "nb_NO.UTF-8"},
                           {"No-Bok", "nb_NO.UTF-8"}, {"no-nyn", "nn_NO.UTF-8"},
                           {"zh-cn", "zh_CN.UTF-8"},  {"zh-tw", "zh_TW.UTF-8"},
                           {"de-ch", "de_CH.UTF-8"},  {"pt-br", "pt_BR.UTF-8"}};
  for (const auto& r : rows) {
    bool found = false;
    EXPECT_EQ(r[1], Map(r[0], &found)) << r[0];
    EXPECT_TRUE(found) << r[0];
  }
  bool found = true;
  EXPECT_EQ("", Map(nullptr, &found));
  EXPECT_FALSE(found);
  EXPECT_EQ("", Map("", &found));
  EXPECT_FALSE(found);
  EXPECT_EQ("", Map("qq", &found));  // not started: nothing recorded anywhere
  EXPECT_FALSE(found);
}

TEST_F(LocaleTest, FileEntriesComeBeforeTheTable) {
  ASSERT_TRUE(qx::test::WriteFile(LocaleFile(), "[windows]\r\nfr=de_DE.UTF-8\r\nxx=\r\n"));
  bool found = false;
  EXPECT_EQ("de_DE.UTF-8", Map("fr", &found));
  EXPECT_TRUE(found);
  EXPECT_EQ("", Map("XX", &found));  // an empty entry: the system default
  EXPECT_TRUE(found);
  EXPECT_EQ("de_DE.UTF-8", Map("de"));
}

TEST_F(LocaleTest, WithoutTheLibraryTheFileIsNotConsulted) {
  ASSERT_TRUE(qx::test::WriteFile(LocaleFile(), "[windows]\r\nfr=de_DE.UTF-8\r\nen=\r\n"));
  EXPECT_EQ("de_DE.UTF-8", Map("fr"));
  // The settings cache gone first (the clean-up order): the table answers,
  // not the last value read, and not the empty text of the absent cache.
  IniCacheCleanup();
  EXPECT_EQ("fr_FR.UTF-8", Map("fr"));
  EXPECT_EQ("en_US.UTF-8", Map("en"));
  LocaleCleanup();
  EXPECT_EQ("fr_FR.UTF-8", Map("fr"));
  EXPECT_EQ("en_US.UTF-8", Map("en"));
}

TEST_F(LocaleTest, UnknownTagsAreRecordedOnceAndOnlyWhenSafe) {
  bool found = true;
  EXPECT_EQ("", Map("qq", &found));
  EXPECT_FALSE(found);
  const std::string text = qx::test::ReadFile(LocaleFile());
  EXPECT_NE(std::string::npos, text.find("[xxxxxx]\r\nqq=\r\n")) << text;
  EXPECT_NE(std::string::npos, text.find("[windows]")) << text;
  EXPECT_EQ(std::string::npos, text.find("tmp")) << text;

  // Asked again (a sort comparator asks thousands of times): no write.
  ASSERT_EQ(0, unlink(LocaleFile().c_str()));
  EXPECT_EQ("", Map("QQ"));
  struct stat st;
  EXPECT_NE(0, stat(LocaleFile().c_str(), &st));

  // Text that could form lines of its own, or is too long, is never written.
  for (const char* tag : {"a]\r\n[windows]\r\nfr=x", "a=b", "a;b", "x y",
                          "abcdefghijabcdefghijabcdefghijabc"}) {
    EXPECT_EQ("", Map(tag)) << tag;
    EXPECT_NE(0, stat(LocaleFile().c_str(), &st)) << tag;
  }
  EXPECT_EQ("", Map("abcdefghijabcdefghijabcdefghij-_"));  // 32: recorded
  EXPECT_NE(std::string::npos,
            qx::test::ReadFile(LocaleFile()).find("abcdefghijabcdefghijabcdefghij-_="));
}

TEST_F(LocaleTest, StrftimeRoomAndBadArguments) {
  const struct tm t = Day(2003, 1, 15);
  // Ten characters need 33 bytes: room for their worst-case UTF-8 form.
  EXPECT_EQ("", Strftime("", "%Y-%m-%d", t, 30));
  EXPECT_EQ("", Strftime("", "%Y-%m-%d", t, 32));
  EXPECT_EQ("2003-01-15", Strftime("", "%Y-%m-%d", t, 33));
  // Output that does not fit at all: empty, never the undefined array.
  char small[4] = {'a', 'b', 'c', 0};
  EXPECT_EQ(0u, locale_strftime("", small, sizeof small, "%Y-%m-%d", &t));
  EXPECT_EQ('\0', small[0]);
  char out[64] = "keep";
  EXPECT_EQ(0u, locale_strftime("", out, 0, "%Y", &t));
  EXPECT_STREQ("keep", out);
  EXPECT_EQ(0u, locale_strftime("", out, sizeof out, "%Y", nullptr));
  EXPECT_EQ(0u, locale_strftime("", out, sizeof out, nullptr, &t));
  EXPECT_EQ(0u, locale_strftime("", nullptr, sizeof out, "%Y", &t));
  EXPECT_EQ("", Strftime("", "", t));
}

TEST_F(LocaleTest, EveryAllocationFailureGivesZeroOrTheText) {
  const struct tm t = Day(2003, 1, 15);
  // The locale file's record and the recorded tag stay for the process.
  (void)Map("qq");
  qx::test::SweepAllocationFailures([&](qx::test::Sweep& s) {
    char out[64];
    memset(out, 'X', sizeof out);
    const unsigned int n = locale_strftime("qq", out, sizeof out, "%Y-%m-%d", &t);
    if (n == 0) {
      EXPECT_TRUE(s.failed());
    } else {
      EXPECT_STREQ("2003-01-15", out);
    }
    // Long texts take their wide copies from the heap.
    const std::vector<unsigned short> a(300, 'a'), b = [] {
      std::vector<unsigned short> v(300, 'a');
      v[298] = 'b';
      v[299] = 0;
      return v;
    }();
    std::vector<unsigned short> a0 = a;
    a0.back() = 0;
    EXPECT_LT(locale_wcscoll(nullptr, a0.data(), b.data()), 0);
  });
}

TEST_F(LocaleTest, FormatTamoDateValidatesAndRollsOver) {
  struct Row {
    const char* date;
    const char* expect;
  } rows[] = {
      {"20030229", "2003-03-01"}, {"20040229", "2004-02-29"}, {"20030231", "2003-03-03"},
      {"19800101", "1980-01-01"}, {"20501231", "2050-12-31"}, {"2003011599", "2003-01-15"},
      {"19790101", "19790101"},   {"20510101", "20510101"},   {"20031301", "20031301"},
      {"20030100", "20030100"},   {"2003", "2003"},           {"2003ab01", "2003ab01"},
      {"", ""},
  };
  for (const Row& r : rows) {
    char out[64];
    memset(out, 'X', sizeof out);
    FormatTamoDate("", out, sizeof out, r.date, "%Y-%m-%d");
    EXPECT_STREQ(r.expect, out) << r.date;
  }
  char out[8] = "keep";
  FormatTamoDate("", out, sizeof out, nullptr, "%Y");
  FormatTamoDate("", out, sizeof out, "20030101", nullptr);
  FormatTamoDate("", nullptr, sizeof out, "20030101", "%Y");
  EXPECT_STREQ("keep", out);
  FormatTamoDate("", out, sizeof out, "19790101xyz", "%Y");  // copied, cut to fit
  EXPECT_STREQ("1979010", out);
}

// Zones whose midnight is not standard time: Dublin's winter is its
// negative summer time, Sao Paulo had summer time across New Year.
TEST_F(LocaleTest, FormatTamoDateGivesTheSameDayInEveryZone) {
  const char* old = getenv("TZ");
  const std::string saved = old != nullptr ? old : "";
  for (const char* zone : {"Europe/Dublin", "America/Sao_Paulo", "America/New_York",
                           "Asia/Tehran", "America/Havana"}) {
    setenv("TZ", zone, 1);
    tzset();
    for (const char* date : {"20030115", "20030301", "20030701", "20031026", "20031231"}) {
      char out[64];
      FormatTamoDate("", out, sizeof out, date, "%Y%m%d");
      EXPECT_STREQ(date, out) << zone;
    }
  }
  if (old != nullptr) setenv("TZ", saved.c_str(), 1); else unsetenv("TZ");
  tzset();
}

TEST_F(RealLocaleTest, DatesInEachLanguage) {
  const struct tm t = Day(2003, 2, 12);
  EXPECT_EQ("Wednesday 12 February 2003", Strftime("en-us", "%A %d %B %Y", t));
  EXPECT_EQ("Mittwoch 12 Februar 2003", Strftime("de", "%A %d %B %Y", t));
  EXPECT_EQ("2003年02月12日 水曜日", Strftime("ja", "%Y年%m月%d日 %A", t));
  // An 8-bit locale: the format and the text pass through Latin-1.
  ASSERT_TRUE(qx::test::WriteFile(LocaleFile(), "[windows]\r\nfr=fr_FR.ISO-8859-1\r\n"));
  EXPECT_EQ("février «2003»", Strftime("fr", "%B «%Y»", t));
  EXPECT_EQ("décembre", Strftime("fr", "%B", Day(2003, 12, 1)));
  // Not installed: the system default (C here) stands in.
  EXPECT_EQ("Wednesday", Strftime("ko", "%A", t));
  char out[84];  // 27 characters need 84 bytes
  FormatTamoDate("de", out, sizeof out, "20031224", "%A, %d. %B %Y");
  EXPECT_STREQ("Mittwoch, 24. Dezember 2003", out);
  FormatTamoDate("de", out, sizeof out - 1, "20031224", "%A, %d. %B %Y");
  EXPECT_STREQ("", out);
}

TEST_F(RealLocaleTest, CollationFollowsTheLanguage) {
  // German sorts a-umlaut with a; Swedish after z.
  EXPECT_LT(locale_strcoll("de", "\xC3\xA4", "z"), 0);
  EXPECT_GT(locale_strcoll("sv", "\xC3\xA4", "z"), 0);
  EXPECT_LT(locale_strcoll("en", "apple", "Banana"), 0);  // not byte order
  EXPECT_GT(strcmp("apple", "Banana"), 0);
  EXPECT_EQ(0, locale_strcoll("de", nullptr, nullptr));
  EXPECT_LT(locale_strcoll("de", nullptr, ""), 0);
  EXPECT_GT(locale_strcoll("de", "", nullptr), 0);

  const unsigned short de[] = {'d', 'e', 0}, sv[] = {'S', 'V', 0};
  const unsigned short ae[] = {0xE4, 0}, z[] = {'z', 0};
  EXPECT_LT(locale_wcscoll(de, ae, z), 0);
  EXPECT_GT(locale_wcscoll(sv, ae, z), 0);
  // A pair is one character beyond U+FFFF; a lone surrogate is U+FFFD, and
  // neither is cut or read past.
  const unsigned short pair[] = {0xD83D, 0xDE00, 0}, lone[] = {0xD83D, 0}, fffd[] = {0xFFFD, 0};
  EXPECT_EQ(0, locale_wcscoll(de, lone, fffd));
  EXPECT_NE(0, locale_wcscoll(de, pair, fffd));
  EXPECT_EQ(0, locale_wcscoll(nullptr, nullptr, nullptr));
  EXPECT_LT(locale_wcscoll(de, nullptr, z), 0);

  // The string class's collation reaches these functions.
  CCString a("\xC3\xA4");
  EXPECT_GT(a.LocCompare("sv", "z"), 0);
  EXPECT_LT(a.LocCompare("de", "z"), 0);
}

TEST_F(RealLocaleTest, CharacterClasses) {
  ASSERT_TRUE(qx::test::WriteFile(LocaleFile(), "[windows]\r\nfr=fr_FR.ISO-8859-1\r\n"));
  struct Row {
    const char* tag;
    int ch;
    int alpha, upper, alnum;
  } rows[] = {
      {"fr", 'a', 1, 0, 1},
      {"fr", '7', 0, 0, 1},
      {"fr", static_cast<signed char>(0xE9), 1, 0, 1},  // é as a signed char
      {"fr", 0xE9, 1, 0, 1},
      {"fr", 0xC9, 1, 1, 1},                            // É
      {"en", 0xE9, 0, 0, 0},                            // a UTF-8 lead byte
      {"en", 'Q', 1, 1, 1},
      {"fr", -1, 0, 0, 0},                              // EOF
      {"fr", 256, 0, 0, 0},
      {"fr", -129, 0, 0, 0},
      {"fr", 0x10041, 0, 0, 0},                         // never 'A' by truncation
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.tag << " " << r.ch);
    EXPECT_EQ(r.alpha, locale_isalpha(r.tag, r.ch) != 0);
    EXPECT_EQ(r.upper, locale_isupper(r.tag, r.ch) != 0);
    EXPECT_EQ(r.alnum, locale_isalnum(r.tag, r.ch) != 0);
  }
}

TEST_F(RealLocaleTest, ProcessAndThreadLocaleStayAsTheyWere) {
  const std::string before = ProcessLocale();
  const locale_t thread_before = uselocale(static_cast<locale_t>(nullptr));
  const struct tm t = Day(2003, 2, 12);
  char out[64];
  (void)locale_strftime("de", out, sizeof out, "%A", &t);
  (void)locale_strftime("de", out, 3, "%A", &t);  // failing
  (void)locale_strcoll("sv", "a", "b");
  (void)locale_isalpha("ja", 'a');
  FormatTamoDate("ko", out, sizeof out, "20030101", "%A");  // not installed
  EXPECT_EQ(before, ProcessLocale());
  EXPECT_EQ(thread_before, uselocale(static_cast<locale_t>(nullptr)));
}

TEST_F(RealLocaleTest, ThreadsFormatInTheirOwnLanguagesAtOnce) {
  const std::string before = ProcessLocale();
  const struct tm t = Day(2003, 2, 12);
  struct Job {
    const char* tag;
    const char* expect;
  } jobs[] = {{"en", "Wednesday February"},
              {"de", "Mittwoch Februar"},
              {"ja", "水曜日 2月"},
              {"", "Wednesday February"}};
  std::atomic<int> wrong{0};
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    const Job job = jobs[i % 4];
    threads.emplace_back([&, job] {
      while (!go.load()) {
      }
      for (int k = 0; k < 300; ++k) {
        char out[128];
        (void)locale_strftime(job.tag, out, sizeof out, "%A %B", &t);
        if (strcmp(out, job.expect) != 0) ++wrong;
        const int c = locale_strcoll(job.tag[0] == 'd' ? "de" : "sv", "\xC3\xA4", "z");
        if ((job.tag[0] == 'd') != (c < 0)) ++wrong;
        // What this thread's own libc calls see is untouched.
        if (strcmp(nl_langinfo(DAY_4), "Wednesday") != 0) ++wrong;
      }
    });
  }
  go = true;
  for (int k = 0; k < 300; ++k) {
    if (ProcessLocale() != before) ++wrong;
  }
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(0, wrong.load());
  EXPECT_EQ(before, ProcessLocale());
}

// Each thread remembers its tags' locales; what it remembers must give way
// to the locale file as soon as the settings cache changes, and to a change
// behind the cache's back within the freshness window.
TEST_F(RealLocaleTest, RememberedTagsFollowTheLocaleFile) {
  const std::string file = LocaleFile();
  ASSERT_TRUE(qx::test::WriteFile(file, "[windows]\r\nfr=de_DE.UTF-8\r\n"));
  const struct tm t = Day(2003, 2, 12);
  EXPECT_EQ("Mittwoch", Strftime("fr", "%A", t));
  EXPECT_LT(locale_strcoll("fr", "\xC3\xA4", "z"), 0);
  std::atomic<int> step{0};
  std::atomic<int> other{0};
  std::thread peer([&] {
    other = locale_strcoll("fr", "\xC3\xA4", "z") < 0 ? 1 : 2;  // remembered here too
    step = 1;
    while (step.load() != 2) {
    }
    other = locale_strcoll("fr", "\xC3\xA4", "z") < 0 ? 1 : 2;
  });
  while (step.load() != 1) {
  }
  EXPECT_EQ(1, other.load());
  // Through the settings cache: the next call of every thread.
  ASSERT_EQ(1, xWritePrivateProfileString("windows", "fr", "sv_SE.UTF-8", file.c_str()));
  EXPECT_GT(locale_strcoll("fr", "\xC3\xA4", "z"), 0);
  step = 2;
  peer.join();
  EXPECT_EQ(2, other.load());
  // Behind the cache's back, as another program writes: once the window
  // has passed, whoever asks.
  EXPECT_EQ("onsdag", Strftime("fr", "%A", t));
  ASSERT_TRUE(qx::test::WriteFile(file, "[windows]\r\nfr=en_US.UTF-8\r\n"));
  usleep(static_cast<useconds_t>(qx::locale::kFreshMs + 50) * 1000);
  EXPECT_EQ("Wednesday", Strftime("fr", "%A", t));
  // The file gone: the table's name (not installed here: the default).
  ASSERT_EQ(0, unlink(file.c_str()));
  usleep(static_cast<useconds_t>(qx::locale::kFreshMs + 50) * 1000);
  EXPECT_EQ(0, locale_strcoll("fr", "a", "a"));
  EXPECT_GT(locale_strcoll("fr", "\xC3\xA4", "z"), 0);  // byte order, not Swedish
  EXPECT_LT(locale_strcoll("de", "\xC3\xA4", "z"), 0);
}

// When the environment names a locale that is not installed, not even the
// system default opens: the process locale stands in, through the plain
// functions (the *_l ones take no LC_GLOBAL_LOCALE).
TEST_F(LocaleTest, WithoutAnyLocaleTheProcessLocaleServes) {
  const char* old = getenv("LC_ALL");
  const std::string saved = old != nullptr ? old : "";
  setenv("LC_ALL", "qq_QQ.UTF-8", 1);
  LocaleCleanup();
  ASSERT_EQ(1, LocaleStartup());
  EXPECT_LT(locale_strcoll("", "a", "b"), 0);
  EXPECT_GT(locale_strcoll("ko", "b", "a"), 0);
  const unsigned short a[] = {'a', 0}, b[] = {'b', 0};
  EXPECT_LT(locale_wcscoll(nullptr, a, b), 0);
  EXPECT_EQ(1, locale_isalpha("", 'a'));
  EXPECT_EQ(0, locale_isupper("", 'a'));
  EXPECT_EQ("2003", Strftime("", "%Y", Day(2003, 1, 15)));
  if (old != nullptr) setenv("LC_ALL", saved.c_str(), 1); else unsetenv("LC_ALL");
  LocaleCleanup();
  ASSERT_EQ(1, LocaleStartup());
}

TEST_F(LocaleTest, GetLocaleGivesTheSystemDefault) {
  CCString name("untouched");
  EXPECT_EQ(1, locale_getlocale(name));
  EXPECT_EQ(ProcessLocale(), std::string(name));  // "C" under the tests' LC_ALL=C
  LocaleCleanup();
  CCString other("untouched");
  EXPECT_EQ(0, locale_getlocale(other));
  EXPECT_STREQ("untouched", other);
}

}  // namespace
