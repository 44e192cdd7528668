// qxcommon/strings/formatter.cpp — the printf engine.
//
// A specification runs from a '%' to the first character of
// "dioxXucsfeEgGpn%" after it, across any text in between, and must read
//
//   '%' flags* width? ('.' precision?)? modifier? conversion
//   flags      - + space # 0 '
//   width      decimal digits (no '*')
//   modifier   hh h l ll L q j z t I64 I32
//
// Arguments are consumed by C type on this LP64 platform:
//   int          no modifier, h, hh, I32 (d i o u x X c)
//   long         l (d i o u x X); wint_t for %lc
//   64-bit       ll L q I64 j z t (d i o u x X c)
//   double       e E f g G, whatever the modifier
//   pointer      p, s (wchar_t* for %ls), n
// and a specification handed to snprintf is rebuilt with the modifier that
// matches the argument consumed ("ll" for every 64-bit integer, none for
// doubles), so glibc never reads a different type or width.
//
// Invalid input:
//   - any other character in a specification ('*', '$', letters skipped by
//     the search, 'S', 'C', 'w'), or a specification of 128 characters or
//     more: the call ends with -1
//   - width or precision too large for the result to fit 2^31 characters:
//     -1, without allocating
//   - a '%' with no conversion character anywhere after it is literal text
//   - '%' with something between the signs ('%5%') appends what follows the
//     first sign through the second, and counts one character
//
// The keep rule: text is kept only up to limit + the surplus that '%..%'
// specifications added (the only way the text grows faster than the count).
// Past that point the count already exceeds the limit, so the call is about
// to end with -1 and cut the text to the limit: nothing dropped is ever seen.
#include <fenv.h>
#include <langinfo.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include "frame/memory.h"
#include "strings/format_engine.h"

namespace qx::formatting {

// --- Sink --------------------------------------------------------------------

Sink::~Sink() {
  if (data_ != inline_) qx::Free(data_);
}

bool Sink::Reserve(uint64_t chars) noexcept {
  const uint64_t still_kept = keep_ - len_;
  const uint64_t want = chars < still_kept ? chars : still_kept;
  if (want <= cap_ - len_ - 1) return true;
  uint64_t need = len_ + want + 1;
  uint64_t grown = static_cast<uint64_t>(cap_) * 2;
  if (grown < need) grown = need;
  if (grown > SIZE_MAX / 2) return false;
  const size_t new_cap = static_cast<size_t>(grown);
  char* p;
  if (data_ == inline_) {
    p = static_cast<char*>(qx::Malloc(new_cap));
    if (p == nullptr) return false;
    memcpy(p, inline_, len_);
  } else {
    p = static_cast<char*>(qx::Realloc(data_, new_cap));
    if (p == nullptr) return false;
  }
  data_ = p;
  cap_ = new_cap;
  return true;
}

bool Sink::Append(const char* s, size_t k) noexcept {
  if (k > Room() && !Reserve(k)) return false;
  const size_t kept = k < Room() ? k : Room();
  memcpy(data_ + len_, s, kept);
  len_ += kept;
  return true;
}

bool Sink::Fill(char c, size_t k) noexcept {
  if (k > Room() && !Reserve(k)) return false;
  const size_t kept = k < Room() ? k : Room();
  memset(data_ + len_, c, kept);
  len_ += kept;
  return true;
}

namespace {

// --- Specifications ------------------------------------------------------------

// Widths and precisions saturate here; anything this large is refused by
// the size check long before it is used.
constexpr uint64_t kSaturated = uint64_t{1} << 40;
// No result may reach 2^31 characters (the capacity ceiling of a string).
constexpr uint64_t kMaxEstimate = uint64_t{1} << 31;
constexpr size_t kMaxDirectiveLength = 128;
// Below this, a conversion's scratch space is the call's own 4096 bytes.
constexpr uint64_t kScratchBytes = 4096;

enum Flag : unsigned {
  kMinus = 1,
  kPlus = 2,
  kSpace = 4,
  kHash = 8,
  kZero = 16,
  kGroup = 32,
};

enum class Mod : uint8_t { kNone, kHH, kH, kI32, kL, kLL, kJ, kZ, kT };

constexpr bool IsIntMod(Mod m) { return m == Mod::kNone || m == Mod::kHH || m == Mod::kH || m == Mod::kI32; }

// Character classes for the walk: 1 = a conversion character, 2 = a flag.
struct Tables {
  uint8_t conv[256] = {};
  uint8_t flag[256] = {};
  constexpr Tables() {
    for (const char* c = "dioxXucsfeEgGpn%"; *c != '\0'; ++c) conv[static_cast<unsigned char>(*c)] = 1;
    flag[static_cast<unsigned char>('-')] = kMinus;
    flag[static_cast<unsigned char>('+')] = kPlus;
    flag[static_cast<unsigned char>(' ')] = kSpace;
    flag[static_cast<unsigned char>('#')] = kHash;
    flag[static_cast<unsigned char>('0')] = kZero;
    flag[static_cast<unsigned char>('\'')] = kGroup;
  }
};
constexpr Tables kTables;

struct Directive {
  const char* text;  // the '%'
  size_t length;     // through the conversion character
  char conv;
  unsigned flags = 0;
  uint64_t width = 0;
  uint64_t precision = 0;
  bool has_precision = false;
  const char* flags_text = nullptr;
  size_t flags_len = 0;
  const char* width_text = nullptr;
  size_t width_len = 0;
  const char* precision_text = nullptr;
  size_t precision_len = 0;
  Mod mod = Mod::kNone;
};

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

const char* ParseNumber(const char* p, uint64_t* value) {
  uint64_t v = 0;
  while (IsDigit(*p)) {
    v = v * 10 + static_cast<uint64_t>(*p - '0');
    if (v > kSaturated) v = kSaturated;
    ++p;
  }
  *value = v;
  return p;
}

// Fills everything between the '%' and the conversion character at `end`;
// false when that text does not follow the grammar.
bool ParseDirective(Directive& s, const char* end) {
  const char* p = s.text + 1;
  s.flags_text = p;
  while (unsigned f = kTables.flag[static_cast<unsigned char>(*p)]) {
    s.flags |= f;
    ++p;
  }
  s.flags_len = static_cast<size_t>(p - s.flags_text);
  s.width_text = p;
  p = ParseNumber(p, &s.width);
  s.width_len = static_cast<size_t>(p - s.width_text);
  if (*p == '.') {
    s.has_precision = true;
    s.precision_text = ++p;
    p = ParseNumber(p, &s.precision);
    s.precision_len = static_cast<size_t>(p - s.precision_text);
  }
  switch (*p) {
    case 'h':
      if (p[1] == 'h') {
        s.mod = Mod::kHH;
        p += 2;
      } else {
        s.mod = Mod::kH;
        p += 1;
      }
      break;
    case 'l':
      if (p[1] == 'l') {
        s.mod = Mod::kLL;
        p += 2;
      } else {
        s.mod = Mod::kL;
        p += 1;
      }
      break;
    case 'L':
    case 'q':
      s.mod = Mod::kLL;
      ++p;
      break;
    case 'j':
      s.mod = Mod::kJ;
      ++p;
      break;
    case 'z':
      s.mod = Mod::kZ;
      ++p;
      break;
    case 't':
      s.mod = Mod::kT;
      ++p;
      break;
    case 'I':
      if (p[1] == '6' && p[2] == '4') {
        s.mod = Mod::kLL;
        p += 3;
      } else if (p[1] == '3' && p[2] == '2') {
        s.mod = Mod::kI32;
        p += 3;
      }
      break;
    default:
      break;
  }
  return p == end;
}

// The size of the scratch space a conversion may fill: at least 4096 bytes,
// more when the specification asks for it. A conversion whose result does
// not fit below it fails, as does one whose estimate reaches 2^31.
uint64_t Estimate(const Directive& s, uint64_t string_length) {
  uint64_t e = 1;
  if (s.flags & kHash) e += 128;
  for (size_t i = 0; i < s.length; ++i) {
    if (!IsDigit(s.text[i]) && s.text[i] != '.') ++e;
  }
  e += s.width + s.precision + 1;
  e += (s.conv == 's') ? string_length : 128;
  return e;
}

// Writes '%', the flags, width and precision as given, `mod` and the
// conversion: the specification snprintf gets.
void Rebuild(const Directive& s, const char* mod, char* out) {
  char* o = out;
  *o++ = '%';
  memcpy(o, s.flags_text, s.flags_len);
  o += s.flags_len;
  memcpy(o, s.width_text, s.width_len);
  o += s.width_len;
  if (s.has_precision) {
    *o++ = '.';
    memcpy(o, s.precision_text, s.precision_len);
    o += s.precision_len;
  }
  while (*mod != '\0') *o++ = *mod++;
  *o++ = s.conv;
  *o = '\0';
}

// 128-bit products for exact fixed-notation rounding.
__extension__ typedef unsigned __int128 U128;

// Two decimal digits at a time; the 32-bit form divides faster.
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

template <class U>
char* Decimal(U m, char* end) {
  while (m >= 100) {
    const unsigned pair = static_cast<unsigned>(m % 100);
    m /= 100;
    end -= 2;
    memcpy(end, kDigitPairs + 2 * pair, 2);
  }
  if (m >= 10) {
    end -= 2;
    memcpy(end, kDigitPairs + 2 * static_cast<unsigned>(m), 2);
  } else if (m > 0) {
    *--end = static_cast<char>('0' + static_cast<unsigned>(m));
  }
  return end;
}

// The scratch estimate only matters when it could reach 2^31; below this
// sum of width, precision and string length it cannot (the rest of it is
// under 512), so the fast paths skip computing it.
inline bool MayBeTooLarge(const Directive& s, uint64_t string_length) {
  return s.width + s.precision + string_length >= kMaxEstimate - 512;
}

// --- The walk ------------------------------------------------------------------

class Engine {
 public:
  Engine(Sink& out, uint64_t limit, va_list& ap, EngineStats* stats)
      : out_(out), limit_(limit), ap_(ap), stats_(stats) {}

  int Run(const char* format) {
    const char* p = format;
    for (;;) {
      if (n_ >= limit_) {
        out_.Cut(limit_);
        return -1;
      }
      const char c = *p;
      if (c == '\0') return static_cast<int>(n_);
      if (c != '%') {
        const char* q = p + 1;
        while (*q != '\0' && *q != '%') ++q;
        const size_t run = static_cast<size_t>(q - p);
        if (run <= out_.Room()) {
          char* o = out_.End();
          if (run < 16) {
            for (size_t i = 0; i < run; ++i) o[i] = p[i];
          } else {
            memcpy(o, p, run);
          }
          out_.Commit(run);
        } else if (!out_.Append(p, run)) {
          return -1;
        }
        n_ += run;
        p = q;
        continue;
      }
      const char* q = p + 1;
      while (*q != '\0' && !kTables.conv[static_cast<unsigned char>(*q)]) ++q;
      if (*q == '\0') {
        if (!out_.Append("%", 1)) return -1;
        n_ += 1;
        ++p;
        continue;
      }
      Directive s;
      s.text = p;
      s.length = static_cast<size_t>(q - p) + 1;
      s.conv = *q;
      p = q + 1;
      if (s.conv == '%') {
        // '%%' is one sign; with anything between, what follows the first
        // sign is appended and counts one (the keep rule covers the surplus).
        const size_t k = s.length - 1;
        out_.RaiseKeep(k - 1);
        if (!out_.Append(s.text + 1, k)) return -1;
        n_ += 1;
        continue;
      }
      if (s.length >= kMaxDirectiveLength || !ParseDirective(s, q)) return -1;
      if (!Convert(s)) return -1;
    }
  }

 private:
  template <class T>
  T Next() {
    if (stats_ != nullptr) ++stats_->arguments;
    return va_arg(ap_, T);
  }

  bool Convert(const Directive& s);
  bool Integer(const Directive& s);
  bool Character(const Directive& s);
  bool String(const Directive& s);
  bool Store(const Directive& s);
  bool Fixed(const Directive& s, double v, bool* failed);

  // Appends `body` right- or left-aligned in `width` with `pad` spaces.
  bool Padded(const Directive& s, const char* body, size_t body_len, uint64_t total);
  // Formats one argument with snprintf and `directive` into the sink.
  template <class T>
  bool Runtime(const Directive& s, const char* mod, T value, uint64_t string_length = 0);

  Sink& out_;
  uint64_t limit_;
  va_list& ap_;
  EngineStats* stats_;
  uint64_t n_ = 0;
};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
template <class T>
bool Engine::Runtime(const Directive& s, const char* mod, T value, uint64_t string_length) {
  const uint64_t estimate = Estimate(s, string_length);
  if (estimate >= kMaxEstimate) return false;
  const uint64_t scratch = estimate > kScratchBytes ? estimate : kScratchBytes;
  char directive[kMaxDirectiveLength + 8];
  Rebuild(s, mod, directive);
  size_t room = out_.Room();
  int r = snprintf(out_.End(), room + 1, directive, value);
  if (r < 0 || static_cast<uint64_t>(r) >= scratch) return false;
  if (static_cast<size_t>(r) > room && out_.Clipped()) {
    if (!out_.Reserve(static_cast<uint64_t>(r))) return false;
    room = out_.Room();
    r = snprintf(out_.End(), room + 1, directive, value);
    if (r < 0) return false;
  }
  size_t written = static_cast<size_t>(r) < room ? static_cast<size_t>(r) : room;
  // A character conversion may write a NUL; the text stops there.
  if (s.conv == 'c') written = strnlen(out_.End(), written);
  out_.Commit(written);
  n_ += static_cast<uint64_t>(r);
  return true;
}
#pragma GCC diagnostic pop

bool Engine::Padded(const Directive& s, const char* body, size_t body_len, uint64_t total) {
  const size_t pad = static_cast<size_t>(total - body_len);
  if ((s.flags & kMinus) == 0 && !out_.Fill(' ', pad)) return false;
  if (!out_.Append(body, body_len)) return false;
  if ((s.flags & kMinus) != 0 && !out_.Fill(' ', pad)) return false;
  n_ += total;
  return true;
}

bool Engine::Convert(const Directive& s) {
  switch (s.conv) {
    case 'd':
    case 'i':
    case 'o':
    case 'u':
    case 'x':
    case 'X':
      return Integer(s);
    case 'c':
      return Character(s);
    case 's':
      return String(s);
    case 'n':
      return Store(s);
    case 'p':
      return Runtime(s, "", Next<void*>());
    case 'f': {
      const double v = Next<double>();
      bool failed = false;
      if (Fixed(s, v, &failed)) return !failed;
      return Runtime(s, "", v);
    }
    default:  // e E g G: always a double
      return Runtime(s, "", Next<double>());
  }
}

bool Engine::Integer(const Directive& s) {
  const bool is_signed = s.conv == 'd' || s.conv == 'i';
  uint64_t bits;
  int int_value = 0;
  switch (s.mod) {
    case Mod::kL:
      bits = static_cast<uint64_t>(Next<long>());
      break;
    case Mod::kLL:
      bits = static_cast<uint64_t>(Next<long long>());
      break;
    case Mod::kJ:
      bits = static_cast<uint64_t>(Next<intmax_t>());
      break;
    case Mod::kZ:
      bits = static_cast<uint64_t>(Next<size_t>());
      break;
    case Mod::kT:
      bits = static_cast<uint64_t>(Next<ptrdiff_t>());
      break;
    default:
      int_value = Next<int>();
      if (s.mod == Mod::kH) {
        bits = is_signed ? static_cast<uint64_t>(static_cast<short>(int_value))
                         : static_cast<uint64_t>(static_cast<unsigned short>(int_value));
      } else if (s.mod == Mod::kHH) {
        bits = is_signed ? static_cast<uint64_t>(static_cast<signed char>(int_value))
                         : static_cast<uint64_t>(static_cast<unsigned char>(int_value));
      } else {
        bits = is_signed ? static_cast<uint64_t>(static_cast<int64_t>(int_value))
                         : static_cast<uint64_t>(static_cast<unsigned>(int_value));
      }
      break;
  }

  if (s.flags & kGroup) {
    // Digit grouping depends on the locale: the C library does it.
    if (IsIntMod(s.mod)) {
      const char* mod = s.mod == Mod::kH ? "h" : s.mod == Mod::kHH ? "hh" : "";
      return Runtime(s, mod, int_value);
    }
    return Runtime(s, "ll", static_cast<long long>(bits));
  }

  if (MayBeTooLarge(s, 0) && Estimate(s, 0) >= kMaxEstimate) return false;

  // Everything else is defined by C to the character, so it is done here.
  bool negative = false;
  uint64_t magnitude = bits;
  if (is_signed && static_cast<int64_t>(bits) < 0) {
    negative = true;
    magnitude = 0 - bits;
  }
  char digits[24];
  char* d = digits + sizeof digits;
  if (s.conv == 'o') {
    for (uint64_t m = magnitude; m != 0; m >>= 3) *--d = static_cast<char>('0' + (m & 7));
  } else if (s.conv == 'x' || s.conv == 'X') {
    const char* hex = s.conv == 'x' ? "0123456789abcdef" : "0123456789ABCDEF";
    for (uint64_t m = magnitude; m != 0; m >>= 4) *--d = hex[m & 15];
  } else if (magnitude <= 0xFFFFFFFFu) {
    d = Decimal(static_cast<uint32_t>(magnitude), d);
  } else {
    d = Decimal(magnitude, d);
  }
  const size_t ndigits = static_cast<size_t>(digits + sizeof digits - d);
  const uint64_t min_digits = s.has_precision ? s.precision : 1;
  uint64_t zeros = min_digits > ndigits ? min_digits - ndigits : 0;
  if (s.conv == 'o' && (s.flags & kHash) && zeros == 0) zeros = 1;  // '#' forces a leading 0

  char head[3];
  size_t head_len = 0;
  if (is_signed) {
    if (negative) {
      head[head_len++] = '-';
    } else if (s.flags & kPlus) {
      head[head_len++] = '+';
    } else if (s.flags & kSpace) {
      head[head_len++] = ' ';
    }
  }
  if ((s.flags & kHash) && magnitude != 0 && (s.conv == 'x' || s.conv == 'X')) {
    head[head_len++] = '0';
    head[head_len++] = s.conv;
  }
  const uint64_t body = head_len + zeros + ndigits;
  const uint64_t total = s.width > body ? s.width : body;
  uint64_t lead_spaces = 0;
  uint64_t trail_spaces = 0;
  if (s.flags & kMinus) {
    trail_spaces = total - body;
  } else if ((s.flags & kZero) && !s.has_precision) {
    zeros += total - body;
  } else {
    lead_spaces = total - body;
  }

  if (total <= out_.Room()) {
    char* o = out_.End();
    if (lead_spaces != 0) {
      memset(o, ' ', static_cast<size_t>(lead_spaces));
      o += lead_spaces;
    }
    for (size_t i = 0; i < head_len; ++i) *o++ = head[i];
    if (zeros != 0) {
      memset(o, '0', static_cast<size_t>(zeros));
      o += zeros;
    }
    memcpy(o, d, ndigits);
    o += ndigits;
    if (trail_spaces != 0) memset(o, ' ', static_cast<size_t>(trail_spaces));
    out_.Commit(static_cast<size_t>(total));
  } else if (!out_.Fill(' ', static_cast<size_t>(lead_spaces)) || !out_.Append(head, head_len) ||
             !out_.Fill('0', static_cast<size_t>(zeros)) || !out_.Append(d, ndigits) ||
             !out_.Fill(' ', static_cast<size_t>(trail_spaces))) {
    return false;
  }
  n_ += total;
  return true;
}

bool Engine::Character(const Directive& s) {
  if (s.mod == Mod::kL) return Runtime(s, "l", Next<wint_t>());
  int value;
  if (IsIntMod(s.mod)) {
    value = Next<int>();
  } else {
    value = static_cast<int>(Next<long long>());
  }
  if ((s.flags & ~static_cast<unsigned>(kMinus)) != 0 || s.has_precision) return Runtime(s, "", value);
  if (MayBeTooLarge(s, 0) && Estimate(s, 0) >= kMaxEstimate) return false;
  const uint64_t total = s.width > 1 ? s.width : 1;
  const char ch = static_cast<char>(value);
  if (ch != '\0') return Padded(s, &ch, 1, total);
  // The text stops at the NUL; the count still includes it and the padding.
  if ((s.flags & kMinus) == 0 && !out_.Fill(' ', static_cast<size_t>(total - 1))) return false;
  n_ += total;
  return true;
}

bool Engine::String(const Directive& s) {
  if (s.mod == Mod::kL) {
    const wchar_t* w = Next<const wchar_t*>();
    uint64_t bytes = 0;
    if (w != nullptr) {
      const size_t max_chars = s.has_precision ? static_cast<size_t>(s.precision) : SIZE_MAX;
      bytes = static_cast<uint64_t>(wcsnlen(w, max_chars)) * MB_CUR_MAX;
    }
    return Runtime(s, "l", w, bytes);
  }
  const char* str = Next<const char*>();
  if (str == nullptr) return Runtime(s, "", str, 0);  // the C library's "(null)"
  const size_t len = s.has_precision ? strnlen(str, static_cast<size_t>(s.precision)) : strlen(str);
  if ((s.flags & ~static_cast<unsigned>(kMinus)) != 0) return Runtime(s, "", str, len);
  if (MayBeTooLarge(s, len) && Estimate(s, len) >= kMaxEstimate) return false;
  const uint64_t total = s.width > len ? s.width : len;
  if (total == len) {
    if (!out_.Append(str, len)) return false;
    n_ += len;
    return true;
  }
  return Padded(s, str, len, total);
}

// %f for the values where the exact decimal is cheap: finite, below 2^64
// in magnitude, at most 9 decimals, rounding to nearest, a '.' radix and no
// grouping. The value is m * 2^e exactly, so value * 10^p is an exact
// 128-bit fraction, rounded half to even as glibc does in that mode.
// Anything else goes to the C library. False when not handled.
bool Engine::Fixed(const Directive& s, double v, bool* failed) {
  const uint64_t precision = s.has_precision ? s.precision : 6;
  if (precision > 9 || (s.flags & (kGroup | kHash)) != 0 || !isfinite(v) || fabs(v) >= 18446744073709551616.0) {
    return false;
  }
  if (fegetround() != FE_TONEAREST) return false;
  const char* radix = nl_langinfo(RADIXCHAR);
  if (radix == nullptr || radix[0] != '.' || radix[1] != '\0') return false;
  if (MayBeTooLarge(s, 0) && Estimate(s, 0) >= kMaxEstimate) {
    *failed = true;
    return true;
  }

  static constexpr uint32_t kPow10[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};
  int exponent;
  const double mantissa = frexp(fabs(v), &exponent);  // v = mantissa * 2^exponent, 0.5 <= mantissa < 1
  const uint64_t m = static_cast<uint64_t>(ldexp(mantissa, 53));  // exact: 53 bits
  const int e = exponent - 53;                                     // v = m * 2^e
  const U128 scaled = static_cast<U128>(m) * kPow10[precision];
  U128 q;
  if (m == 0) {
    q = 0;
  } else if (e >= 0) {
    q = scaled << e;  // below 2^64 * 10^9: fits
  } else if (-e >= 128) {
    q = 0;  // far below half a unit of the last place
  } else {
    const int k = -e;
    q = scaled >> k;
    const U128 rest = scaled & ((static_cast<U128>(1) << k) - 1);
    const U128 half = static_cast<U128>(1) << (k - 1);
    if (rest > half || (rest == half && (q & 1) != 0)) ++q;
  }
  const uint64_t int_part = static_cast<uint64_t>(q / kPow10[precision]);
  const uint32_t frac_part = static_cast<uint32_t>(q % kPow10[precision]);

  char text[40];
  char* end = text + sizeof text;
  char* d = end;
  if (precision > 0) {
    uint32_t f = frac_part;
    for (uint64_t i = 0; i < precision; ++i) {
      *--d = static_cast<char>('0' + f % 10);
      f /= 10;
    }
    *--d = '.';
  }
  char* int_end = d;
  d = Decimal(int_part, d);
  if (d == int_end) *--d = '0';
  const size_t body_len = static_cast<size_t>(end - d);

  char sign = 0;
  if (signbit(v)) {
    sign = '-';
  } else if (s.flags & kPlus) {
    sign = '+';
  } else if (s.flags & kSpace) {
    sign = ' ';
  }
  const uint64_t body = body_len + (sign != 0 ? 1 : 0);
  const uint64_t total = s.width > body ? s.width : body;
  const uint64_t pad = total - body;
  bool ok;
  if (s.flags & kMinus) {
    ok = (sign == 0 || out_.Append(&sign, 1)) && out_.Append(d, body_len) && out_.Fill(' ', static_cast<size_t>(pad));
  } else if (s.flags & kZero) {
    ok = (sign == 0 || out_.Append(&sign, 1)) && out_.Fill('0', static_cast<size_t>(pad)) && out_.Append(d, body_len);
  } else {
    ok = out_.Fill(' ', static_cast<size_t>(pad)) && (sign == 0 || out_.Append(&sign, 1)) && out_.Append(d, body_len);
  }
  if (!ok) {
    *failed = true;
    return true;
  }
  n_ += total;
  return true;
}

bool Engine::Store(const Directive& s) {
  void* target = Next<void*>();
  if (target == nullptr) return true;
  const size_t length = out_.size();
  switch (s.mod) {
    case Mod::kHH:
      *static_cast<signed char*>(target) = static_cast<signed char>(length);
      break;
    case Mod::kH:
      *static_cast<short*>(target) = static_cast<short>(length);
      break;
    case Mod::kL:
      *static_cast<long*>(target) = static_cast<long>(length);
      break;
    case Mod::kLL:
      *static_cast<long long*>(target) = static_cast<long long>(length);
      break;
    case Mod::kJ:
      *static_cast<intmax_t*>(target) = static_cast<intmax_t>(length);
      break;
    case Mod::kZ:
      *static_cast<size_t*>(target) = length;
      break;
    case Mod::kT:
      *static_cast<ptrdiff_t*>(target) = static_cast<ptrdiff_t>(length);
      break;
    default:
      *static_cast<int*>(target) = static_cast<int>(length);
      break;
  }
  return true;
}

}  // namespace

// --- Entry points ----------------------------------------------------------------

int RunEngine(Sink& out, uint32_t limit, const char* format, va_list args, EngineStats* stats) noexcept {
  out.Clear();
  // A count must fit the int result.
  const uint64_t effective = limit < 0x7FFFFFFFu ? limit : 0x7FFFFFFFu;
  out.SetKeep(effective);
  va_list ap;
  va_copy(ap, args);
  Engine engine(out, effective, ap, stats);
  const int result = engine.Run(format);
  va_end(ap);
  out.Terminate();
  return result;
}

long CountConversions(const char* format) noexcept {
  if (format == nullptr) return -1;
  long count = 0;
  const char* p = format;
  while (*p != '\0') {
    if (*p != '%') {
      ++p;
      continue;
    }
    size_t run = 0;
    while (*p == '%') {
      ++run;
      ++p;
    }
    if (run & 1) {
      if (*p == '\0') return -1;
      ++count;
    }
  }
  return count;
}

int FormatIntoBuffer(char* buffer, unsigned int size, const char* format, va_list args) noexcept {
  if (buffer == nullptr || format == nullptr || size == 0) return -1;
  Sink sink;
  const int n = RunEngine(sink, size, format, args);
  if (n < 0) return -1;
  // What StrNCpyIntoBuf(buffer, text, size - 1, size) writes: the text cut
  // to size - 1 characters (when '%..%' specifications made it longer than
  // its count), then NULs to the end of the buffer. The sink's length is
  // known and its text holds no NUL, so nothing needs measuring again.
  size_t len = sink.size();
  if (len > size - 1) len = size - 1;
  memcpy(buffer, sink.data(), len);
  memset(buffer + len, 0, size - len);
  return n;
}

}  // namespace qx::formatting

// --- Exported plain functions ---------------------------------------------------

#include <qxcommon/strings.h>

int sprintfn(char* buffer, unsigned int size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = qx::formatting::FormatIntoBuffer(buffer, size, format, args);
  va_end(args);
  return n;
}

// --- CCString -------------------------------------------------------------------

int xvsnprintf(CCString& out, unsigned int limit, const char* format, va_list args) noexcept {
  if (format == nullptr) return -1;
  // The text is formatted aside and put in place only once every argument
  // has been read, so an argument may point into `out` itself.
  qx::formatting::Sink sink;
  const int n = qx::formatting::RunEngine(sink, limit, format, args);
  if (out.capacity != 0) {
    out.buffer[0] = '\0';
    out.length = 0;
  }
  const size_t len = sink.size();
  if (len >= 0xFFFFFFFFu) return -1;
  // At least 128 bytes, so ordinary formats never grow the string again.
  if (out.RatifyBuffer(len > 127 ? static_cast<unsigned int>(len) : 127u) != 0) return -1;
  out.buffer[120] = '\0';
  memcpy(out.buffer, sink.data(), len);
  out.buffer[len] = '\0';
  out.length = static_cast<uint32_t>(len);
  return n;
}

int CCString::Format(const char* format, va_list args) noexcept {
  if (format == nullptr) return -1;
  return xvsnprintf(*this, 0x7FFFFFFFu, format, args) < 0 ? -1 : 0;
}

int CCString::Format(const char* format, ...) noexcept {
  if (format == nullptr) return -1;
  va_list args;
  va_start(args, format);
  const int n = xvsnprintf(*this, 0x7FFFFFFFu, format, args);
  va_end(args);
  return n < 0 ? -1 : 0;
}

int CCString::FormatNVARGS(int count, const char* format, ...) noexcept {
  const long conversions = qx::formatting::CountConversions(format);
  if (conversions < 0 || conversions != count) return -1;
  va_list args;
  va_start(args, format);
  const int n = xvsnprintf(*this, 0x7FFFFFFFu, format, args);
  va_end(args);
  return n < 0 ? -1 : 0;
}
