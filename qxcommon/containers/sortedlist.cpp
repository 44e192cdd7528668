// qxcommon/containers/sortedlist.cpp — list kept in compare order, and the
// two compare functions the library offers.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <qxcommon/containers.h>

namespace {

// Numbers as the library reads them everywhere: an optional sign and decimal
// digits, or "0x" and hexadecimal digits (no sign then; "-0x10" is 0);
// anything else is 0. Overlong values wrap to 32 bits instead of being
// undefined.
int ParseInt(const char* s) noexcept {
  if (s == nullptr || s[0] == '\0') return 0;
  const char c = s[0];
  if (!(c >= '0' && c <= '9') && c != '+' && c != '-') return 0;
  if (c == '0' && (s[1] == 'x' || s[1] == 'X')) {
    const char h = s[2];
    const bool hex = (h >= '0' && h <= '9') || (h >= 'a' && h <= 'f') || (h >= 'A' && h <= 'F');
    if (!hex) return 0;
    return static_cast<int>(static_cast<uint32_t>(strtoull(s + 2, nullptr, 16)));
  }
  long long sign = 1;
  if (c == '+' || c == '-') {
    sign = c == '-' ? -1 : 1;
    ++s;
  }
  const long long v = strtoll(s, nullptr, 10) * sign;
  return static_cast<int>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
}

}  // namespace

int comparechar(const void* a, const void* b) {
  if (a == nullptr || b == nullptr) return 0;
  return strcmp(static_cast<const char*>(a), static_cast<const char*>(b));
}

int csortedbaselist_compareint(const void* a, const void* b) {
  if (a == nullptr || b == nullptr) return 0;
  const int x = ParseInt(static_cast<const char*>(a));
  const int y = ParseInt(static_cast<const char*>(b));
  return x < y ? -1 : (x > y ? 1 : 0);
}

CSortedBaseList::CSortedBaseList(int (*compare_)(const void*, const void*), int iterators) noexcept
    : CBaseList(iterators), compare(compare_) {}

// The elements are copied here, not by the base's copy constructor, so that
// they pass through this class's CopyData.
CSortedBaseList::CSortedBaseList(const CSortedBaseList& other) noexcept : CBaseList(), compare(other.compare) {
  Copy(other);
}

CSortedBaseList::~CSortedBaseList() { RemoveAll(); }

CSortedBaseList& CSortedBaseList::operator=(const CSortedBaseList& other) noexcept {
  if (&other == this) return *this;
  Copy(other);
  compare = other.compare;
  return *this;
}

void* CSortedBaseList::CopyData(const void* data) { return const_cast<void*>(data); }

void CSortedBaseList::FreeData(void*) {}

void CSortedBaseList::SetCompare(int (*compare_)(const void*, const void*)) noexcept { compare = compare_; }

CBaseResult CSortedBaseList::AddInOrder(const void* data) noexcept {
  if (!isValidObject()) return CBR_ERROR;
  if (!isValidState()) return GetState();
  if (data == nullptr || compare == nullptr) return CBR_INVALID_PARAMETER;
  return __AddBinarySorted(data);
}

CBaseResult CSortedBaseList::__AddBinarySorted(const void* data) noexcept {
  if (compare == nullptr) return CBR_INVALID_PARAMETER;
  int low = 0;
  int high = Size() - 1;
  while (high - low >= 0) {
    const int mid = low + (high - low) / 2;
    const int c = compare(data, Get(mid));
    if (c < 0) {
      high = mid - 1;
    } else if (c > 0) {
      low = mid + 1;
    } else {
      low = mid;
      high = mid - 1;
    }
  }
  return Add(low, data);
}
