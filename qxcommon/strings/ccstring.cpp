// qxcommon/strings/ccstring.cpp — the owning 8-bit string.
//
// Sources may lie inside the string's own buffer (s.Concat(s), s.Copy(s + 3),
// s.NCopy(s.GetPointer() + 1, 4)): every copying member measures the source
// once, remembers its offset when it points into the buffer, grows, derives
// the pointer again from the (possibly new) buffer and moves exactly the
// counted bytes. Sizes are summed in 64 bits (see growth.h).
#include <qxcommon/strings.h>
#include <qxcommon/system.h>

#include <ctype.h>
#include <errno.h>
#include <limits.h>
#include <locale.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "strings/growth.h"
#include "strings/wide.h"

extern "C" {
// Collation by language tag lives with the locale functions; until they are
// linked in, the current locale's collation stands in.
int locale_strcoll(const char* locale, const char* s1, const char* s2) __attribute__((weak));
}

#if UINTPTR_MAX == UINT64_MAX
// Hosts built against the header embed the object; its layout (virtual
// table, self pointer, capacity, length, buffer) must not drift.
static_assert(sizeof(CCString) == 32, "CCString layout changed");
#endif

namespace {

// The text of every unallocated string. It sits in read-only memory, so a
// stray write through (char*)(const char*)s faults at once instead of
// corrupting every empty string in the process.
const char kSharedEmpty[1] = "";

char* SharedEmpty() noexcept { return const_cast<char*>(kSharedEmpty); }

constexpr char kWhiteSpace[] = "\t\n\v\f\r ";

bool IsWhite(char c) noexcept { return c != '\0' && strchr(kWhiteSpace, c) != nullptr; }

}  // namespace

// --- Construction, assignment --------------------------------------------------

CCString::CCString() noexcept { Init(); }

CCString::CCString(const char* s) noexcept {
  Init();
  if (s != nullptr) (void)Copy(s);
}

CCString::CCString(const CCString& other) noexcept : ValidityChecker(other) {
  Init();
  (void)Copy(other.buffer);
}

CCString::CCString(CCString&& other) noexcept : ValidityChecker(other) {
  capacity = other.capacity;
  length = other.length;
  buffer = other.buffer;
  other.Init();
}

CCString::CCString(const unsigned short* w) noexcept {
  Init();
  if (w != nullptr) (void)ConvertBtoA(w);
}

CCString::~CCString() { Free(); }

CCString& CCString::operator=(const CCString& other) noexcept {
  (void)Copy(other.buffer);
  return *this;
}

CCString& CCString::operator=(const char* s) noexcept {
  (void)Copy(s);
  return *this;
}

CCString& CCString::operator=(const unsigned short* w) noexcept {
  (void)ConvertBtoA(w);
  return *this;
}

void CCString::Init() noexcept {
  capacity = 0;
  length = 0;
  buffer = SharedEmpty();
}

void CCString::Free() noexcept {
  if (capacity != 0) qx::Free(buffer);
  Init();
}

long CCString::Ratify(uint64_t n) noexcept {
  return qx::GrowBuffer(buffer, capacity, length, n) ? 0 : -1;
}

long CCString::RatifyBuffer(unsigned int n) noexcept {
  if (n == 0xFFFFFFFFu) return -1;
  return Ratify(n);
}

// Replaces the text with the k bytes at s, after making room for `room`
// characters (the callers' own growth requests differ by one).
long CCString::Assign(const char* s, size_t k, uint64_t room) noexcept {
  const bool inside = capacity != 0 && s >= buffer && s < buffer + capacity;
  if (room + 1 > capacity) {
    const size_t offset = inside ? static_cast<size_t>(s - buffer) : 0;
    if (Ratify(room) != 0) return -1;
    if (inside) s = buffer + offset;
  }
  if (!inside) {
    memcpy(buffer, s, k);
  } else if (s != buffer) {
    memmove(buffer, s, k);
  }
  buffer[k] = '\0';
  length = static_cast<uint32_t>(k);
  return 0;
}

long CCString::Append(const char* s, size_t k) noexcept {
  const bool inside = capacity != 0 && s >= buffer && s < buffer + capacity;
  const uint64_t room = static_cast<uint64_t>(length) + k + 1;
  if (room + 1 > capacity) {
    const size_t offset = inside ? static_cast<size_t>(s - buffer) : 0;
    if (Ratify(room) != 0) return -1;
    if (inside) s = buffer + offset;
  }
  if (inside) {
    memmove(buffer + length, s, k);
  } else {
    memcpy(buffer + length, s, k);
  }
  length += static_cast<uint32_t>(k);
  buffer[length] = '\0';
  return 0;
}

// --- Copying and appending --------------------------------------------------------

long CCString::Copy(const char* s) noexcept {
  if (s == nullptr) {
    Free();
    return 0;
  }
  const size_t k = strlen(s);
  return Assign(s, k, k);
}

long CCString::NCopy(const char* s, unsigned int n) noexcept {
  if (s == nullptr) return 0;
  const size_t k = strnlen(s, n);
  return Assign(s, k, static_cast<uint64_t>(k) + 1);
}

long CCString::Concat(const char* s) noexcept {
  if (s == nullptr) return 0;
  return Append(s, strlen(s));
}

long CCString::NConcat(const char* s, unsigned int n) noexcept {
  if (s == nullptr) return 0;
  return Append(s, strnlen(s, n));
}

long CCString::CopyIntoBuffer(char* dst, unsigned int size) const noexcept {
  if (dst == nullptr || size <= length) return -1;
  memcpy(dst, buffer, static_cast<size_t>(length) + 1);
  return 0;
}

long CCString::SetCharAt(char c, unsigned int i) noexcept {
  if (i == 0xFFFFFFFFu || Ratify(static_cast<uint64_t>(i) + 1) != 0) return -1;
  buffer[i] = c;
  if (i == length && c != '\0') {
    ++length;
    buffer[length] = '\0';
  } else if (i < length && c == '\0') {
    length = i;
  }
  return 0;
}

// --- Searching ---------------------------------------------------------------------

long CCString::FindChar(char c) const noexcept {
  if (c == '\0') return -1;
  const void* p = memchr(buffer, c, length);
  return p == nullptr ? -1 : static_cast<long>(static_cast<const char*>(p) - buffer);
}

long CCString::RevFindChar(char c) const noexcept {
  if (c == '\0') return static_cast<long>(length);
  const char* p = static_cast<const char*>(memrchr(buffer, c, length));
  return p == nullptr ? -1 : static_cast<long>(p - buffer);
}

long CCString::FindFirstOfSet(const char* set) const noexcept {
  if (set == nullptr) return -1;
  const size_t i = strcspn(buffer, set);
  return buffer[i] == '\0' ? -1 : static_cast<long>(i);
}

long CCString::FindSetExclusion(const char* set) const noexcept {
  if (set == nullptr) return 0;
  const size_t i = strspn(buffer, set);
  return buffer[i] == '\0' ? -1 : static_cast<long>(i);
}

long CCString::FindSubString(const char* s) const noexcept {
  if (s == nullptr) return 0;
  if (s[0] == '\0') return length == 0 ? -1 : 0;
  // The text may hold NULs a tokenizing left behind: the search stops at
  // the first one, as a search over the C string does.
  const void* p = memmem(buffer, strlen(buffer), s, strlen(s));
  return p == nullptr ? -1 : static_cast<long>(static_cast<const char*>(p) - buffer);
}

CCString CCString::ScanForSet(const char* set) const noexcept {
  CCString out;
  if (set != nullptr) {
    const char* p = strpbrk(buffer, set);
    if (p != nullptr) (void)out.Copy(p);
  }
  return out;
}

CCString CCString::FindToken(const char* delims, char** context) noexcept {
  CCString out;
  // The position is kept per thread and shared with xStrtok.
  const char* token = xStrtok(capacity != 0 ? buffer : nullptr, delims, context);
  if (token != nullptr) (void)out.Copy(token);
  return out;
}

// --- Comparing -------------------------------------------------------------------------

int CCString::Compare(const char* s) const noexcept { return s == nullptr ? -1 : strcmp(buffer, s); }

int CCString::ICompare(const char* s) const noexcept {
  return s == nullptr ? -1 : strcasecmp(buffer, s);
}

int CCString::NCompare(const char* s, unsigned int n) const noexcept {
  return s == nullptr ? -1 : strncmp(buffer, s, n);
}

int CCString::NICompare(const char* s, unsigned int n) const noexcept {
  return s == nullptr ? -1 : strncasecmp(buffer, s, n);
}

int CCString::LocCompare(const char* locale, const char* s) const noexcept {
  if (s == nullptr) return -1;
  if (locale_strcoll != nullptr) return locale_strcoll(locale, buffer, s);
  return strcoll(buffer, s);
}

// --- Extracting ---------------------------------------------------------------------------

CCString CCString::Left(unsigned int n) const noexcept {
  CCString out;
  (void)out.NCopy(buffer, n < length ? n : length);
  return out;
}

CCString CCString::Right(unsigned int n) const noexcept {
  CCString out;
  if (n <= length) (void)out.NCopy(buffer + (length - n), n);
  return out;
}

CCString CCString::Mid(unsigned int start, unsigned int count) const noexcept {
  CCString out;
  if (start < length) {
    const unsigned int rest = length - start;
    (void)out.NCopy(buffer + start, count < rest ? count : rest);
  }
  return out;
}

// --- Changing in place ----------------------------------------------------------------------

long CCString::TrimLeft() noexcept {
  if (capacity == 0) return -1;
  uint32_t i = 0;
  while (i < length && IsWhite(buffer[i])) ++i;
  if (i != 0) {
    memmove(buffer, buffer + i, length - i + 1);
    length -= i;
  }
  return 0;
}

long CCString::TrimRight() noexcept {
  if (capacity == 0) return 0;
  while (length > 0 && IsWhite(buffer[length - 1])) --length;
  buffer[length] = '\0';
  return 0;
}

long CCString::ToUpper() noexcept {
  if (capacity == 0) return -1;
  for (uint32_t i = 0; i < length; ++i)
    buffer[i] = static_cast<char>(toupper(static_cast<unsigned char>(buffer[i])));
  return 0;
}

long CCString::ToLower() noexcept {
  if (capacity == 0) return -1;
  for (uint32_t i = 0; i < length; ++i)
    buffer[i] = static_cast<char>(tolower(static_cast<unsigned char>(buffer[i])));
  return 0;
}

long CCString::ReplaceChars(const char* set, char c) noexcept {
  if (set == nullptr || set[0] == '\0') return 0;
  for (uint32_t i = 0; i < length; ++i) {
    if (strchr(set, buffer[i]) == nullptr) continue;
    buffer[i] = c;
    if (c == '\0') {
      // The length always matches the visible text.
      length = i;
      break;
    }
  }
  return 0;
}

long CCString::RemoveFirstChar() noexcept {
  if (length == 0) return -1;
  memmove(buffer, buffer + 1, length);  // the terminator moves too
  --length;
  return 0;
}

long CCString::Reverse() noexcept {
  if (capacity == 0) return -1;
  for (uint32_t i = 0, j = length; i + 1 < j; ++i, --j) {
    const char t = buffer[i];
    buffer[i] = buffer[j - 1];
    buffer[j - 1] = t;
  }
  return 0;
}

// --- Conversions -----------------------------------------------------------------------------

long CCString::LongToString(long value, unsigned int base) noexcept {
  if (base < 2 || base > 36) return -1;
  // The value is a 32-bit quantity whatever the width of long here.
  const int32_t v = static_cast<int32_t>(value);
  uint32_t magnitude = v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
  char digits[34];  // 32 binary digits, the sign, the NUL
  size_t n = 0;
  do {
    const uint32_t d = magnitude % base;
    digits[n++] = static_cast<char>(d < 10 ? '0' + d : 'A' + (d - 10));
    magnitude /= base;
  } while (magnitude != 0);
  if (v < 0) digits[n++] = '-';
  for (size_t i = 0, j = n; i + 1 < j; ++i, --j) {
    const char t = digits[i];
    digits[i] = digits[j - 1];
    digits[j - 1] = t;
  }
  return Assign(digits, n, n);
}

long CCString::FloatToString(float value, unsigned int) noexcept {
  // The widest "%f" of a float is 39 integer digits, sign, point and 6 digits.
  char text[64];
  const double d = value;
  const int n = snprintf(text, sizeof text, "%f", d);
  if (n < 0 || static_cast<size_t>(n) >= sizeof text) return -1;
  size_t len = static_cast<size_t>(n);
  if (isfinite(d)) {
    // Whatever separator the locale wrote, the text says '.'.
    for (size_t i = 0; i < len; ++i) {
      const char c = text[i];
      if ((c < '0' || c > '9') && !(c == '-' && i == 0)) {
        text[i] = '.';
        break;
      }
    }
    while (len > 0 && text[len - 1] == '0') --len;
    if (len > 0 && text[len - 1] == '.') text[len++] = '0';
  }
  return Assign(text, len, len);
}

namespace {

// Leading white space and sign, as strtol sees them.
bool IsNegativeNumber(const char* s) noexcept {
  while (isspace(static_cast<unsigned char>(*s))) ++s;
  return *s == '-';
}

locale_t CLocale() noexcept {
  static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return c;
}

}  // namespace

long CCString::ToLong(int base) const noexcept {
  errno = 0;
  const long long v = strtoll(buffer, nullptr, base);
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<long>(v);
}

unsigned long CCString::ToULong(int base) const noexcept {
  errno = 0;
  const unsigned long long v = strtoull(buffer, nullptr, base);
  if (errno == ERANGE) return 0xFFFFFFFFul;
  if (IsNegativeNumber(buffer)) {
    const unsigned long long magnitude = 0ull - v;
    if (magnitude > 0xFFFFFFFFull) return 0xFFFFFFFFul;
    return static_cast<uint32_t>(0u - static_cast<uint32_t>(magnitude));
  }
  return v > 0xFFFFFFFFull ? 0xFFFFFFFFul : static_cast<unsigned long>(v);
}

double CCString::ToDouble() const noexcept {
  // Text the library wrote always has '.', whatever locale the host chose;
  // text written under a comma locale reads back through the locale.
  char* end = nullptr;
  const locale_t c = CLocale();
  const double v = c != static_cast<locale_t>(nullptr) ? strtod_l(buffer, &end, c) : strtod(buffer, &end);
  const char* point = localeconv()->decimal_point;
  if (end != nullptr && point != nullptr && point[0] != '\0' && strcmp(point, ".") != 0 &&
      strncmp(end, point, strlen(point)) == 0) {
    return strtod(buffer, nullptr);
  }
  return v;
}

long CCString::ConvertBtoA(const unsigned short* w) noexcept {
  if (w == nullptr) {
    Free();
    return 0;
  }
  const size_t units = qx::WideLength(w);
  if (Ratify(3 * static_cast<uint64_t>(units)) != 0) return -1;
  // Three bytes per unit always fit.
  if (xUnicodeToUTF8(buffer, w, capacity, static_cast<int>(units)) != 0) return -1;
  length = static_cast<uint32_t>(strlen(buffer));
  return 0;
}
