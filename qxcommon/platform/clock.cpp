// qxcommon/platform/clock.cpp
#include "platform/clock.h"

#include <atomic>

namespace qx::platform {
namespace {

std::atomic<time_t (*)() noexcept> g_now{nullptr};
std::atomic<uint32_t (*)() noexcept> g_ticks{nullptr};

}  // namespace

time_t Now() noexcept {
  if (auto f = g_now.load(std::memory_order_acquire)) return f();
  return time(nullptr);
}

int64_t NowMs() noexcept {
  if (auto f = g_now.load(std::memory_order_acquire)) return static_cast<int64_t>(f()) * 1000;
  // time() reads the coarse clock; the fine one may already be in the next
  // second while time() is not.
  timespec ts{};
  clock_gettime(CLOCK_REALTIME_COARSE, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

namespace {

uint32_t Ticks(clockid_t clock) noexcept {
  if (auto f = g_ticks.load(std::memory_order_acquire)) return f();
  timespec ts{};
  clock_gettime(clock, &ts);
  const uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
  return static_cast<uint32_t>(ms);
}

}  // namespace

uint32_t TickCount() noexcept { return Ticks(CLOCK_MONOTONIC); }

uint32_t CoarseTickCount() noexcept { return Ticks(CLOCK_MONOTONIC_COARSE); }

namespace testing {

void SetClock(time_t (*now)() noexcept, uint32_t (*ticks)() noexcept) noexcept {
  g_now.store(now, std::memory_order_release);
  g_ticks.store(ticks, std::memory_order_release);
}

}  // namespace testing
}  // namespace qx::platform
