// qxcommon/codecs/numbers.cpp — the sign- and prefix-aware integer parsers.
//
//   [+|-] decimal      "-12"      -> -12
//   0x hexadecimal     "0x1F"     -> 31   (no sign in front of the prefix)
//
// Both parse on their own rather than through atoi/sscanf, whose results on
// out-of-range text are undefined. After the sign, decimal text takes what
// atoi takes (white space, one more sign, digits); after "0x", hexadecimal
// text takes what sscanf's "%x" takes (white space, a sign, another "0x",
// digits).
//
// Invalid input:
//   - NULL, empty, or a first character other than a digit or a sign: 0
//   - no digits where they are expected: 0
//   - decimal text beyond the 32-bit range: -2147483648 or 2147483647
//   - hexadecimal text beyond 32 bits: its low 32 bits, as a signed value
#include <stdint.h>

#include <qxcommon/codecs.h>

namespace {

constexpr int64_t kMagnitudeCap = int64_t{1} << 32;  // beyond every int32 magnitude

bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Skips white space and one sign; returns true when the sign was '-'.
bool SkipSpaceAndSign(const char*& p) {
  while (IsSpace(*p)) ++p;
  const bool negative = *p == '-';
  if (*p == '+' || *p == '-') ++p;
  return negative;
}

int32_t Saturate(int64_t v) {
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// Decimal text as atoi reads it, times `outer` (+1 or -1), saturated.
int32_t ParseDecimal(const char* p, int outer) {
  const bool negative = SkipSpaceAndSign(p);
  int64_t magnitude = 0;
  for (; IsDigit(*p); ++p) {
    // Once past every 32-bit magnitude the exact value no longer matters;
    // capping keeps the arithmetic far from overflow on any length of text.
    if (magnitude < kMagnitudeCap) magnitude = magnitude * 10 + (*p - '0');
  }
  const int64_t sign = (negative ? -1 : 1) * outer;
  return Saturate(sign * magnitude);
}

// Hexadecimal text as "%x" reads it; the low 32 bits are kept.
int32_t ParseHex(const char* p) {
  const bool negative = SkipSpaceAndSign(p);
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && HexValue(p[2]) >= 0) p += 2;
  uint32_t value = 0;
  for (int v = HexValue(*p); v >= 0; v = HexValue(*++p)) {
    value = value << 4 | static_cast<uint32_t>(v);
  }
  if (negative) value = 0u - value;
  return static_cast<int32_t>(value);
}

int32_t Parse(const char* s) {
  if (s == nullptr) return 0;
  if (*s == '+' || *s == '-') return ParseDecimal(s + 1, *s == '-' ? -1 : 1);
  if (!IsDigit(*s)) return 0;
  if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) return ParseHex(s + 2);
  return ParseDecimal(s, 1);
}

}  // namespace

QX_BEGIN_EXTERN_C

int Safe_atoi(const char* s) { return Parse(s); }

long Safe_atol(const char* s) { return Parse(s); }

QX_END_EXTERN_C
