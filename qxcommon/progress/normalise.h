// qxcommon/progress/normalise.h — stage shares scaled to a total of 100.
#pragma once

namespace qx {

/// Scales `count` values so that they total 100, in single precision: each
/// value becomes round(value * 100 / sum) and the rounding error is carried
/// forward, in either direction, so the total comes out exact (1, 1, 1 gives
/// 33, 34, 33; six equal values give 17, 16, 17, 17, 16, 17). Values that
/// total 0 or 100 stay as they are.
void NormaliseTo100(int* values, int count) noexcept;

}  // namespace qx
