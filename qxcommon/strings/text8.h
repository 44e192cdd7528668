// qxcommon/strings/text8.h — the read-only operations of the 8-bit strings
// over (text, length), so C8String and the constant-pointer view behave as
// CCString does without copying its members.
//
// Number parsing saturates to 32 bits, as the 32-bit runtime the interface
// was designed for did, whatever the width of long here.
#pragma once

#include <ctype.h>
#include <errno.h>
#include <locale.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

extern "C" {
// Collation by language tag lives with the locale functions; until they are
// linked in, the current locale's collation stands in.
int locale_strcoll(const char* locale, const char* s1, const char* s2) __attribute__((weak));
}

namespace qx::text8 {

/// The fixed white-space set of every string class (the C locale's).
inline bool IsWhite(unsigned int c) noexcept { return c == ' ' || (c >= 9 && c <= 13); }

inline long FindChar(const char* b, uint32_t len, char c) noexcept {
  if (c == '\0') return -1;
  const void* p = memchr(b, c, len);
  return p == nullptr ? -1 : static_cast<long>(static_cast<const char*>(p) - b);
}

inline long RevFindChar(const char* b, uint32_t len, char c) noexcept {
  if (c == '\0') return static_cast<long>(len);
  const char* p = static_cast<const char*>(memrchr(b, c, len));
  return p == nullptr ? -1 : static_cast<long>(p - b);
}

inline long FindFirstOfSet(const char* b, const char* set) noexcept {
  if (set == nullptr) return -1;
  const size_t i = strcspn(b, set);
  return b[i] == '\0' ? -1 : static_cast<long>(i);
}

inline long FindSetExclusion(const char* b, const char* set) noexcept {
  if (set == nullptr) return 0;
  const size_t i = strspn(b, set);
  return b[i] == '\0' ? -1 : static_cast<long>(i);
}

inline long FindSubString(const char* b, uint32_t len, const char* s) noexcept {
  if (s == nullptr) return 0;
  if (s[0] == '\0') return len == 0 ? -1 : 0;
  const void* p = memmem(b, strlen(b), s, strlen(s));
  return p == nullptr ? -1 : static_cast<long>(static_cast<const char*>(p) - b);
}

inline int Compare(const char* b, const char* s) noexcept { return s == nullptr ? -1 : strcmp(b, s); }
inline int ICompare(const char* b, const char* s) noexcept { return s == nullptr ? -1 : strcasecmp(b, s); }
inline int NCompare(const char* b, const char* s, unsigned int n) noexcept {
  return s == nullptr ? -1 : strncmp(b, s, n);
}
inline int NICompare(const char* b, const char* s, unsigned int n) noexcept {
  return s == nullptr ? -1 : strncasecmp(b, s, n);
}

inline int LocCompare(const char* b, const char* locale, const char* s) noexcept {
  if (s == nullptr) return -1;
  if (locale_strcoll != nullptr) return locale_strcoll(locale, b, s);
  return strcoll(b, s);
}

inline long CopyIntoBuffer(const char* b, uint32_t len, char* dst, unsigned int size) noexcept {
  if (dst == nullptr || size <= len) return -1;
  memcpy(dst, b, static_cast<size_t>(len) + 1);
  return 0;
}

inline long ToLong(const char* b, int base) noexcept {
  errno = 0;
  const long long v = strtoll(b, nullptr, base);
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<long>(v);
}

inline unsigned long ToULong(const char* b, int base) noexcept {
  errno = 0;
  const unsigned long long v = strtoull(b, nullptr, base);
  if (errno == ERANGE) return 0xFFFFFFFFul;
  // The sign as strtoull saw it: after the locale's white space.
  const char* s = b;
  while (isspace(static_cast<unsigned char>(*s))) ++s;
  if (*s == '-') {
    const unsigned long long magnitude = 0ull - v;
    if (magnitude > 0xFFFFFFFFull) return 0xFFFFFFFFul;
    return static_cast<uint32_t>(0u - static_cast<uint32_t>(magnitude));
  }
  return v > 0xFFFFFFFFull ? 0xFFFFFFFFul : static_cast<unsigned long>(v);
}

inline double ToDouble(const char* b) noexcept {
  // '.' always reads, whatever locale the host chose; the locale's own
  // separator reads too.
  static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  char* end = nullptr;
  const double v = c != static_cast<locale_t>(nullptr) ? strtod_l(b, &end, c) : strtod(b, &end);
  const char* point = localeconv()->decimal_point;
  if (end != nullptr && point != nullptr && point[0] != '\0' && strcmp(point, ".") != 0 &&
      strncmp(end, point, strlen(point)) == 0) {
    return strtod(b, nullptr);
  }
  return v;
}

}  // namespace qx::text8
