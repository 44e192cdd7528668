// qxcommon/frame/memory.h — the one seam through which the library allocates.
//
// Every allocation of the library goes through these functions, so tests can
// make the Nth one fail and check that each failure is reported as documented
// and leaks nothing. Nothing here throws.
#pragma once

#include <stddef.h>

#include <new>
#include <utility>

namespace qx {

/// `size` bytes, or null when memory cannot be obtained (or a test asked this
/// allocation to fail); errno is then ENOMEM, as after malloc. Release with
/// Free.
[[nodiscard]] void* Malloc(size_t size) noexcept;
/// `count` * `size` zeroed bytes; null on overflow or failure. Release with Free.
[[nodiscard]] void* Calloc(size_t count, size_t size) noexcept;
/// Resizes a block from Malloc; null on failure, and then `p` is untouched.
[[nodiscard]] void* Realloc(void* p, size_t size) noexcept;
/// Releases a block from Malloc, Calloc or Realloc; null is ignored.
void Free(void* p) noexcept;

/// How many allocations have failed on the calling thread so far (all the
/// functions here count). A caller compares two readings to learn whether a
/// step it cannot check piece by piece lost anything to a shortage.
[[nodiscard]] unsigned long FailuresOnThisThread() noexcept;

/// A block the library hands to its caller, who releases it with free()
/// (graphics). It passes the failure switch but is not counted as live.
[[nodiscard]] void* MallocForCaller(size_t size) noexcept;
/// `count` * `size` zeroed bytes handed to a caller who releases them with
/// free(); null on overflow or failure. Pages a large block never touches
/// cost nothing, which matters for images whose header claims a huge area.
[[nodiscard]] void* CallocForCaller(size_t count, size_t size) noexcept;

/// The nothrow `new` of the library: a T built in Malloc'd storage, or null.
template <class T, class... Args>
[[nodiscard]] T* New(Args&&... args) noexcept {
  void* p = Malloc(sizeof(T));
  if (p == nullptr) return nullptr;
  return ::new (p) T(std::forward<Args>(args)...);
}

/// Destroys and releases an object from New; null is ignored.
template <class T>
void Delete(T* p) noexcept {
  if (p == nullptr) return;
  p->~T();
  Free(const_cast<void*>(static_cast<const volatile void*>(p)));
}

/// An array of `count` value-initialised T, or null (also when the size
/// overflows). Release with DeleteArray and the same count.
template <class T>
[[nodiscard]] T* NewArray(size_t count) noexcept {
  if (count > static_cast<size_t>(-1) / sizeof(T)) return nullptr;
  void* p = Malloc(count * sizeof(T) + (count == 0 ? 1 : 0));
  if (p == nullptr) return nullptr;
  T* a = static_cast<T*>(p);
  for (size_t i = 0; i < count; ++i) ::new (a + i) T();
  return a;
}

template <class T>
void DeleteArray(T* a, size_t count) noexcept {
  if (a == nullptr) return;
  for (size_t i = count; i > 0; --i) a[i - 1].~T();
  Free(a);
}

// --- Test seam -------------------------------------------------------------
// Not exported from the shared library; tests link the internal build.

namespace testing {

/// Makes the `n`th allocation from now fail (1 = the next one); 0 disarms.
/// Later allocations succeed again. Process-wide.
void FailAllocationAt(long n) noexcept;
/// True once an armed failure has been delivered.
bool AllocationFailureDelivered() noexcept;
/// Starts counting live blocks (Malloc minus Free) from zero.
void StartCountingBlocks() noexcept;
/// Stops counting and returns the live blocks since StartCountingBlocks.
long StopCountingBlocks() noexcept;

}  // namespace testing
}  // namespace qx
