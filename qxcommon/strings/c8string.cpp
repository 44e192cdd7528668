// qxcommon/strings/c8string.cpp — the second owning 8-bit string.
//
// Its members mirror CCString's of the same names; the read-only ones share
// their code with the constant-pointer view (text8.h), the growth rule with
// every string class (growth.h).
#include <qxcommon/strings.h>

#include <string.h>

#include "strings/growth.h"
#include "strings/text8.h"
#include "strings/wide.h"

#if UINTPTR_MAX == UINT64_MAX
static_assert(sizeof(C8String) == 32, "C8String layout changed");
#endif

namespace {

// Read-only, so a stray write through the text of an unallocated string
// faults instead of corrupting every empty string.
const char kEmpty8[1] = "";

}  // namespace

C8String::C8String() noexcept { Init(); }

C8String::C8String(const char* s) noexcept {
  Init();
  if (s != nullptr) (void)Copy(s);
}

C8String::C8String(const C8String& other) noexcept : ValidityChecker(other) {
  Init();
  (void)Copy(other.buffer);
}

C8String::C8String(const unsigned short* w) noexcept {
  Init();
  if (w != nullptr) (void)ConvertBtoA(w);
}

C8String::C8String(const CWString& w) noexcept {
  Init();
  if (w.GetPointer() != nullptr) (void)ConvertBtoA(w.GetPointer());
}

C8String::~C8String() { Free(); }

C8String& C8String::operator=(const char* s) noexcept {
  (void)Copy(s);
  return *this;
}

C8String& C8String::operator=(const C8String& other) noexcept {
  (void)Copy(other.buffer);
  return *this;
}

C8String& C8String::operator=(const unsigned short* w) noexcept {
  (void)ConvertBtoA(w);
  return *this;
}

C8String& C8String::operator=(const CWString& w) noexcept {
  (void)ConvertBtoA(w.GetPointer());
  return *this;
}

void C8String::Init() noexcept {
  capacity = 0;
  length = 0;
  buffer = const_cast<char*>(kEmpty8);
}

void C8String::Free() noexcept {
  if (capacity != 0) qx::Free(buffer);
  Init();
}

long C8String::RatifyBuffer(unsigned int n) noexcept {
  if (n == 0xFFFFFFFFu) return -1;
  return qx::GrowBuffer(buffer, capacity, length, n) ? 0 : -1;
}

long C8String::Copy(const char* s) noexcept {
  if (s == nullptr) {
    Free();
    return 0;
  }
  const size_t k = strlen(s);
  const bool inside = capacity != 0 && s >= buffer && s < buffer + capacity;
  if (k + 1 > capacity) {
    const size_t offset = inside ? static_cast<size_t>(s - buffer) : 0;
    if (!qx::GrowBuffer(buffer, capacity, length, k)) return -1;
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

long C8String::SetCharAt(char c, unsigned int i) noexcept {
  if (i == 0xFFFFFFFFu || !qx::GrowBuffer(buffer, capacity, length, static_cast<uint64_t>(i) + 1)) return -1;
  buffer[i] = c;
  if (i == length && c != '\0') {
    ++length;
    buffer[length] = '\0';
  } else if (i < length && c == '\0') {
    length = i;
  }
  return 0;
}

long C8String::FindChar(char c) const noexcept { return qx::text8::FindChar(buffer, length, c); }
long C8String::FindFirstOfSet(const char* set) const noexcept { return qx::text8::FindFirstOfSet(buffer, set); }
int C8String::Compare(const char* s) const noexcept { return qx::text8::Compare(buffer, s); }
int C8String::LocCompare(const char* locale, const char* s) const noexcept {
  return qx::text8::LocCompare(buffer, locale, s);
}
long C8String::ToLong(int base) const noexcept { return qx::text8::ToLong(buffer, base); }
unsigned long C8String::ToULong(int base) const noexcept { return qx::text8::ToULong(buffer, base); }
double C8String::ToDouble() const noexcept { return qx::text8::ToDouble(buffer); }
long C8String::CopyIntoBuffer(char* dst, unsigned int size) const noexcept {
  return qx::text8::CopyIntoBuffer(buffer, length, dst, size);
}

long C8String::TrimLeft() noexcept {
  if (capacity == 0) return -1;
  uint32_t i = 0;
  while (i < length && qx::text8::IsWhite(static_cast<unsigned char>(buffer[i]))) ++i;
  if (i != 0) {
    memmove(buffer, buffer + i, length - i + 1);
    length -= i;
  }
  return 0;
}

long C8String::TrimRight() noexcept {
  if (capacity == 0) return 0;
  while (length > 0 && qx::text8::IsWhite(static_cast<unsigned char>(buffer[length - 1]))) --length;
  buffer[length] = '\0';
  return 0;
}

long C8String::ConvertBtoA(const unsigned short* w) noexcept {
  if (w == nullptr) {
    Free();
    return 0;
  }
  // Three bytes per unit, computed in 64 bits: a product that wrapped would
  // grow too little and leave the text cut and unterminated.
  const uint64_t units = qx::WideLength(w);
  const uint64_t bytes = 3 * units;
  if (bytes > 0xFFFFFFFEull || units > 0x7FFFFFFFull) return -1;
  if (!qx::GrowBuffer(buffer, capacity, length, bytes)) return -1;
  if (xUnicodeToUTF8(buffer, w, capacity, static_cast<int>(units)) != 0) {
    // Three bytes per unit always fit; should the coder refuse anyway, the
    // string is left empty rather than unterminated.
    buffer[0] = '\0';
    length = 0;
    return -1;
  }
  length = static_cast<uint32_t>(strlen(buffer));
  return 0;
}
