// qxcommon/containers/primes.cpp
#include "containers/primes.h"

#include <limits.h>
#include <string.h>

#include "frame/memory.h"

namespace qx {

int LargestPrimeAtMost(int n) noexcept {
  if (n < 2) return n;
  // Computed as size_t, so that n + 1 cannot overflow an int and index n itself is inside the
  // array.
  const size_t size = static_cast<size_t>(n) + 1;
  auto* composite = static_cast<unsigned char*>(Malloc(size));
  if (composite == nullptr) return -1;
  memset(composite, 0, size);
  // Multiples below i*i were cleared by a smaller factor already.
  for (size_t i = 2; i * i <= static_cast<size_t>(n); ++i) {
    if (composite[i]) continue;
    for (size_t j = i * i; j <= static_cast<size_t>(n); j += i) composite[j] = 1;
  }
  int latest = 2;
  for (int i = n; i >= 2; --i) {
    if (!composite[i]) {
      latest = i;
      break;
    }
  }
  Free(composite);
  return latest;
}

int NextTableSize(int target, int floor) noexcept {
  // LargestPrimeAtMost returns numbers below 2 unchanged, so a target of -1 would look like its
  // allocation failure.
  if (target < 0) target = 0;
  for (;;) {
    const int p = LargestPrimeAtMost(target);
    if (p == -1) return -1;
    // With target 10 and floor 7 the first try gives 7, which is not above the floor; target
    // becomes 11 and 11 is returned.
    if (p > floor) return p;
    int step = target / 10;
    if (step == 0) step = 1;
    if (target > INT_MAX - step) return -2;
    target += step;
  }
}

}  // namespace qx
