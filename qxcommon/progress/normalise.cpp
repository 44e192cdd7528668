// qxcommon/progress/normalise.cpp
#include "progress/normalise.h"

#include <math.h>

namespace qx {

void NormaliseTo100(int* values, int count) noexcept {
  long long sum = 0;
  for (int i = 0; i < count; ++i) sum += values[i];
  if (sum == 0 || sum == 100) return;
  const float factor = 100.0f / static_cast<float>(sum);
  float carry = 0.0f;
  for (int i = 0; i < count; ++i) {
    float exact = static_cast<float>(values[i]) * factor;
    // Shares of mixed signs can scale past what an int holds.
    if (exact > 1e9f) exact = 1e9f;
    if (exact < -1e9f) exact = -1e9f;
    values[i] = static_cast<int>(floorf(exact + 0.5f));
    carry += exact - static_cast<float>(values[i]);
    // Carrying only upwards and then forgetting the rest would let equal
    // shares total 101 or 102; carrying both ways keeps the total at 100.
    const int correction = static_cast<int>(floorf(carry + 0.5f));
    if (correction != 0) {
      values[i] += correction;
      carry -= static_cast<float>(correction);
    }
  }
}

}  // namespace qx
