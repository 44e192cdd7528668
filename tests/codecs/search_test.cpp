// tests/codecs/search_test.cpp — case-insensitive and last-occurrence
// searches.
#include <ctype.h>
#include <gtest/gtest.h>
#include <qxcommon/codecs.h>
#include <string.h>

#include <string>
#include <vector>

namespace {

// Checks the case-insensitive search and the last-occurrence search, first with small tables and
// then against strstr on every pair of short strings over a tiny alphabet. Results are compared as
// offsets through Offset, with kNone standing for a null result, so that matches in different
// copies of a text can be compared.
constexpr long kNone = -1;

long Offset(const char* s, const char* found) { return found == nullptr ? kNone : found - s; }

// Every string over `alphabet` up to `max_len` characters.
std::vector<std::string> AllStrings(const std::string& alphabet, size_t max_len) {
  std::vector<std::string> out{""};
  // The list grows while it is walked, shortest strings first, so indexes are used because
  // push_back may move the elements. Three letters and a limit of 5 give 1 + 3 + 9 + 27 + 81 + 243
  // = 364 strings.
  for (size_t begin = 0; begin < out.size(); ++begin) {
    if (out[begin].size() == max_len) continue;
    for (char c : alphabet) out.push_back(out[begin] + c);
  }
  return out;
}

std::string Upper(std::string s) {
  // toupper is undefined for negative values other than EOF, hence the cast through unsigned char.
  for (char& c : s) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return s;
}

TEST(StrIStr, FirstOccurrenceIgnoringCase) {
  struct Row { const char* s; const char* sub; long at; };
  const Row rows[] = {
      {"Hello World", "WORLD", 6}, {"aab", "AB", 1}, {"xAbAbc", "abc", 3}, {"abc", "abcd", kNone},
      {"abc", "", kNone}, {"", "a", kNone}, {"ABC", "abc", 0}, {"a", "b", kNone},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.s << " / " << r.sub);
    EXPECT_EQ(r.at, Offset(r.s, StrIStr(r.s, r.sub)));
  }
  EXPECT_EQ(nullptr, StrIStr(nullptr, "a"));
  EXPECT_EQ(nullptr, StrIStr("a", nullptr));
}

TEST(StrIStr, AgreesWithSearchingUpperCasedCopies) {
  const auto texts = AllStrings("aAb", 5);
  const auto subs = AllStrings("aBb", 3);
  for (const auto& s : texts) {
    for (const auto& sub : subs) {
      // strstr finds an empty string at offset 0, while StrIStr returns null for it, so such pairs
      // cannot be compared.
      if (s.empty() || sub.empty()) continue;
      const std::string us = Upper(s);
      const char* found = strstr(us.c_str(), Upper(sub).c_str());
      ASSERT_EQ(Offset(us.c_str(), found), Offset(s.c_str(), StrIStr(s.c_str(), sub.c_str())))
          << s << " / " << sub;
    }
  }
}

TEST(StrRStr, LastOccurrenceOverlapsIncluded) {
  struct Row { const char* s; const char* sub; long at; };
  const Row rows[] = {
      {"abcabc", "abc", 3}, {"aaaa", "aa", 2}, {"abc", "abc", 0}, {"abc", "d", kNone},
      {"ab", "abc", kNone}, {"abc", "", kNone}, {"", "a", kNone}, {"abcABC", "abc", 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.s << " / " << r.sub);
    EXPECT_EQ(r.at, Offset(r.s, StrRStr(r.s, r.sub)));
  }
  EXPECT_EQ(nullptr, StrRStr(nullptr, "a"));
  EXPECT_EQ(nullptr, StrRStr("a", nullptr));
}

TEST(StrRStr, AgreesWithRepeatedForwardSearch) {
  const auto texts = AllStrings("ab", 6);
  const auto subs = AllStrings("ab", 3);
  for (const auto& s : texts) {
    for (const auto& sub : subs) {
      if (s.empty() || sub.empty()) continue;
      const char* last = nullptr;
      // Stepping by one character, not by the length of the match, keeps overlapping matches: "aa"
      // in "aaaa" is found at 0, 1 and 2.
      for (const char* p = strstr(s.c_str(), sub.c_str()); p != nullptr; p = strstr(p + 1, sub.c_str())) last = p;
      ASSERT_EQ(Offset(s.c_str(), last), Offset(s.c_str(), StrRStr(s.c_str(), sub.c_str())))
          << s << " / " << sub;
    }
  }
}

}  // namespace
