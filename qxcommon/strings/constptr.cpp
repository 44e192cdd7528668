// qxcommon/strings/constptr.cpp — CCString's read-only operations over text
// owned elsewhere.
//
// "Nothing viewed" is told by the sentinel pointer, not by the capacity: a
// view of "" has capacity 0 too, yet GetPointer must give its own pointer.
#include <qxcommon/strings.h>

#include <string.h>

#include "strings/text8.h"

namespace {

// What a view of nothing points at.
const char kNothing[1] = "";
// What ScanForSet(null) views: an empty text that is not "nothing".
const char kEmptyView[1] = "";

}  // namespace

CCStringConstPtr::CCStringConstPtr() noexcept { Init(); }

// Copy returns 0 on both of its paths, so the dropped result hides no failure; a null `s` gives
// the same state as the default constructor.
CCStringConstPtr::CCStringConstPtr(const char* s) noexcept { (void)Copy(s); }

// Shares the pointer and copies no characters, so both views depend on the owner keeping the text
// alive and unchanged.
CCStringConstPtr::CCStringConstPtr(const CCStringConstPtr& other) noexcept
    : ValidityChecker(other), capacity(other.capacity), length(other.length), buffer(other.buffer) {}

// Free only resets the three fields; no memory is released, because the text belongs to someone
// else.
CCStringConstPtr::~CCStringConstPtr() { Free(); }

CCStringConstPtr& CCStringConstPtr::operator=(const char* s) noexcept {
  (void)Copy(s);
  return *this;
}

// Plain field copies, so assigning a view to itself changes nothing.
CCStringConstPtr& CCStringConstPtr::operator=(const CCStringConstPtr& other) noexcept {
  capacity = other.capacity;
  length = other.length;
  buffer = other.buffer;
  return *this;
}

void CCStringConstPtr::Init() noexcept {
  capacity = 0;
  length = 0;
  // An empty text rather than null, so the searches and comparisons below can read `buffer`
  // without a null check.
  buffer = kNothing;
}

void CCStringConstPtr::Free() noexcept { Init(); }

// A view has no storage to grow, so any request is refused, even one for 0.
long CCStringConstPtr::RatifyBuffer(unsigned int) noexcept { return -1; }

// Makes this a view of `s`, which must end in a NUL. Null is accepted as "view nothing" and also
// reports success.
long CCStringConstPtr::Copy(const char* s) noexcept {
  if (s == nullptr) {
    Init();
    return 0;
  }
  const size_t n = strlen(s);
  // Lengths are 32-bit; a longer text is viewed up to what they can count.
  length = n > 0xFFFFFFFEu ? 0xFFFFFFFEu : static_cast<uint32_t>(n);
  capacity = length;
  buffer = s;
  return 0;
}

const char* CCStringConstPtr::GetPointer() const noexcept { return buffer == kNothing ? nullptr : buffer; }

// Returns a view of the rest of the text from the first character found in `set`: "key=value" with
// "=;" gives "=value", length 6. Without a match, or with an empty `set`, the result views nothing
// and its GetPointer is null; a null `set` gives an empty view with a non-null pointer.
CCStringConstPtr CCStringConstPtr::ScanForSet(const char* set) const noexcept {
  CCStringConstPtr out;
  if (set == nullptr) {
    (void)out.Copy(kEmptyView);
  } else {
    const char* p = strpbrk(buffer, set);
    // The result points into the same text, so it lives no longer than that text does.
    if (p != nullptr) (void)out.Copy(p);
  }
  return out;
}

long CCStringConstPtr::FindChar(char c) const noexcept { return qx::text8::FindChar(buffer, length, c); }
long CCStringConstPtr::RevFindChar(char c) const noexcept { return qx::text8::RevFindChar(buffer, length, c); }
// No length is passed here, so the end of the text is known only by its NUL.
long CCStringConstPtr::FindFirstOfSet(const char* set) const noexcept {
  return qx::text8::FindFirstOfSet(buffer, set);
}
long CCStringConstPtr::FindSetExclusion(const char* set) const noexcept {
  return qx::text8::FindSetExclusion(buffer, set);
}
long CCStringConstPtr::FindSubString(const char* s) const noexcept {
  return qx::text8::FindSubString(buffer, length, s);
}
// With nothing viewed, the sentinel is passed on, so the comparison sees an empty text, not null.
int CCStringConstPtr::Compare(const char* s) const noexcept { return qx::text8::Compare(buffer, s); }
int CCStringConstPtr::ICompare(const char* s) const noexcept { return qx::text8::ICompare(buffer, s); }
int CCStringConstPtr::NCompare(const char* s, unsigned int n) const noexcept {
  return qx::text8::NCompare(buffer, s, n);
}
int CCStringConstPtr::NICompare(const char* s, unsigned int n) const noexcept {
  return qx::text8::NICompare(buffer, s, n);
}
int CCStringConstPtr::LocCompare(const char* locale, const char* s) const noexcept {
  return qx::text8::LocCompare(buffer, locale, s);
}
long CCStringConstPtr::ToLong(int base) const noexcept { return qx::text8::ToLong(buffer, base); }
unsigned long CCStringConstPtr::ToULong(int base) const noexcept { return qx::text8::ToULong(buffer, base); }
double CCStringConstPtr::ToDouble() const noexcept { return qx::text8::ToDouble(buffer); }
long CCStringConstPtr::CopyIntoBuffer(char* dst, unsigned int size) const noexcept {
  return qx::text8::CopyIntoBuffer(buffer, length, dst, size);
}
