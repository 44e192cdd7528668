// tests/codecs/wildcard_test.cpp — the wildcard matcher.
#include <ctype.h>
#include <gtest/gtest.h>
#include <locale.h>
#include <qxcommon/codecs.h>
#include <stdlib.h>
#include <string.h>

#include <thread>

#include <random>
#include <string>
#include <vector>

#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/lsan_interface.h>
#endif

#include "codecs/wildcard_seam.h"
#include "support/process.h"
#include "support/tempdir.h"

namespace {

// --- The matching rule, transcribed directly ---------------------------------
//
// Slow on purpose: the rule tries every split of the string between the
// stars, rightmost first, recursing for each. It is the oracle the matcher
// must agree with.

bool RuleCharMatches(char p, char s) { return p == s || (p == '?' && s != '\0'); }

int RuleMatch(const char* p, const char* s) {
  const char* first_star = strchr(p, '*');
  if (*p != '\0' && first_star == nullptr) {
    // No star: the characters and the terminating NUL against as many of s.
    for (size_t i = 0;; ++i) {
      if (!RuleCharMatches(p[i], s[i])) return 0;
      if (p[i] == '\0') return 1;
    }
  }
  const size_t k = *p == '\0' ? 0 : static_cast<size_t>(first_star - p);
  const size_t slen = strlen(s);
  if (k > slen) return 0;
  for (size_t i = 0; i < k; ++i) {
    if (!RuleCharMatches(p[i], s[i])) return 0;
  }
  const char* rest = p + k;
  while (*rest == '*') ++rest;
  if (*rest == '\0') return 1;
  long m = 0;
  for (const char* q = rest; *q != '\0'; ++q) m += *q != '*';
  for (long pos = static_cast<long>(slen) - m; pos >= static_cast<long>(k); --pos) {
    if (RuleMatch(rest, s + pos)) return 1;
  }
  return 0;
}

int RuleWcmatch(const std::string& pattern, std::string s, int caseSensitive) {
  std::string work;
  char quote = '\0';
  for (char c : pattern) {
    if (quote == '\0' && (c == '\'' || c == '"')) {
      quote = c;
    } else if (quote != '\0' && c == quote) {
      quote = '\0';
    } else {
      work += c;
    }
  }
  if (quote != '\0' || work.size() > 80) return 0;
  if (caseSensitive == 0) {
    for (char& c : work) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    for (char& c : s) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  }
  return RuleMatch(work.c_str(), s.c_str());
}

std::vector<std::string> AllStrings(const std::string& alphabet, size_t max_len) {
  std::vector<std::string> out{""};
  for (size_t begin = 0; begin < out.size(); ++begin) {
    if (out[begin].size() == max_len) continue;
    for (char c : alphabet) out.push_back(out[begin] + c);
  }
  return out;
}

// --- Tests -------------------------------------------------------------------

TEST(Wcmatchstrings, Cases) {
  struct Row { const char* pattern; const char* s; int caseSensitive; int match; };
  const Row rows[] = {
      {"*.TXT", "readme.txt", 0, 1}, {"*.TXT", "readme.txt", 1, 0}, {"*.txt", "README.TXT", 0, 1},
      {"a?c", "abc", 1, 1}, {"a?c", "ac", 1, 0}, {"?", "", 1, 0}, {"*?", "", 1, 0},
      {"a*", "", 1, 0}, {"*", "", 1, 1}, {"**", "", 1, 1}, {"", "", 1, 1}, {"", "anything", 1, 1},
      {"abc", "abcd", 1, 0}, {"abc", "ab", 1, 0}, {"a*b", "ab", 1, 1}, {"a*b", "abc", 1, 0},
      {"a*b*c", "abxxbc", 1, 1}, {"*a", "bba", 1, 1}, {"*ab*ab", "abab", 1, 1}, {"*ab*ab", "aba", 1, 0},
      // quotes are removed; '*' and '?' inside keep their meaning
      {"'*'.c", "x.c", 1, 1}, {"'a b'*", "a bc", 1, 1}, {"a'b'c", "abc", 1, 1},
      {"\"it's\"", "it's", 1, 1}, {"'say \"hi\"'", "say \"hi\"", 1, 1}, {"''", "x", 1, 1},
      {"'abc", "abc", 1, 0}, {"ab\"c", "abc", 1, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.pattern << " / " << r.s << " case " << r.caseSensitive);
    EXPECT_EQ(r.match, wcmatchstrings(r.pattern, r.s, r.caseSensitive));
  }
  EXPECT_EQ(0, wcmatchstrings(nullptr, "a", 1));
  EXPECT_EQ(0, wcmatchstrings("*", nullptr, 1));
}

TEST(Wcmatchstrings, PatternsBeyondEightyCharactersMatchNothing) {
  const std::string a80(80, 'a');
  const std::string a81(81, 'a');
  EXPECT_EQ(1, wcmatchstrings(a80.c_str(), a80.c_str(), 1));
  EXPECT_EQ(0, wcmatchstrings(a81.c_str(), a81.c_str(), 1));
  EXPECT_EQ(0, wcmatchstrings(std::string(81, '*').c_str(), "x", 1));
  EXPECT_EQ(1, wcmatchstrings(std::string(80, '*').c_str(), "x", 1));
  // The limit counts the pattern once its quotes are gone.
  EXPECT_EQ(1, wcmatchstrings(("'" + a80 + "'").c_str(), a80.c_str(), 1));
  EXPECT_EQ(0, wcmatchstrings(("'" + a81 + "'").c_str(), a81.c_str(), 1));
}

// The matcher has two ways through a pattern with stars (a walk that goes
// back to the last star, and matching by segments once that walk grows
// costly); each small case runs through both.
class SegmentsOnly {
 public:
  explicit SegmentsOnly(bool on) { qx::codecs::testing::MatchWildcardsBySegments(on); }
  ~SegmentsOnly() { qx::codecs::testing::MatchWildcardsBySegments(false); }
};

TEST(Wcmatchstrings, AgreesWithTheRuleOnEverySmallCase) {
  const auto patterns = AllStrings("aB?*'\"", 5);
  const auto strings = AllStrings("abB", 5);
  for (const auto& p : patterns) {
    for (const auto& s : strings) {
      for (int cs : {0, 1}) {
        const int expect = RuleWcmatch(p, s, cs);
        for (bool segments : {false, true}) {
          const SegmentsOnly way(segments);
          if (expect != wcmatchstrings(p.c_str(), s.c_str(), cs)) {
            FAIL() << "pattern " << p << " string " << s << " case " << cs << " segments " << segments
                   << ": rule says " << expect;
          }
        }
      }
    }
  }
}

TEST(Wcmatchstrings, AgreesWithTheRuleOnLongerRandomCases) {
  std::mt19937 rng(20240601);
  const std::string pattern_chars = "aB?**";
  const std::string string_chars = "abB*?";  // the wildcards are plain characters in a string
  for (int i = 0; i < 20000; ++i) {
    std::string p;
    std::string s;
    const size_t plen = rng() % 12;
    const size_t slen = rng() % 16;
    for (size_t j = 0; j < plen; ++j) p += pattern_chars[rng() % pattern_chars.size()];
    for (size_t j = 0; j < slen; ++j) s += string_chars[rng() % string_chars.size()];
    const int cs = i % 2;
    const SegmentsOnly way(i % 4 >= 2);
    ASSERT_EQ(RuleWcmatch(p, s, cs), wcmatchstrings(p.c_str(), s.c_str(), cs))
        << p << " / " << s << " case " << cs << " segments " << (i % 4 >= 2);
  }
}

// Parts that nearly match at every place of a long string make the walk go
// back again and again, and the matcher changes to segments part way; the
// answers are the rule's. Parts of more than 64 characters take the longer
// comparison after the search.
TEST(Wcmatchstrings, NearMissesOnLongStringsAgreeWithTheRule) {
  const std::string as(3000, 'a');
  const std::string a30(30, 'a');
  const std::string a70(70, 'a');
  struct Row { std::string pattern; std::string s; int caseSensitive; };
  const Row rows[] = {
      {"*" + a30 + "b", as, 1},
      {"*" + a30 + "b", as + "b", 1},
      {"*" + a30 + "B", as + "b", 0},
      {"*" + a30 + "b*", as + "b" + as, 1},
      {"*" + a30 + "b*c", as + "b" + as, 1},
      {"a*" + a30 + "?b*" + a30 + "c", as + "xb" + as + "c", 1},
      {"*a?a?a?a?a?a?a?a?a?b*", as + "ab" + as, 1},
      {"*" + a70 + "b", as + "b", 1},
      {"*" + a70 + "?????b", as + "b", 1},
      {"*" + a70 + "b", as, 1},
      {"*" + a30 + "b*" + a30 + "b", as + "b" + as, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.pattern << " against " << r.s.size() << " characters");
    EXPECT_EQ(RuleWcmatch(r.pattern, r.s, r.caseSensitive), wcmatchstrings(r.pattern.c_str(), r.s.c_str(), r.caseSensitive));
  }
}

// The rule taken literally needs time exponential in the number of stars on
// these; the matcher walks them in a moment. No timing is asserted: a
// regression shows as a test that never finishes.
TEST(Wcmatchstrings, ManyStarsOnLongStrings) {
  const std::string as(10000, 'a');
  EXPECT_EQ(0, wcmatchstrings("*a*a*a*a*a*a*b", as.c_str(), 1));
  EXPECT_EQ(1, wcmatchstrings("*a*a*a*a*a*a*b", (as + "b").c_str(), 1));
  std::string many;
  for (int i = 0; i < 39; ++i) many += "*a";
  many += "*b";
  EXPECT_EQ(80u, many.size());
  EXPECT_EQ(0, wcmatchstrings(many.c_str(), as.c_str(), 0));
  EXPECT_EQ(1, wcmatchstrings(many.c_str(), (as + "B").c_str(), 0));
}

// Folding follows the calling thread's locale, as toupper does: under
// Latin-1 'e' with acute accent (0xE9) upper-cases to 0xC9, under C it
// stays. Another thread in the C locale at the same time is not affected.
TEST(Wcmatchstrings, FoldsCaseByTheThreadsLocale) {
  qx::test::TempDir dir;
  const auto made = qx::test::RunProcess({"/usr/bin/localedef", "-i", "fr_FR", "-f", "ISO-8859-1",
                                          dir.File("fr_FR.ISO-8859-1")});
  if (made.exit_code != 0) GTEST_SKIP() << "localedef failed: " << made.err;
  setenv("LOCPATH", dir.path().c_str(), 1);
  // glibc's newlocale keeps the search path it builds from LOCPATH; that
  // block is the C library's, not ours, so the leak checker is told to look
  // away.
#ifdef __SANITIZE_ADDRESS__
  __lsan_disable();
#endif
  locale_t latin1 = newlocale(LC_ALL_MASK, "fr_FR.ISO-8859-1", static_cast<locale_t>(nullptr));
#ifdef __SANITIZE_ADDRESS__
  __lsan_enable();
#endif
  unsetenv("LOCPATH");
  ASSERT_NE(static_cast<locale_t>(nullptr), latin1);

  EXPECT_EQ(0, wcmatchstrings("*\xE9t\xE9", "\xC9T\xC9", 0));
  const locale_t before = uselocale(latin1);
  EXPECT_EQ(1, wcmatchstrings("*\xE9t\xE9", "\xC9T\xC9", 0));
  EXPECT_EQ(1, wcmatchstrings("\xC9*", "\xE9t\xE9", 0));
  EXPECT_EQ(0, wcmatchstrings("\xC9*", "\xE9t\xE9", 1));
  int other = -1;
  std::thread([&] { other = wcmatchstrings("*\xE9t\xE9", "\xC9T\xC9", 0); }).join();
  EXPECT_EQ(0, other);
  uselocale(before);
  freelocale(latin1);
}

}  // namespace
