// tests/strings/formatter_test.cpp
#include <gtest/gtest.h>
#include <qxcommon/strings.h>

#include <fenv.h>
#include <float.h>
#include <limits.h>
#include <math.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "frame/memory.h"
#include "strings/format_engine.h"
#include "support/sweep.h"
#include "test_locales.h"

namespace {

using qx::formatting::RunEngine;
using qx::formatting::Sink;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"

// These wrappers carry no format attribute, so the tests can hand the engine
// specifications (%Ld with a long long, %I64d, %Lf with a double) that the
// compile-time check does not accept.
struct Result {
  int n;
  std::string text;
};

Result Engine(unsigned limit, const char* format, ...) {
  va_list args;
  va_start(args, format);
  Sink sink;
  const int n = RunEngine(sink, limit, format, args);
  va_end(args);
  return {n, std::string(sink.data(), sink.size())};
}

int Buffer(char* buffer, unsigned size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = qx::formatting::FormatIntoBuffer(buffer, size, format, args);
  va_end(args);
  return n;
}

int Unchecked(CCString& s, int count, const char* format, ...) {
  // FormatNVARGS itself is variadic: forward through a format built at run
  // time so the compile-time check does not reject the deliberate mistakes.
  va_list args;
  va_start(args, format);
  int r;
  if (format == nullptr) {
    r = s.FormatNVARGS(count, nullptr);
  } else if (count == 0) {
    r = s.FormatNVARGS(count, format);
  } else {
    r = s.FormatNVARGS(count, format, va_arg(args, int));
  }
  va_end(args);
  return r;
}

// glibc's snprintf for one specification: the oracle.
Result Oracle(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  const int n = vsnprintf(nullptr, 0, format, args);
  std::string text(n > 0 ? static_cast<size_t>(n) + 1 : 1, '\0');
  vsnprintf(text.data(), text.size(), format, again);
  va_end(again);
  va_end(args);
  text.resize(strlen(text.c_str()));  // as the engine, stop at a NUL
  return {n, text};
}

#pragma GCC diagnostic pop

std::string Directive(const std::string& flags, const std::string& width, const std::string& precision,
                 const std::string& mod, char conv) {
  return "%" + flags + width + precision + mod + conv;
}

const std::vector<std::string>& FlagSets() {
  static const std::vector<std::string> sets = [] {
    std::vector<std::string> v;
    const char all[] = "-+ #0";
    for (unsigned mask = 0; mask < 32; ++mask) {
      std::string f;
      for (unsigned b = 0; b < 5; ++b)
        if (mask & (1u << b)) f += all[b];
      v.push_back(f);
    }
    v.push_back("0-");  // order and repetition do not matter
    v.push_back("++");
    return v;
  }();
  return sets;
}
const char* const kWidths[] = {"", "1", "6", "23"};
const char* const kPrecisions[] = {"", ".", ".0", ".1", ".4", ".25"};

#define EXPECT_SAME(ours, oracle, directive)                            \
  do {                                                             \
    const Result o_ = (ours);                                      \
    const Result e_ = (oracle);                                    \
    EXPECT_EQ(e_.n, o_.n) << "directive " << (directive);                    \
    EXPECT_EQ(e_.text, o_.text) << "directive " << (directive);              \
  } while (0)

// --- Single specifications against glibc -------------------------------------

TEST(Formatter, IntegersMatchTheCLibrary) {
  const int ints[] = {0, 1, -1, 7, -42, 255, 4096, 70000, -70000, INT_MAX, INT_MIN};
  const long long wides[] = {0, -1, 5000000000LL, -5000000000LL, LLONG_MAX, LLONG_MIN};
  const char* const int_mods[] = {"", "h", "hh"};
  for (const std::string& flags : FlagSets())
    for (const char* width : kWidths)
      for (const char* precision : kPrecisions)
        for (char conv : std::string("diouxX")) {
          for (const char* mod : int_mods)
            for (int v : ints) {
              const std::string s = Directive(flags, width, precision, mod, conv);
              EXPECT_SAME(Engine(0x7FFFFFFF, s.c_str(), v), Oracle(s.c_str(), v), s);
            }
          for (long long v : wides) {
            const std::string ll = Directive(flags, width, precision, "ll", conv);
            const Result expect = Oracle(ll.c_str(), v);
            // Every 64-bit modifier reads the same value; l reads a native long.
            for (const char* mod : {"ll", "l", "L", "q", "j", "z", "t", "I64"}) {
              const std::string s = Directive(flags, width, precision, mod, conv);
              EXPECT_SAME(Engine(0x7FFFFFFF, s.c_str(), v), expect, s);
            }
          }
        }
}

TEST(Formatter, FloatsMatchTheCLibrary) {
  const double values[] = {0.0, -0.0, 0.5, 3.14159, -2.5e-10, 123456789.0, 1e300, -DBL_MAX,
                           DBL_MIN, HUGE_VAL, -HUGE_VAL, NAN};
  for (const std::string& flags : FlagSets())
    for (const char* width : kWidths)
      for (const char* precision : kPrecisions)
        for (char conv : std::string("eEfgG"))
          for (double v : values) {
            const std::string plain = Directive(flags, width, precision, "", conv);
            const Result expect = Oracle(plain.c_str(), v);
            // A double is read whatever the modifier says.
            for (const char* mod : {"", "l", "L"}) {
              const std::string s = Directive(flags, width, precision, mod, conv);
              EXPECT_SAME(Engine(0x7FFFFFFF, s.c_str(), v), expect, s);
            }
          }
}

TEST(Formatter, FixedNotationMatchesTheCLibrary) {
  // Fixed notation is formatted here for common values; compare it on many:
  // random bit patterns, exact binary fractions (the ties), decimal-looking
  // values, the ends of the range handled here and just beyond it.
  std::vector<double> values = {0.0, -0.0, 0.5, 1.5, 2.5, -2.5, 0.125, 0.375, 1e-300, 4.9e-324, 0.0005, 0.00049999,
                                9.9999995, 18446744073709549568.0, 18446744073709551616.0, -1e19, 123456.789};
  uint64_t state = 0x9E3779B97F4A7C15u;
  auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  for (int i = 0; i < 3000; ++i) {
    const uint64_t bits = next();
    double d;
    memcpy(&d, &bits, sizeof d);
    values.push_back(d);
    values.push_back(static_cast<double>(static_cast<int64_t>(next() % 2000001) - 1000000) / 1024.0);
    values.push_back(static_cast<double>(next() % 10000000) / 1000.0);
    values.push_back(ldexp(static_cast<double>(next() >> 11), -static_cast<int>(next() % 80)));
  }
  const char* const shapes[] = {"%.0f", "%.1f", "%.2f", "%.3f", "%.4f", "%.5f", "%.6f", "%.7f",  "%.8f", "%.9f",
                                "%f",   "%.f",  "%12.3f", "%-12.3f", "%+.2f", "% .2f", "%012.4f", "%#.0f", "%.10f"};
  for (double v : values) {
    for (const char* f : shapes) {
      const Result ours = Engine(1000, f, v);
      const Result theirs = Oracle(f, v);
      if (ours.n != theirs.n || ours.text != theirs.text) {
        ADD_FAILURE() << f << " of " << testing::PrintToString(v) << ": '" << ours.text << "' against '" << theirs.text
                      << "'";
        return;
      }
    }
  }
}

TEST(Formatter, FixedNotationFollowsTheLocaleAndRoundingMode) {
  qx::test::GeneratedLocales locales;
  QX_MAKE_LOCALE(comma, locales, "de_DE", "UTF-8", "de_DE.UTF-8");
  {
    qx::test::ThreadLocale use(comma);
    EXPECT_SAME(Engine(100, "%.2f|%f", 3.5, -0.25), Oracle("%.2f|%f", 3.5, -0.25), "comma locale");
    EXPECT_EQ("3,50", Engine(100, "%.2f", 3.5).text);
  }
  ASSERT_EQ(0, fesetround(FE_UPWARD));
  const Result up = Engine(100, "%.1f %.0f", 0.25, 2.5);
  const Result oracle = Oracle("%.1f %.0f", 0.25, 2.5);
  fesetround(FE_TONEAREST);
  EXPECT_EQ(oracle.text, up.text);
  EXPECT_EQ("0.2 2", Engine(100, "%.1f %.0f", 0.25, 2.5).text);  // ties to even
}

TEST(Formatter, StringsCharactersAndPointersMatchTheCLibrary) {
  const char* const strings[] = {"", "a", "hello world", "tab\there"};
  const int chars[] = {'A', ' ', 0xE9, 0};
  int local = 0;
  void* const pointers[] = {nullptr, &local, reinterpret_cast<void*>(uintptr_t{0xdeadbeef})};
  for (const std::string& flags : FlagSets())
    for (const char* width : kWidths)
      for (const char* precision : kPrecisions) {
        for (const char* v : strings) {
          const std::string s = Directive(flags, width, precision, "", 's');
          EXPECT_SAME(Engine(0x7FFFFFFF, s.c_str(), v), Oracle(s.c_str(), v), s);
        }
        for (int v : chars) {
          const std::string s = Directive(flags, width, precision, "", 'c');
          EXPECT_SAME(Engine(0x7FFFFFFF, s.c_str(), v), Oracle(s.c_str(), v), s);
          const std::string wide = Directive(flags, width, precision, "ll", 'c');
          EXPECT_SAME(Engine(0x7FFFFFFF, wide.c_str(), static_cast<long long>(v)), Oracle(s.c_str(), v), wide);
        }
        for (void* v : pointers) {
          const std::string s = Directive(flags, width, precision, "", 'p');
          EXPECT_SAME(Engine(0x7FFFFFFF, s.c_str(), v), Oracle(s.c_str(), v), s);
        }
      }
  // glibc prints "(null)" for a null string, or nothing below precision 6.
  EXPECT_SAME(Engine(100, "%s|%.3s|%-8s|", nullptr, nullptr, nullptr),
              Oracle("%s|%.3s|%-8s|", nullptr, nullptr, nullptr), "null strings");
  const wchar_t wide[] = L"wide";
  EXPECT_SAME(Engine(100, "%ls|%.2ls|%6lc", wide, wide, static_cast<wint_t>(L'x')),
              Oracle("%ls|%.2ls|%6lc", wide, wide, static_cast<wint_t>(L'x')), "wide");
  EXPECT_SAME(Engine(100, "%'d %'lld", 1234567, 1234567890123LL),
              Oracle("%'d %'lld", 1234567, 1234567890123LL), "grouping");
}

TEST(Formatter, MixedFormatsMatchTheCLibrary) {
  EXPECT_SAME(Engine(1000, "%s:%d [%-8s] %08X %.3f", "file.cpp", 120, "INFO", 0xBEEFu, 2.71828),
              Oracle("%s:%d [%-8s] %08X %.3f", "file.cpp", 120, "INFO", 0xBEEFu, 2.71828), "trace");
  EXPECT_SAME(Engine(1000, "a%db%sc%5.1fd%ce%%f", -3, "x", 9.99, 'q'),
              Oracle("a%db%sc%5.1fd%ce%%f", -3, "x", 9.99, 'q'), "mixed");
}

// --- The engine's own rules ------------------------------------------------------

TEST(Formatter, LimitAndCountRules) {
  struct Row {
    unsigned limit;
    const char* format;
    int n;
    const char* text;
  };
  const Row rows[] = {
      {5, "abcdef", -1, "abcde"},  // the text is cut to the limit
      {6, "abcdef", -1, "abcdef"},
      {7, "abcdef", 6, "abcdef"},
      {0, "", -1, ""},             // nothing fits below a limit of 0
      {1, "", 0, ""},
      {10, "100%", 4, "100%"},     // no conversion character after the sign
      {10, "%%", 1, "%"},
      {10, "%%%%x", 3, "%%x"},
      {10, "%5%", 1, "5%"},        // counts one, appends what follows the first sign
      {10, "%-3%|", 2, "-3%|"},
      {10, "%", 1, "%"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "limit " << r.limit << ", format '" << r.format << "'");
    const Result got = Engine(r.limit, r.format);
    EXPECT_EQ(r.n, got.n);
    EXPECT_EQ(r.text, got.text);
  }
  // A conversion that crosses the limit ends the call at the next step.
  Result cut = Engine(4, "%s!", "abcdef");
  EXPECT_EQ(-1, cut.n);
  EXPECT_EQ("abcd", cut.text);
  // %c of a NUL counts one and appends nothing.
  Result nul = Engine(20, "a%cb%-3cc%3cd", 0, 0, 0);
  EXPECT_EQ(11, nul.n);
  EXPECT_EQ("abc  d", nul.text);
  // The search for the conversion runs across text: '% o' is an octal
  // conversion with a space flag, as printf reads it.
  EXPECT_SAME(Engine(100, "50% off", 8), Oracle("50% off", 8), "across text");
}

TEST(Formatter, RefusedSpecifications) {
  const char* const refused[] = {
      "%*d", "%.*d", "%1$d", "%Sd", "%Cd", "%wd", "%ad", "%5-d", "%hhhd", "%I16d", "%lhd", "x%#*x",
  };
  for (const char* f : refused) {
    SCOPED_TRACE(f);
    EXPECT_EQ(-1, Engine(100, f, 1, 2).n);
  }
  // What was appended before the refused specification stays.
  EXPECT_EQ("ab", Engine(100, "ab%*dcd", 1, 2).text);
  // '%Ss': glibc would read a wide string from a narrow one.
  EXPECT_EQ(-1, Engine(100, "%Ss", "narrow").n);
}

TEST(Formatter, SixtyFourBitArguments) {
  EXPECT_EQ("5000000000", Engine(100, "%ld", 5000000000L).text);
  EXPECT_EQ("-5000000000", Engine(100, "%Ld", -5000000000LL).text);
  EXPECT_EQ("18446744073709551615", Engine(100, "%I64u", ~0ULL).text);
  EXPECT_EQ("ffffffffffffffff", Engine(100, "%zx", SIZE_MAX).text);
  // Arguments after a 64-bit one are read from the right slot.
  EXPECT_EQ("1 2 3.5 x", Engine(100, "%lld %d %.1Lf %s", 1LL, 2, 3.5, "x").text);
  EXPECT_EQ("-1 65535 255", Engine(100, "%I32d %hu %hhu", -1, -1, -1).text);
}

TEST(Formatter, SpecificationLengthBound) {
  // 127 characters are accepted, 128 refused.
  const std::string ok = "%" + std::string(125, '-') + "d";
  const std::string too_long = "%" + std::string(126, '-') + "d";
  ASSERT_EQ(127u, ok.size());
  EXPECT_EQ("7", Engine(100, ok.c_str(), 7).text);
  EXPECT_EQ(-1, Engine(100, too_long.c_str(), 7).n);
  // A '%%' specification is not bounded: it is never handed to the C library.
  const std::string long_percent = "%" + std::string(200, '5') + "%";
  EXPECT_EQ(1, Engine(1000, long_percent.c_str()).n);
}

TEST(Formatter, FormatsAroundTheBufferBounds) {
  // Literal text and conversions whose total crosses 128 and 4096 bytes.
  for (size_t len : {126u, 127u, 128u, 129u, 4094u, 4095u, 4096u, 4097u, 8191u, 8192u, 8193u}) {
    SCOPED_TRACE(len);
    std::string format(len, 'x');
    format[len / 2] = 'y';
    EXPECT_EQ(format, Engine(0x7FFFFFFF, format.c_str()).text);
    const std::string with_conv = format + "%d|%s";
    EXPECT_SAME(Engine(0x7FFFFFFF, with_conv.c_str(), 12345, "end"), Oracle(with_conv.c_str(), 12345, "end"),
                len);
    // One conversion producing about the inline size.
    const std::string wide = "%" + std::to_string(len) + "d";
    EXPECT_SAME(Engine(0x7FFFFFFF, wide.c_str(), -9), Oracle(wide.c_str(), -9), wide);
    const std::string prec = "%." + std::to_string(len) + "f";
    EXPECT_SAME(Engine(0x7FFFFFFF, prec.c_str(), 1.5), Oracle(prec.c_str(), 1.5), prec);
    std::string arg(len, 's');
    EXPECT_SAME(Engine(0x7FFFFFFF, "<%s>", arg.c_str()), Oracle("<%s>", arg.c_str()), "long %s");
  }
  // A 10,000-character string is formatted whole.
  const std::string big(10000, 'b');
  const Result r = Engine(0x7FFFFFFF, "%s", big.c_str());
  EXPECT_EQ(10000, r.n);
  EXPECT_EQ(big, r.text);
}

TEST(Formatter, ResultsBeyondTheScratchEstimateFail) {
  // The integer digits of DBL_MAX are not in the estimate: these results
  // exceed their scratch space, so the call fails instead of overrunning it.
  EXPECT_EQ(-1, Engine(0x7FFFFFFF, "%.3900f", DBL_MAX).n);
  EXPECT_EQ(-1, Engine(0x7FFFFFFF, "%.3990f", DBL_MAX).n);
  EXPECT_EQ(-1, Engine(0x7FFFFFFF, "ok%.3990f", DBL_MAX).n);
  EXPECT_EQ("ok", Engine(0x7FFFFFFF, "ok%.3990f", DBL_MAX).text);
  // Within the estimate, the same precision works.
  EXPECT_SAME(Engine(0x7FFFFFFF, "%.3990f", 1.0), Oracle("%.3990f", 1.0), "%.3990f of 1");
}

TEST(Formatter, HugeWidthsAndPrecisionsFailWithoutAllocating) {
  qx::testing::StartCountingBlocks();
  for (const char* f : {"%4294967295d", "%4294967296d", "%2147483648d", "%.2147483648x", "%2147483648c"}) {
    SCOPED_TRACE(f);
    EXPECT_EQ(-1, Engine(0x7FFFFFFF, f, 1).n);
  }
  EXPECT_EQ(-1, Engine(0x7FFFFFFF, "%.4294967295f", 1.0).n);
  EXPECT_EQ(-1, Engine(0x7FFFFFFF, "%99999999999999999999s", "x").n);
  EXPECT_EQ(0, qx::testing::StopCountingBlocks());
}

TEST(Formatter, PrecisionBoundsTheStringRead) {
  // An array without a terminator is fine when a precision bounds it.
  char* raw = static_cast<char*>(qx::Malloc(3));
  ASSERT_NE(nullptr, raw);
  memcpy(raw, "abc", 3);
  EXPECT_EQ("abc", Engine(100, "%.3s", raw).text);
  EXPECT_EQ("ab", Engine(100, "%.2s", raw).text);
  EXPECT_EQ("  abc", Engine(100, "%5.3s", raw).text);
  EXPECT_EQ("abc  ", Engine(100, "%-5.3s", raw).text);
  EXPECT_EQ("abc", Engine(100, "%0.3s", raw).text);
  qx::Free(raw);
}

TEST(Formatter, PercentNStoresByModifier) {
  struct Row {
    const char* format;
    size_t width;
  };
  const Row rows[] = {{"abc%hhn", 1}, {"abc%hn", 2}, {"abc%n", 4}, {"abc%I32n", 4},  {"abc%ln", 8},
                      {"abc%lln", 8}, {"abc%Ln", 8}, {"abc%jn", 8}, {"abc%zn", 8},  {"abc%tn", 8}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.format);
    alignas(8) unsigned char cell[24];
    memset(cell, 0xAA, sizeof cell);
    const Result got = Engine(100, r.format, cell + 8);
    EXPECT_EQ(3, got.n);
    EXPECT_EQ("abc", got.text);
    for (size_t i = 0; i < sizeof cell; ++i) {
      const bool inside = i >= 8 && i < 8 + r.width;
      const unsigned char expect = !inside ? 0xAA : (i == 8 ? 3 : 0);
      EXPECT_EQ(expect, cell[i]) << "byte " << i;
    }
  }
  // The stored value is the text's length so far; a null pointer is skipped.
  int a = -1, b = -1;
  const Result got = Engine(100, "%n%s%n%n|", &a, "xyz", &b, static_cast<int*>(nullptr));
  EXPECT_EQ(0, a);
  EXPECT_EQ(3, b);
  EXPECT_EQ("xyz|", got.text);
}

TEST(Formatter, ArgumentsConsumedPerSpecification) {
  auto count = [](const char* f, ...) {
    va_list args;
    va_start(args, f);
    Sink sink;
    qx::formatting::EngineStats st;
    (void)RunEngine(sink, 1000, f, args, &st);
    va_end(args);
    return st.arguments;
  };
  EXPECT_EQ(0u, count("%% %5% 100%"));
  EXPECT_EQ(3u, count("%d %s %f", 1, "x", 1.0));
  EXPECT_EQ(2u, count("%n%p", nullptr, nullptr));
}

TEST(Formatter, CountConversions) {
  struct Row {
    const char* format;
    long count;
  };
  const Row rows[] = {
      {"", 0},      {"plain", 0}, {"%d", 1},     {"%d%%", 1},  {"%%%d", 1}, {"%%", 0}, {"%%%%", 0},
      {"50%", -1},  {"%", -1},    {"%%%", -1},   {"%*d", 1},   {"%5%", -1},  {"%5%x", 2},  {"a%sb%dc%f", 3},
      {"90% full: %s", 2},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.format);
    EXPECT_EQ(r.count, qx::formatting::CountConversions(r.format));
  }
  EXPECT_EQ(-1, qx::formatting::CountConversions(nullptr));
}

// --- CCString ---------------------------------------------------------------------

// Reaches the protected Format members.
class FormattedString : public CCString {
 public:
  using CCString::CCString;
  using CCString::Format;
};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
int Xv(CCString& out, unsigned limit, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = xvsnprintf(out, limit, format, args);
  va_end(args);
  return n;
}
#pragma GCC diagnostic pop

TEST(Xvsnprintf, LimitRulesOnAString) {
  CCString s("previous text");
  EXPECT_EQ(-1, Xv(s, 5, "abcdef"));
  EXPECT_STREQ("abcde", s);
  EXPECT_EQ(5u, s.Length());
  EXPECT_EQ(6, Xv(s, 7, "abcdef"));
  EXPECT_STREQ("abcdef", s);
  // A failure keeps what was formatted before it.
  EXPECT_EQ(-1, Xv(s, 100, "ok %d %*d", 1, 2, 3));
  EXPECT_STREQ("ok 1 ", s);
  // An empty result still leaves the string allocated.
  CCString empty;
  EXPECT_EQ(0, Xv(empty, 10, ""));
  EXPECT_NE(nullptr, empty.GetPointer());
  EXPECT_EQ(0u, empty.Length());
  // A null format changes nothing.
  EXPECT_EQ(-1, Xv(s, 10, nullptr));
  EXPECT_STREQ("ok 1 ", s);
}

TEST(CCStringFormat, FormatNVARGSCountsFirst) {
  CCString s("keep");
  EXPECT_EQ(0, s.FormatNVARGS(1, "%d%%", 5));
  EXPECT_STREQ("5%", s);
  EXPECT_EQ(0, s.FormatNVARGS(1, "%5.2f", 3.14159));
  EXPECT_STREQ(" 3.14", s);
  s = "keep";
  EXPECT_EQ(-1, s.FormatNVARGS(2, "%d", 5));
  EXPECT_EQ(-1, Unchecked(s, 1, "50%"));
  EXPECT_EQ(-1, Unchecked(s, 0, nullptr));
  EXPECT_STREQ("keep", s);
  // The count matches but the formatting fails: reported, text as left.
  EXPECT_EQ(-1, Unchecked(s, 1, "x%*d", 5));
  EXPECT_STREQ("x", s);
  // A 10,000-character argument is formatted whole.
  const std::string big(10000, 'z');
  EXPECT_EQ(0, s.FormatNVARGS(1, "%s", big.c_str()));
  EXPECT_EQ(10000u, s.Length());
}

TEST(CCStringFormat, ProtectedFormat) {
  FormattedString s("keep");
  EXPECT_EQ(0, s.Format("%s=%ld", "key", 5000000000L));
  EXPECT_STREQ("key=5000000000", s);
  EXPECT_EQ(-1, s.Format(static_cast<const char*>(nullptr)));
  EXPECT_STREQ("key=5000000000", s);
  EXPECT_EQ(-1, s.Format("%s %*d", "a", 1, 2));
  EXPECT_STREQ("a ", s);
}

TEST(CCStringFormat, ArgumentsMayPointIntoTheTarget) {
  // A short string is reallocated to 128 bytes; a long one keeps its buffer.
  for (size_t len : {5u, 300u}) {
    SCOPED_TRACE(len);
    CCString s(std::string(len, 'h').c_str());
    const char* own = s;
    EXPECT_EQ(0, s.FormatNVARGS(2, "%s!%s", own, own + 1));
    EXPECT_EQ(std::string(len, 'h') + "!" + std::string(len - 1, 'h'), std::string(s));
  }
}

TEST(CCStringFormat, EveryAllocationFailureIsReported) {
  const std::string big(6000, 'q');
  qx::test::SweepAllocationFailures([&](qx::test::Sweep& s) {
    CCString text;
    const int r = text.FormatNVARGS(1, "<%s>", big.c_str());
    s.Expect(text.Length() == strlen(text), "consistent");
    if (!s.failed()) s.Expect(r == 0 && text.Length() == 6002, "formatted");
    else s.Expect(r == -1, "failure reported");
  });
}

// --- sprintfn --------------------------------------------------------------------

TEST(Sprintfn, WritesTheWholeBufferOrNothing) {
  struct Row {
    unsigned size;
    int n;
    const char* text;
  };
  const Row rows[] = {{4, -1, nullptr}, {5, 4, "1234"}, {6, 4, "1234"}, {64, 4, "1234"}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.size);
    unsigned char area[80];
    memset(area, 0xAA, sizeof area);
    char* buf = reinterpret_cast<char*>(area);
    EXPECT_EQ(r.n, sprintfn(buf, r.size, "%d", 1234));
    for (size_t i = 0; i < sizeof area; ++i) {
      unsigned char expect = 0xAA;  // the canary beyond the buffer, and an untouched buffer
      if (r.text != nullptr && i < r.size) expect = i < strlen(r.text) ? static_cast<unsigned char>(r.text[i]) : 0;
      ASSERT_EQ(expect, area[i]) << "byte " << i;
    }
  }
}

TEST(Sprintfn, ArgumentErrors) {
  char buf[8] = "keep";
  EXPECT_EQ(-1, sprintfn(nullptr, 8, "x"));
  EXPECT_EQ(-1, Buffer(buf, 8, nullptr));
  EXPECT_EQ(-1, sprintfn(buf, 0, "x"));
  EXPECT_EQ(-1, Buffer(buf, 8, "%*d", 1, 2));
  EXPECT_STREQ("keep", buf);
}

TEST(Sprintfn, TextLongerThanItsCountIsCutToTheBuffer) {
  // '%5%' counts one character but appends two; the copy stays in the buffer.
  unsigned char area[16];
  memset(area, 0xAA, sizeof area);
  char* buf = reinterpret_cast<char*>(area);
  EXPECT_EQ(3, Buffer(buf, 4, "%5%%5%%5%"));
  EXPECT_STREQ("5%5", buf);
  EXPECT_EQ(0xAA, area[4]);
  // %c of a NUL: the count includes it, the text stops there.
  EXPECT_EQ(2, Buffer(buf, 8, "%cz", 0));
  EXPECT_STREQ("z", buf);
}

TEST(Sprintfn, EverySizeAroundTheText) {
  for (size_t len : {1u, 127u, 128u, 4095u, 4096u, 4097u, 10000u}) {
    const std::string text(len, 't');
    std::vector<unsigned char> area(len + 64);
    for (size_t size = len - (len > 1 ? 1 : 0); size <= len + 2; ++size) {
      SCOPED_TRACE(testing::Message() << "length " << len << ", size " << size);
      memset(area.data(), 0xAA, area.size());
      const int n = sprintfn(reinterpret_cast<char*>(area.data()), static_cast<unsigned>(size), "%s", text.c_str());
      if (size <= len) {
        EXPECT_EQ(-1, n);
        EXPECT_EQ(0xAA, area[0]);
      } else {
        EXPECT_EQ(static_cast<int>(len), n);
        EXPECT_EQ(0, memcmp(area.data(), text.data(), len));
        for (size_t i = len; i < size; ++i) ASSERT_EQ(0, area[i]);
      }
      ASSERT_EQ(0xAA, area[size]) << "canary";
    }
  }
}

TEST(Sprintfn, EveryAllocationFailureIsReported) {
  const std::string big(6000, 'q');
  std::vector<char> buf(8000);
  qx::test::SweepAllocationFailures([&](qx::test::Sweep& s) {
    const int n = sprintfn(buf.data(), static_cast<unsigned>(buf.size()), "<%s>", big.c_str());
    if (s.failed()) {
      s.Expect(n == -1, "-1 on failure");
    } else {
      s.Expect(n == 6002 && buf[6001] == '>', "formatted");
    }
  });
}

}  // namespace
