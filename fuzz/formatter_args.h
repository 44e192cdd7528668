// fuzz/formatter_args.h — the argument pool of the formatter harnesses.
//
// Every call passes 16 pointers to one writable 64-byte pool, then 8 doubles.
// On x86-64 integers and pointers come from the general-register area and
// doubles from the floating-point area, both spilling to the same stack area
// that holds the 16 pointers; so any pattern of at most 16 conversions reads
// only arguments that were passed, and '%n' writes into the pool.
#pragma once

#include <math.h>
#include <stdint.h>
#include <string.h>

namespace qx::fuzz {

constexpr long kMaxConversions = 16;

struct Pool {
  // Text for %s, NUL-terminated well before the end; the last 8 bytes are
  // zero, which also ends it as a wide string for %ls.
  alignas(8) char bytes[64];
  void Reset() {
    memset(bytes, 0, sizeof bytes);
    memcpy(bytes, "pool: some text for %s", 22);
  }
};

#define QX_FUZZ_POOL_ARGS(p)                                                                     \
  p, p, p, p, p, p, p, p, p, p, p, p, p, p, p, p, 0.0, -1.5, 1e308, 3.14159, (double)NAN, \
      (double)INFINITY, 1e-300, 42.0

// Skips formats whose widths or precisions run to more than 5 digits: they
// only make the C library pad for a long time, and the size rules for them
// are covered by the unit tests.
inline bool HasLongNumber(const char* f) {
  int run = 0;
  for (; *f != '\0'; ++f) {
    run = (*f >= '0' && *f <= '9') ? run + 1 : 0;
    if (run > 5) return true;
  }
  return false;
}

}  // namespace qx::fuzz
