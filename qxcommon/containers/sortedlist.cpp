// qxcommon/containers/sortedlist.cpp — list kept in compare order, and the
// two compare functions the library offers.
#include <string.h>

#include <qxcommon/codecs.h>
#include <qxcommon/containers.h>

int comparechar(const void* a, const void* b) {
  if (a == nullptr || b == nullptr) return 0;
  return strcmp(static_cast<const char*>(a), static_cast<const char*>(b));
}

int csortedbaselist_compareint(const void* a, const void* b) {
  if (a == nullptr || b == nullptr) return 0;
  const int x = Safe_atoi(static_cast<const char*>(a));
  const int y = Safe_atoi(static_cast<const char*>(b));
  return x < y ? -1 : (x > y ? 1 : 0);
}

CSortedBaseList::CSortedBaseList(int (*compare_)(const void*, const void*), int iterators) noexcept
    : CBaseList(iterators), compare(compare_) {}

// The elements are copied here, not by the base's copy constructor, so that
// they pass through this class's CopyData.
CSortedBaseList::CSortedBaseList(const CSortedBaseList& other) noexcept : CBaseList(), compare(other.compare) {
  Copy(other);
}

// Called here because in the base destructor FreeData would no longer resolve to this class's
// version.
CSortedBaseList::~CSortedBaseList() { RemoveAll(); }

CSortedBaseList& CSortedBaseList::operator=(const CSortedBaseList& other) noexcept {
  if (&other == this) return *this;
  Copy(other);
  compare = other.compare;
  return *this;
}

void* CSortedBaseList::CopyData(const void* data) { return const_cast<void*>(data); }

void CSortedBaseList::FreeData(void*) {}

// Elements already in the list are not reordered, yet the binary search relies on their order, so
// the new function must agree with it.
void CSortedBaseList::SetCompare(int (*compare_)(const void*, const void*)) noexcept { compare = compare_; }

CBaseResult CSortedBaseList::AddInOrder(const void* data) noexcept {
  if (!isValidObject()) return CBR_ERROR;
  if (!isValidState()) return GetState();
  if (data == nullptr || compare == nullptr) return CBR_INVALID_PARAMETER;
  return __AddBinarySorted(data);
}

// Narrows low..high until low is the insertion index. An empty list starts with high at -1, skips
// the loop and inserts at 0.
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
      // Makes the range empty, which ends the search and puts the new element directly before the
      // equal one found. Adding 3 to 3, 3, 3 probes index 1 and inserts there, so equal elements
      // do not keep their order of arrival.
      low = mid;
      high = mid - 1;
    }
  }
  return Add(low, data);
}
