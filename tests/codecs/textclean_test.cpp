// tests/codecs/textclean_test.cpp — blanks, line ends, escapes, in-place
// replacement.
#include <gtest/gtest.h>
#include <qxcommon/codecs.h>

#include <string>

namespace {

using namespace std::string_literals;

// Runs an in-place function on a copy of `in` with room behind it, and
// returns the text it holds afterwards.
template <typename F>
std::string InPlace(const std::string& in, F f) {
  std::string buf = in + '\0' + "TAIL";
  f(buf.data());
  return std::string(buf.c_str());
}

TEST(Nonwhite, SkipsSpacesAndTabsOnly) {
  struct Row { const char* in; size_t skipped; };
  const Row rows[] = {{" \t x", 3}, {"x ", 0}, {"   ", 3}, {"", 0}, {"\r x", 0}, {"\v x", 0}, {"\n", 0}};
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::PrintToString(r.in));
    std::string s = r.in;
    EXPECT_EQ(s.data() + r.skipped, Nonwhite(s.data()));
    EXPECT_EQ(r.in + r.skipped, NonwhiteConst(r.in));
  }
  EXPECT_EQ(nullptr, Nonwhite(nullptr));
  EXPECT_EQ(nullptr, NonwhiteConst(nullptr));
}

TEST(Stripcr, CutsAtLineEndAndDropsBlanksBeforeTheCut) {
  struct Row { std::string in; std::string stripped; std::string cut_only; };
  const Row rows[] = {
      {"a b \t\r\nc", "a b", "a b \t"},
      {"name  \t\r\n", "name", "name  \t"},
      {"a b  ", "a b", "a b  "},        // the terminating NUL is a cut too
      {"a  b\n", "a  b", "a  b"},       // blanks inside are kept
      {" \t \r", "", " \t "},
      {"a\tb\n  c", "a\tb", "a\tb"},
      {"\r\nabc", "", ""},
      {"x\ry\n", "x", "x"},
      {"\t x", "\t x", "\t x"},
      {"", "", ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::PrintToString(r.in));
    EXPECT_EQ(r.stripped, InPlace(r.in, [](char* s) { EXPECT_EQ(s, Stripcr(s)); }));
    EXPECT_EQ(r.cut_only, InPlace(r.in, [](char* s) { EXPECT_EQ(s, StripcrOnly(s)); }));
  }
  EXPECT_EQ(nullptr, Stripcr(nullptr));
  EXPECT_EQ(nullptr, StripcrOnly(nullptr));
}

TEST(ConvertNewLine, Escapes) {
  struct Row { std::string in; std::string out; };
  const Row rows[] = {
      {"a\\nb", "a\r\nb"},
      {"x\\\\ty", "x\\ty"},             // two backslashes are one, then 't' is plain
      {"\\t\\t", "\t\t"},
      {"\\n\\n", "\r\n\r\n"},           // the CR LF written does not stop the scan
      {"\\\\\\n", "\\\r\n"},
      {"a\\", "a\\"},                   // a backslash at the end stays
      {"\\q\\", "\\q\\"},
      {"a\\tb\rc\\td", "a\tb\rc\\td"},  // a CR in the text stops it; the rest moves along
      {"a\\tb\nc\\td", "a\tb\nc\\td"},
      {"\\\r\\t", "\\\r\\t"},
      {"", ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::PrintToString(r.in));
    EXPECT_EQ(r.out, InPlace(r.in, [](char* s) { ConvertNewLine(s); }));
  }
}

TEST(CRLF2Special, ReplacesLineEndsAndBack) {
  std::string s = "a\r\nb\nc\r";
  EXPECT_EQ(s.data(), CRLF2Special(s.data()));
  EXPECT_EQ("a\xC0\xC1" "b\xC1" "c\xC0", s);
  EXPECT_EQ(s.data(), Special2CRLF(s.data()));
  EXPECT_EQ("a\r\nb\nc\r", s);
  EXPECT_EQ(nullptr, CRLF2Special(nullptr));
  EXPECT_EQ(nullptr, Special2CRLF(nullptr));
}

TEST(ReplaceCharInPlace, EveryOccurrence) {
  EXPECT_EQ("a/b/c", InPlace("a.b.c", [](char* s) { ReplaceCharInPlace(s, '.', '/'); }));
  EXPECT_EQ("xax", InPlace("\xE9" "a\xE9", [](char* s) { ReplaceCharInPlace(s, '\xE9', 'x'); }));
  // Looking for the terminator would run the string into what follows it.
  std::string buf = "ab\0cd"s;
  ReplaceCharInPlace(buf.data(), '\0', 'x');
  EXPECT_EQ("ab\0cd"s, buf);
}

TEST(RemoveSpecialChars, BlanksOutUnprintableBytesAndAngleBrackets) {
  EXPECT_EQ("     a ~ !",
            InPlace("\t<>\x7F\xE9" "a\x1F~\x80!", [](char* s) { RemoveSpecialChars(s); }));
  EXPECT_EQ(" ~", InPlace(" ~", [](char* s) { RemoveSpecialChars(s); }));
}

TEST(ClearIfUnprintable, EmptiesOnUnprintableOrShortText) {
  struct Row { std::string in; size_t n; bool kept; };
  const Row rows[] = {
      {"abc", 3, true}, {"abc", 5, false}, {"abc", 0, true}, {"a b", 3, true},
      {"ab\x01", 3, false}, {"a\x01" "c", 1, true}, {"ab\xE9", 3, false}, {"a\tb", 3, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << testing::PrintToString(r.in) << " n=" << r.n);
    std::string buf = r.in;
    ClearIfUnprintable(buf.data(), r.n);
    EXPECT_EQ(r.kept ? r.in : std::string(), std::string(buf.c_str()));
  }
}

TEST(InPlaceFunctions, NullStringsAreIgnored) {
  ConvertNewLine(nullptr);
  ReplaceCharInPlace(nullptr, 'a', 'b');
  RemoveSpecialChars(nullptr);
  ClearIfUnprintable(nullptr, 3);
}

}  // namespace
