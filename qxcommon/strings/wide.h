// qxcommon/strings/wide.h — helpers over 16-bit text (never wchar_t, which
// is 32 bits here).
#pragma once

#include <stddef.h>

namespace qx {

/// The number of units before the first 0 unit of `s` (0 for null).
[[nodiscard]] inline size_t WideLength(const unsigned short* s) noexcept {
  if (s == nullptr) return 0;
  size_t n = 0;
  while (s[n] != 0) ++n;
  return n;
}

}  // namespace qx
