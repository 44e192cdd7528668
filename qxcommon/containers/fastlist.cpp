// qxcommon/containers/fastlist.cpp — the record array under every container.
//
// Growth: new capacity = (float)capacity * growth, truncated. A factor of 1.1
// therefore grows a capacity of 1 one record at a time up to 20, then 22,
// 24, 26, 28, 30, 33 ...; 2.0 doubles.
//
// Unusable settings and sizes:
//   - a product that does not exceed the old capacity (factors below 1, 0,
//     negative, NaN, infinity, or a product truncated back to the same
//     value) grows by one record, so the buffer always gets larger
//   - a product above INT_MAX is capped there; a buffer whose byte size
//     would not fit size_t is refused with CBR_ERROR, list unchanged
//   - an initial capacity below 1 counts as 1
//   - a width of 0 makes every Add return CBR_INVALID_PARAMETER
#include <limits.h>
#include <stdint.h>
#include <string.h>

#include <cmath>

#include <qxcommon/containers.h>

#include "frame/memory.h"

namespace {

// The capacity after one growth step, or -1 when the list cannot grow.
int NextCapacity(int capacity, float growth) {
  if (capacity >= INT_MAX) return -1;
  const float product = static_cast<float>(capacity) * growth;
  int next = capacity + 1;
  if (std::isfinite(product)) {
    if (static_cast<double>(product) >= static_cast<double>(INT_MAX)) {
      next = INT_MAX;
    } else if (product > static_cast<float>(capacity)) {
      next = static_cast<int>(product);  // truncation toward zero
      if (next <= capacity) next = capacity + 1;
    }
  }
  return next;
}

}  // namespace

CFastList::CFastList(unsigned int width_, int initialCapacity, float growth_) noexcept
    : records(nullptr),
      width(width_),
      growth(growth_),
      capacity(initialCapacity < 1 ? 1 : initialCapacity),
      count(0) {}

CFastList::CFastList(const CFastList& other) noexcept
    : records(nullptr), width(other.width), growth(other.growth), capacity(other.capacity), count(0) {
  *this = other;
}

CFastList::~CFastList() { qx::Free(records); }

CFastList& CFastList::operator=(const CFastList& other) noexcept {
  if (&other == this) return *this;
  unsigned char* copy = nullptr;
  if (other.records != nullptr) {
    // Allocate before letting go of anything, so a failure leaves this list
    // as it was.
    const size_t bytes = static_cast<size_t>(other.capacity) * other.width;
    copy = static_cast<unsigned char*>(qx::Malloc(bytes));
    if (copy == nullptr) return *this;
    if (other.count > 0) memcpy(copy, other.records, static_cast<size_t>(other.count) * other.width);
  }
  qx::Free(records);
  records = copy;
  width = other.width;
  growth = other.growth;
  capacity = other.capacity;
  count = other.records != nullptr ? other.count : 0;
  return *this;
}

int CFastList::GrowList(int newCapacity) noexcept {
  if (newCapacity < 1 || width == 0) return 0;
  const size_t n = static_cast<size_t>(newCapacity);
  if (n > SIZE_MAX / width) return 0;
  // Only the records in use carry meaning; realloc keeps them (and may grow
  // in place, which matters for long lists).
  void* grown = qx::Realloc(records, n * width);
  if (grown == nullptr) return 0;
  records = static_cast<unsigned char*>(grown);
  capacity = newCapacity;
  return 1;
}

CBaseResult CFastList::Reserve() noexcept {
  if (records == nullptr) return GrowList(capacity) ? CBR_SUCCESS : CBR_ERROR;
  if (count < capacity) return CBR_SUCCESS;
  const int next = NextCapacity(capacity, growth);
  if (next < 0) return CBR_ERROR;
  return GrowList(next) ? CBR_SUCCESS : CBR_ERROR;
}

CBaseResult CFastList::Add(int index, const unsigned char* record) noexcept {
  if (index < 0 || record == nullptr || width == 0) return CBR_INVALID_PARAMETER;
  if ((records == nullptr || count >= capacity) && Reserve() != CBR_SUCCESS) return CBR_ERROR;
  unsigned char* at;
  if (index < count) {
    at = records + static_cast<size_t>(index) * width;
    memmove(at + width, at, static_cast<size_t>(count - index) * width);
  } else {
    at = records + static_cast<size_t>(count) * width;
  }
  // Pointer-wide records (every list) copy without a call.
  if (width == sizeof(void*)) {
    memcpy(at, record, sizeof(void*));
  } else {
    memcpy(at, record, width);
  }
  ++count;
  return CBR_SUCCESS;
}

CBaseResult CFastList::Swap(int i, int j) noexcept {
  if (i < 0 || j < 0 || i >= count || j >= count) return CBR_INVALID_PARAMETER;
  if (Reserve() != CBR_SUCCESS) return CBR_ERROR;
  if (i == j) return CBR_SUCCESS;
  unsigned char* scratch = records + static_cast<size_t>(count) * width;
  unsigned char* a = records + static_cast<size_t>(i) * width;
  unsigned char* b = records + static_cast<size_t>(j) * width;
  memcpy(scratch, a, width);
  memcpy(a, b, width);
  memcpy(b, scratch, width);
  return CBR_SUCCESS;
}

CBaseResult CFastList::RemoveAll() noexcept {
  count = 0;
  return CBR_SUCCESS;
}
