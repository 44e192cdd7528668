// qxcommon/strings/growth.h — the growth rule shared by every string class.
//
// A string holding n units (terminator excluded) needs n + 1; its capacity is
// the smallest power of two strictly greater than that, at least 16, and it
// never shrinks. Sizes are computed in 64 bits, so a huge request can never
// wrap around to a small buffer; anything whose capacity would not fit in 32
// bits (n + 1 >= 2^31) is refused.
#pragma once

#include <stdint.h>
#include <string.h>

#include "frame/memory.h"

namespace qx {

/// The capacity for `n` units plus the terminator, or 0 when that is refused.
[[nodiscard]] constexpr uint32_t GrowthCapacity(uint64_t n) noexcept {
  if (n >= 0x7FFFFFFFu) return 0;  // n + 1 >= 2^31: the power would be 2^32
  const uint64_t need = n + 1;
  uint64_t cap = 16;
  while (cap <= need) cap <<= 1;
  return static_cast<uint32_t>(cap);
}

/// Makes room in (buffer, capacity) for `n` units plus the terminator,
/// keeping the `length` units and terminator already there. A new buffer is
/// zero-filled beyond the kept text, so positions past the terminator read 0.
/// `empty` is the class's shared empty string, which is never released.
/// False, with nothing changed, when the rule refuses or memory is short.
template <class Unit>
[[nodiscard]] bool GrowBuffer(Unit*& buffer, uint32_t& capacity, uint32_t length, uint64_t n) noexcept {
  if (n + 1 <= capacity) return true;
  const uint32_t cap = GrowthCapacity(n);
  if (cap == 0) return false;
  Unit* fresh = static_cast<Unit*>(Malloc(sizeof(Unit) * cap));
  if (fresh == nullptr) return false;
  const size_t kept = capacity == 0 ? 0 : length;
  if (kept != 0) memcpy(fresh, buffer, sizeof(Unit) * kept);
  memset(fresh + kept, 0, sizeof(Unit) * (cap - kept));
  if (capacity != 0) Free(buffer);
  buffer = fresh;
  capacity = cap;
  return true;
}

}  // namespace qx
