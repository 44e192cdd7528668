// qxcommon/platform/threads.h — threads, semaphores, recursive locks, sleep.
//
// The library's thread primitives are thin over these. The results are the
// ones the primitives hand on: 0 success, -1 failure, 1 time-out.
//
//   thread      a heap record {pthread_t, kernel tid}; the new thread
//               publishes its tid before Create returns, so a priority can be
//               set at once. Exit codes travel as the thread's void* result.
//   semaphore   sem_t; timed waits use an absolute CLOCK_MONOTONIC deadline
//               and are retried on EINTR with the same deadline, so a wait
//               never ends early.
//   lock        a recursive pthread mutex in a block from the allocation
//               seam.
//
// Time-outs are 32-bit millisecond counts; kInfinite (0xFFFFFFFF) means no
// limit.
#pragma once

#include <pthread.h>
#include <stdint.h>
#include <time.h>

namespace qx::platform {

inline constexpr uint32_t kInfinite = 0xFFFFFFFFu;

// --- Threads -----------------------------------------------------------------

struct Thread;
using ThreadFunction = unsigned int (*)(void*);

/// Starts `fn(arg)` on a new thread; *out receives the record (null on
/// failure). 0 or -1.
[[nodiscard]] int ThreadCreate(Thread** out, ThreadFunction fn, void* arg) noexcept;

/// Ends the calling thread with `code`. Works by forced unwinding: callers
/// must not sit in a noexcept frame, and must not swallow the unwind.
[[noreturn]] void ThreadExit(unsigned int code);

/// Waits for the thread's end. 0: ended, *code set (when not null), the
/// record released. 1: time-out, record kept. -1: failure (a thread joining
/// itself, a thread already joined elsewhere), record kept.
[[nodiscard]] int ThreadJoin(Thread* t, uint32_t ms, unsigned int* code) noexcept;

/// Releases the record without waiting; the thread runs on and its
/// resources go when it ends.
void ThreadDetach(Thread* t) noexcept;

/// True when `t` is the calling thread.
[[nodiscard]] bool ThreadIsCurrent(const Thread* t) noexcept;

/// Sets the thread's nice value to the process's nice value at start plus
/// {+1, 0, -1} for level {0, 1, 2}. -1 for any other level, or when the
/// system refuses (raising needs CAP_SYS_NICE).
[[nodiscard]] int ThreadSetPriority(const Thread* t, int level) noexcept;

/// The kernel thread id of `t` (tests look at its nice value).
[[nodiscard]] int ThreadKernelId(const Thread* t) noexcept;

void ThreadYield() noexcept;

/// Sleeps `ms` milliseconds on CLOCK_MONOTONIC, through interruptions.
void SleepMs(uint32_t ms) noexcept;

// --- Semaphores -------------------------------------------------------------

struct Semaphore;

/// A semaphore holding `initial` counts (0..0x7FFFFFFF), or -1.
[[nodiscard]] int SemCreate(Semaphore** out, int initial) noexcept;
void SemDestroy(Semaphore* s) noexcept;
/// One count more; -1 past 0x7FFFFFFF.
[[nodiscard]] int SemPost(Semaphore* s) noexcept;
/// Takes one count, waiting at most `ms` (kInfinite: no limit; 0: poll).
/// 0 obtained, 1 time-out, -1 failure.
[[nodiscard]] int SemWait(Semaphore* s, uint32_t ms) noexcept;

// --- Recursive locks ---------------------------------------------------------

struct Mutex;

/// A recursive lock, or -1 when its block cannot be allocated.
[[nodiscard]] int MutexCreate(Mutex** out) noexcept;
void MutexDestroy(Mutex* m) noexcept;
void MutexLock(Mutex* m) noexcept;
void MutexUnlock(Mutex* m) noexcept;

/// A recursive lock that needs no construction and no destruction, for the
/// library's process-wide locks: constant-initialised, so it can be used from
/// any static initialiser and by threads still running at exit.
class StaticMutex {
 public:
  constexpr StaticMutex() noexcept = default;
  StaticMutex(const StaticMutex&) = delete;
  StaticMutex& operator=(const StaticMutex&) = delete;
  void Lock() noexcept { pthread_mutex_lock(&m_); }
  void Unlock() noexcept { pthread_mutex_unlock(&m_); }

 private:
  pthread_mutex_t m_ = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;
};

// --- Idle time ---------------------------------------------------------------

/// Whole seconds of CLOCK_MONOTONIC_COARSE (at most a scheduler tick behind
/// CLOCK_MONOTONIC): the thread pool measures idle time with it, so
/// wall-clock steps neither retire threads early nor keep them.
[[nodiscard]] int64_t MonotonicSeconds() noexcept;

namespace testing {

/// Replaces the monotonic seconds source (null restores the system's).
void SetMonotonicSeconds(int64_t (*source)() noexcept) noexcept;

}  // namespace testing
}  // namespace qx::platform
