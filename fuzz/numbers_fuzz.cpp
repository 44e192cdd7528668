// fuzz/numbers_fuzz.cpp — the number parsers against a model built on the
// runtime's 64-bit conversions (run under UBSan: any overflow is a finding).
#include <ctype.h>
#include <errno.h>
#include <qxcommon/codecs.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "support/fuzz_check.h"

namespace {

int64_t Clamp(int64_t v, int64_t lo, int64_t hi) { return v < lo ? lo : v > hi ? hi : v; }

// Decimal after an optional sign: strtoll reads what atoi reads and
// saturates at 64 bits, which is far enough outside 32 to clamp afterwards.
int32_t ModelDecimal(const char* t, int64_t outer) {
  const int64_t v = Clamp(strtoll(t, nullptr, 10), -(int64_t{1} << 40), int64_t{1} << 40);
  return static_cast<int32_t>(Clamp(v * outer, INT32_MIN, INT32_MAX));
}

// Hexadecimal after "0x": strtoull finds where the digits end (it accepts
// what "%x" accepts); the value is the low 32 bits, i.e. the last eight
// digits, negated when a '-' came first.
int32_t ModelHex(const char* t) {
  char* end = nullptr;
  strtoull(t, &end, 16);
  if (end == t) return 0;
  const char* first = end;
  while (first > t && isxdigit(static_cast<unsigned char>(first[-1]))) --first;
  if (end - first > 8) first = end - 8;
  const std::string last8(first, static_cast<size_t>(end - first));
  uint32_t v = static_cast<uint32_t>(strtoul(last8.c_str(), nullptr, 16));
  const char* p = t;
  while (isspace(static_cast<unsigned char>(*p))) ++p;
  if (*p == '-') v = 0u - v;
  return static_cast<int32_t>(v);
}

int32_t Model(const char* s) {
  if (*s == '+' || *s == '-') return ModelDecimal(s + 1, *s == '-' ? -1 : 1);
  if (!isdigit(static_cast<unsigned char>(*s))) return 0;
  if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) return ModelHex(s + 2);
  return ModelDecimal(s, 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  const char* s = text.c_str();
  const int got = Safe_atoi(s);
  QX_FUZZ_CHECK(Safe_atol(s) == got);
  QX_FUZZ_CHECK(got == Model(s));

  // Where the runtime's own conversions are defined, they agree too.
  if (isdigit(static_cast<unsigned char>(*s)) && !(s[0] == '0' && (s[1] == 'x' || s[1] == 'X'))) {
    errno = 0;
    const long long v = strtoll(s, nullptr, 10);
    if (errno == 0 && v >= INT32_MIN && v <= INT32_MAX) QX_FUZZ_CHECK(got == atoi(s));
  }
  return 0;
}
