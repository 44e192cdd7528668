// qxcommon/frame/memory.cpp
#include "frame/memory.h"

#include <errno.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>

namespace qx {
namespace {

// The failure switch costs one relaxed load per allocation when disarmed.
std::atomic<long> g_fail_countdown{0};
std::atomic<bool> g_failure_delivered{false};
std::atomic<bool> g_counting{false};
std::atomic<long> g_live{0};
// Not reset anywhere here, so a failure during some piece of work shows as a difference between
// two readings on the same thread.
thread_local unsigned long t_failures = 0;

// Armed with 3, two calls lower the count to 2 and 1 and pass; the third takes it to 0 and fails,
// which also disarms the switch.
bool ShouldFail() noexcept {
  if (g_fail_countdown.load(std::memory_order_relaxed) == 0) return false;
  // Exactly one allocation sees the countdown go from 1 to 0.
  if (g_fail_countdown.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    g_failure_delivered.store(true, std::memory_order_relaxed);
    errno = ENOMEM;  // as malloc says it, so callers can tell memory from other failures
    ++t_failures;
    return true;
  }
  return false;
}

void CountLive(long delta) noexcept {
  if (g_counting.load(std::memory_order_relaxed)) g_live.fetch_add(delta, std::memory_order_relaxed);
}

// Counts a failure of the system's allocator on this thread.
void* Counted(void* p) noexcept {
  if (p == nullptr) ++t_failures;
  return p;
}

}  // namespace

void* Malloc(size_t size) noexcept {
  if (ShouldFail()) return nullptr;
  // A zero size asks for one byte, so null means failure and nothing else.
  void* p = Counted(malloc(size == 0 ? 1 : size));
  if (p != nullptr) CountLive(1);
  return p;
}

void* Calloc(size_t count, size_t size) noexcept {
  // Dividing avoids forming a product that could wrap to a small block. This refusal leaves the
  // countdown untouched.
  if (size != 0 && count > SIZE_MAX / size) return Counted(nullptr);
  void* p = Malloc(count * size);
  if (p != nullptr) memset(p, 0, count * size);
  return p;
}

// On failure the old block stays valid and still belongs to the caller. Resizing leaves the live
// count alone, since one block remains one block.
void* Realloc(void* p, size_t size) noexcept {
  if (p == nullptr) return Malloc(size);
  if (ShouldFail()) return nullptr;
  return Counted(realloc(p, size == 0 ? 1 : size));
}

void Free(void* p) noexcept {
  if (p == nullptr) return;
  CountLive(-1);
  free(p);
}

// Left out of the live count; passing such a block to Free while counting would lower the total by
// one.
void* MallocForCaller(size_t size) noexcept {
  if (ShouldFail()) return nullptr;
  return Counted(malloc(size == 0 ? 1 : size));
}

void* CallocForCaller(size_t count, size_t size) noexcept {
  if (size != 0 && count > SIZE_MAX / size) return Counted(nullptr);
  if (ShouldFail()) return nullptr;
  return Counted(count == 0 || size == 0 ? calloc(1, 1) : calloc(count, size));
}

unsigned long FailuresOnThisThread() noexcept { return t_failures; }

namespace testing {

void FailAllocationAt(long n) noexcept {
  // Cleared before arming, so a failure delivered straight afterwards is not erased.
  g_failure_delivered.store(false, std::memory_order_relaxed);
  g_fail_countdown.store(n < 0 ? 0 : n, std::memory_order_release);
}

bool AllocationFailureDelivered() noexcept { return g_failure_delivered.load(std::memory_order_relaxed); }

void StartCountingBlocks() noexcept {
  g_live.store(0, std::memory_order_relaxed);
  g_counting.store(true, std::memory_order_release);
}

// Five allocations and three frees since the start give 2; freeing blocks older than the start can
// make it negative.
long StopCountingBlocks() noexcept {
  g_counting.store(false, std::memory_order_release);
  return g_live.load(std::memory_order_relaxed);
}

}  // namespace testing
}  // namespace qx
