// qxcommon/platform/clock.h — wall time and the tick count.
#pragma once

#include <stdint.h>
#include <time.h>

namespace qx::platform {

/// The wall-clock moment, in seconds since the epoch (64-bit: nothing fails
/// in 2038).
time_t Now() noexcept;

/// The wall-clock moment in milliseconds since the epoch, on the clock that
/// Now() reads (so NowMs() / 1000 == Now() at the same instant). Under the
/// test clock, that clock's second times 1000.
int64_t NowMs() noexcept;

/// Milliseconds of CLOCK_MONOTONIC truncated to 32 bits, so the count wraps
/// after about 49.7 days exactly as a 32-bit tick count does.
uint32_t TickCount() noexcept;

/// TickCount from CLOCK_MONOTONIC_COARSE: at most one scheduler tick (1 to
/// 10 ms) behind it, for a fifth of the cost. For stamps taken on hot paths
/// and judged against much longer spans; the test seam replaces it too.
uint32_t CoarseTickCount() noexcept;

namespace testing {

/// Replaces the wall clock and the tick source for tests (known answers,
/// time rules); null restores the system's.
void SetClock(time_t (*now)() noexcept, uint32_t (*ticks)() noexcept) noexcept;

}  // namespace testing
}  // namespace qx::platform
