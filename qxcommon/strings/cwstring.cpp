// qxcommon/strings/cwstring.cpp — the owning string of 16-bit units, and the
// CCString conversions from it.
//
// Units are unsigned short, never wchar_t (32 bits here). The C library's
// wide functions therefore cannot be used on the buffer: searching and
// comparing are done here unit by unit, numbers are read by narrowing the
// leading ASCII units and handing them to the 8-bit readers, and collation
// widens both texts to wchar_t first.
//
// Invalid input:
//   - UTF-8 the decoder refuses: the units decoded before the bad sequence
//     are kept, terminated; the conversion still reports 0
#include <qxcommon/strings.h>

#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include "strings/growth.h"
#include "strings/text8.h"
#include "strings/wide.h"

extern "C" {
// Collation by wide language tag lives with the locale functions; until they
// are linked in, the current locale's collation stands in.
int locale_wcscoll(const unsigned short* locale, const unsigned short* s1, const unsigned short* s2)
    __attribute__((weak));
}

#if UINTPTR_MAX == UINT64_MAX
static_assert(sizeof(CWString) == 32, "CWString layout changed");
#endif

namespace {

const unsigned short kEmptyWide[1] = {0};

unsigned short* SharedEmptyWide() noexcept { return const_cast<unsigned short*>(kEmptyWide); }

// The leading ASCII units of `w` as 8-bit text, for the number readers. A
// number is never longer than the stack area unless it is padded with
// zeros or white space; such text gets a heap copy, and when memory is
// short the first part is read.
class Narrowed {
 public:
  explicit Narrowed(const unsigned short* w) noexcept {
    size_t n = 0;
    while (w[n] != 0 && w[n] < 0x80) ++n;
    char* dst = local_;
    if (n >= sizeof local_) {
      heap_ = static_cast<char*>(qx::Malloc(n + 1));
      if (heap_ != nullptr) {
        dst = heap_;
      } else {
        n = sizeof local_ - 1;
      }
    }
    for (size_t i = 0; i < n; ++i) dst[i] = static_cast<char>(w[i]);
    dst[n] = '\0';
    text_ = dst;
  }
  ~Narrowed() { qx::Free(heap_); }
  Narrowed(const Narrowed&) = delete;
  Narrowed& operator=(const Narrowed&) = delete;
  const char* text() const noexcept { return text_; }

 private:
  char local_[128];
  char* heap_ = nullptr;
  const char* text_ = local_;
};

// `w` widened to wchar_t in a block from the seam (null when memory is short).
wchar_t* Widen(const unsigned short* w) noexcept {
  const size_t n = qx::WideLength(w);
  wchar_t* out = static_cast<wchar_t*>(qx::Malloc((n + 1) * sizeof(wchar_t)));
  if (out == nullptr) return nullptr;
  for (size_t i = 0; i <= n; ++i) out[i] = static_cast<wchar_t>(w[i]);
  return out;
}

int CompareUnits(const unsigned short* a, const unsigned short* b) noexcept {
  while (*a != 0 && *a == *b) {
    ++a;
    ++b;
  }
  return static_cast<int>(*a) - static_cast<int>(*b);
}

}  // namespace

// --- Construction, assignment ------------------------------------------------------

CWString::CWString() noexcept { Init(); }

CWString::CWString(const unsigned short* s) noexcept {
  Init();
  if (s != nullptr) (void)Copy(s);
}

CWString::CWString(const CWString& other) noexcept : ValidityChecker(other) {
  Init();
  (void)Copy(other.buffer);
}

CWString::CWString(const char* s) noexcept {
  Init();
  if (s != nullptr) (void)ConvertBtoA(s);
}

CWString::CWString(const CCString& s) noexcept {
  Init();
  if (s.GetPointer() != nullptr) (void)ConvertBtoA(s.GetPointer());
}

CWString::~CWString() { Free(); }

CWString& CWString::operator=(const unsigned short* s) noexcept {
  (void)Copy(s);
  return *this;
}

CWString& CWString::operator=(const CWString& other) noexcept {
  (void)Copy(other.buffer);
  return *this;
}

CWString& CWString::operator=(const char* s) noexcept {
  (void)ConvertBtoA(s);
  return *this;
}

CWString& CWString::operator=(const CCString& s) noexcept {
  (void)ConvertBtoA(s.GetPointer());
  return *this;
}

void CWString::Init() noexcept {
  capacity = 0;
  length = 0;
  buffer = SharedEmptyWide();
}

void CWString::Free() noexcept {
  if (capacity != 0) qx::Free(buffer);
  Init();
}

long CWString::RatifyBuffer(unsigned int units) noexcept {
  if (units == 0xFFFFFFFFu) return -1;
  return qx::GrowBuffer(buffer, capacity, length, units) ? 0 : -1;
}

// --- Copying -----------------------------------------------------------------------------

long CWString::Assign(const unsigned short* s, size_t k) noexcept {
  const bool inside = capacity != 0 && s >= buffer && s < buffer + capacity;
  if (k + 1 > capacity) {
    const size_t offset = inside ? static_cast<size_t>(s - buffer) : 0;
    if (!qx::GrowBuffer(buffer, capacity, length, k)) return -1;
    if (inside) s = buffer + offset;
  }
  if (!inside) {
    memcpy(buffer, s, k * sizeof(unsigned short));
  } else if (s != buffer) {
    memmove(buffer, s, k * sizeof(unsigned short));
  }
  buffer[k] = 0;
  length = static_cast<uint32_t>(k);
  return 0;
}

long CWString::Copy(const unsigned short* s) noexcept {
  if (s == nullptr) {
    Free();
    return 0;
  }
  return Assign(s, qx::WideLength(s));
}

long CWString::SetCharAt(unsigned short c, unsigned int i) noexcept {
  if (i == 0xFFFFFFFFu || !qx::GrowBuffer(buffer, capacity, length, static_cast<uint64_t>(i) + 1)) return -1;
  buffer[i] = c;
  if (i == length && c != 0) {
    ++length;
    buffer[length] = 0;
  } else if (i < length && c == 0) {
    length = i;
  }
  return 0;
}

long CWString::CopyIntoBuffer(unsigned short* dst, unsigned int size) const noexcept {
  if (dst == nullptr || size <= length) return -1;
  memcpy(dst, buffer, (static_cast<size_t>(length) + 1) * sizeof(unsigned short));
  return 0;
}

long CWString::ConvertBtoA(const char* s) noexcept {
  if (s == nullptr) {
    Free();
    return 0;
  }
  // A UTF-8 sequence never yields more units than it has bytes.
  const size_t bytes = strlen(s);
  if (bytes >= 0x7FFFFFFFu || !qx::GrowBuffer(buffer, capacity, length, bytes)) return -1;
  // The decoder leaves the units before a sequence it refuses without a
  // terminator; clearing the positions it can reach first makes sure one
  // follows them. The length is the text up to the first 0 unit, which an
  // overlong form of NUL (0xC0 0x80) also produces.
  memset(buffer, 0, (bytes + 1) * sizeof(unsigned short));
  (void)xUTF8ToUnicode(buffer, s, capacity, -1);
  length = static_cast<uint32_t>(qx::WideLength(buffer));
  return 0;
}

// --- Searching, comparing -----------------------------------------------------------

long CWString::FindChar(unsigned short c) const noexcept {
  if (c == 0) return -1;
  for (uint32_t i = 0; i < length; ++i)
    if (buffer[i] == c) return static_cast<long>(i);
  return -1;
}

long CWString::FindFirstOfSet(const unsigned short* set) const noexcept {
  if (set == nullptr) return -1;
  for (uint32_t i = 0; buffer[i] != 0; ++i)
    for (const unsigned short* p = set; *p != 0; ++p)
      if (*p == buffer[i]) return static_cast<long>(i);
  return -1;
}

int CWString::Compare(const unsigned short* s) const noexcept {
  return s == nullptr ? -1 : CompareUnits(buffer, s);
}

int CWString::LocCompare(const unsigned short* locale, const unsigned short* s) const noexcept {
  if (s == nullptr) return -1;
  if (locale_wcscoll != nullptr) return locale_wcscoll(locale, buffer, s);
  wchar_t* a = Widen(buffer);
  wchar_t* b = a == nullptr ? nullptr : Widen(s);
  const int r = b != nullptr ? wcscoll(a, b) : CompareUnits(buffer, s);
  qx::Free(a);
  qx::Free(b);
  return r;
}

// --- Numbers, trimming -----------------------------------------------------------------

long CWString::ToLong(int base) const noexcept { return qx::text8::ToLong(Narrowed(buffer).text(), base); }

unsigned long CWString::ToULong(int base) const noexcept {
  return qx::text8::ToULong(Narrowed(buffer).text(), base);
}

double CWString::ToDouble() const noexcept { return qx::text8::ToDouble(Narrowed(buffer).text()); }

long CWString::TrimLeft() noexcept {
  if (capacity == 0) return -1;
  uint32_t i = 0;
  while (i < length && qx::text8::IsWhite(buffer[i])) ++i;
  if (i != 0) {
    memmove(buffer, buffer + i, (static_cast<size_t>(length - i) + 1) * sizeof(unsigned short));
    length -= i;
  }
  return 0;
}

long CWString::TrimRight() noexcept {
  if (capacity == 0) return 0;
  while (length > 0 && qx::text8::IsWhite(buffer[length - 1])) --length;
  buffer[length] = 0;
  return 0;
}

// --- CCString from wide text -------------------------------------------------------------

CCString::CCString(const CWString& w) noexcept {
  Init();
  if (w.GetPointer() != nullptr) (void)ConvertBtoA(w.GetPointer());
}

CCString& CCString::operator=(const CWString& w) noexcept {
  (void)ConvertBtoA(w.GetPointer());
  return *this;
}
