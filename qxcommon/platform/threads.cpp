// qxcommon/platform/threads.cpp
#include "platform/threads.h"

#include <errno.h>
#include <sched.h>
#include <semaphore.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>

#include "frame/memory.h"

// ThreadSanitizer sees neither sem_clockwait nor pthread_clockjoin_np. Under
// it, a successful timed semaphore wait is announced as an acquire of the
// semaphore (the post it pairs with is seen), and timed joins go through the
// joins it does see.
#if defined(__SANITIZE_THREAD__)
#define QX_UNDER_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QX_UNDER_TSAN 1
#endif
#endif
#ifdef QX_UNDER_TSAN
#include <sanitizer/tsan_interface.h>
#endif

namespace qx::platform {

struct Thread {
  pthread_t handle;
  pid_t tid;
};

struct Semaphore {
  sem_t sem;
};

struct Mutex {
  pthread_mutex_t mutex;
};

namespace {

// Priorities are relative to the nice value the process started with, read
// while the library loads (on the loading thread, before any of ours runs).
const int g_base_nice = getpriority(PRIO_PROCESS, 0);

std::atomic<int64_t (*)() noexcept> g_seconds_source{nullptr};

timespec DeadlineAfter(clockid_t clock, uint32_t ms) noexcept {
  timespec ts{};
  clock_gettime(clock, &ts);
  const int64_t ns = static_cast<int64_t>(ts.tv_nsec) + static_cast<int64_t>(ms % 1000u) * 1000000;
  ts.tv_sec += static_cast<time_t>(ms / 1000u) + static_cast<time_t>(ns / 1000000000);
  ts.tv_nsec = static_cast<long>(ns % 1000000000);
  return ts;
}

// What the creator hands its new thread. It lives on the creator's stack,
// which stays put until the thread has published its kernel id; after that
// the thread never touches it again.
struct StartBlock {
  ThreadFunction fn;
  void* arg;
  pid_t tid;
  bool ready;
  pthread_mutex_t m;
  pthread_cond_t c;
};

// Not noexcept: ThreadExit unwinds through here, and a noexcept frame would
// turn that unwind into std::terminate.
extern "C" void* Trampoline(void* p) {
  auto* b = static_cast<StartBlock*>(p);
  const ThreadFunction fn = b->fn;
  void* const arg = b->arg;
  pthread_mutex_lock(&b->m);
  b->tid = gettid();
  b->ready = true;
  pthread_cond_signal(&b->c);
  pthread_mutex_unlock(&b->m);
  const unsigned int code = fn(arg);
  return reinterpret_cast<void*>(static_cast<uintptr_t>(code));
}

int TimedJoin(pthread_t handle, void** ret, uint32_t ms) noexcept {
#ifdef QX_UNDER_TSAN
  // Slices of at most 50 ms against the wall clock, each checked against the
  // monotonic deadline, so a clock step cannot stretch the wait.
  const timespec end = DeadlineAfter(CLOCK_MONOTONIC, ms);
  for (;;) {
    int rc = pthread_tryjoin_np(handle, ret);
    if (rc != EBUSY) return rc;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const int64_t left_ns = (static_cast<int64_t>(end.tv_sec) - now.tv_sec) * 1000000000 +
                            (static_cast<int64_t>(end.tv_nsec) - now.tv_nsec);
    if (left_ns <= 0) return ETIMEDOUT;
    timespec slice{};
    clock_gettime(CLOCK_REALTIME, &slice);
    const int64_t ns = slice.tv_nsec + (left_ns < 50000000 ? left_ns : 50000000);
    slice.tv_sec += static_cast<time_t>(ns / 1000000000);
    slice.tv_nsec = static_cast<long>(ns % 1000000000);
    rc = pthread_timedjoin_np(handle, ret, &slice);
    if (rc != ETIMEDOUT) return rc;
  }
#else
  const timespec end = DeadlineAfter(CLOCK_MONOTONIC, ms);
  return pthread_clockjoin_np(handle, ret, CLOCK_MONOTONIC, &end);
#endif
}

}  // namespace

// --- Threads -----------------------------------------------------------------

int ThreadCreate(Thread** out, ThreadFunction fn, void* arg) noexcept {
  if (out == nullptr) return -1;
  *out = nullptr;
  if (fn == nullptr) return -1;
  auto* t = static_cast<Thread*>(Malloc(sizeof(Thread)));
  if (t == nullptr) return -1;
  StartBlock b{fn, arg, 0, false, PTHREAD_MUTEX_INITIALIZER, PTHREAD_COND_INITIALIZER};
  if (pthread_create(&t->handle, nullptr, &Trampoline, &b) != 0) {
    Free(t);
    return -1;
  }
  pthread_mutex_lock(&b.m);
  while (!b.ready) pthread_cond_wait(&b.c, &b.m);
  pthread_mutex_unlock(&b.m);
  pthread_cond_destroy(&b.c);
  pthread_mutex_destroy(&b.m);
  t->tid = b.tid;
  *out = t;
  return 0;
}

void ThreadExit(unsigned int code) {
  pthread_exit(reinterpret_cast<void*>(static_cast<uintptr_t>(code)));
}

int ThreadJoin(Thread* t, uint32_t ms, unsigned int* code) noexcept {
  if (t == nullptr) return -1;
  if (pthread_equal(t->handle, pthread_self())) return -1;  // would never end
  void* ret = nullptr;
  const int rc = ms == kInfinite ? pthread_join(t->handle, &ret) : TimedJoin(t->handle, &ret, ms);
  if (rc == ETIMEDOUT) return 1;
  if (rc != 0) return -1;
  if (code != nullptr) *code = static_cast<unsigned int>(reinterpret_cast<uintptr_t>(ret));
  Free(t);
  return 0;
}

void ThreadDetach(Thread* t) noexcept {
  if (t == nullptr) return;
  pthread_detach(t->handle);
  Free(t);
}

bool ThreadIsCurrent(const Thread* t) noexcept {
  return t != nullptr && pthread_equal(t->handle, pthread_self()) != 0;
}

int ThreadSetPriority(const Thread* t, int level) noexcept {
  if (t == nullptr || level < 0 || level > 2) return -1;
  const int nice = g_base_nice + 1 - level;
  return setpriority(PRIO_PROCESS, static_cast<id_t>(t->tid), nice) == 0 ? 0 : -1;
}

int ThreadKernelId(const Thread* t) noexcept { return t == nullptr ? 0 : t->tid; }

void ThreadYield() noexcept { sched_yield(); }

void SleepMs(uint32_t ms) noexcept {
  const timespec end = DeadlineAfter(CLOCK_MONOTONIC, ms);
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &end, nullptr) == EINTR) {
  }
}

// --- Semaphores -------------------------------------------------------------

int SemCreate(Semaphore** out, int initial) noexcept {
  if (out == nullptr) return -1;
  *out = nullptr;
  if (initial < 0) return -1;
  auto* s = static_cast<Semaphore*>(Malloc(sizeof(Semaphore)));
  if (s == nullptr) return -1;
  if (sem_init(&s->sem, 0, static_cast<unsigned int>(initial)) != 0) {
    Free(s);
    return -1;
  }
  *out = s;
  return 0;
}

void SemDestroy(Semaphore* s) noexcept {
  if (s == nullptr) return;
  sem_destroy(&s->sem);
  Free(s);
}

int SemPost(Semaphore* s) noexcept {
  if (s == nullptr) return -1;
  return sem_post(&s->sem) == 0 ? 0 : -1;  // EOVERFLOW past SEM_VALUE_MAX
}

int SemWait(Semaphore* s, uint32_t ms) noexcept {
  if (s == nullptr) return -1;
  if (ms == kInfinite) {
    while (sem_wait(&s->sem) != 0)
      if (errno != EINTR) return -1;
    return 0;
  }
  if (ms == 0) {
    while (sem_trywait(&s->sem) != 0) {
      if (errno == EAGAIN) return 1;
      if (errno != EINTR) return -1;
    }
    return 0;
  }
  // One absolute deadline for every retry: an interrupted wait resumes for
  // the time that is left, never for the whole time-out again.
  const timespec end = DeadlineAfter(CLOCK_MONOTONIC, ms);
  while (sem_clockwait(&s->sem, CLOCK_MONOTONIC, &end) != 0) {
    if (errno == ETIMEDOUT) return 1;
    if (errno != EINTR) return -1;
  }
#ifdef QX_UNDER_TSAN
  __tsan_acquire(&s->sem);
#endif
  return 0;
}

// --- Recursive locks ---------------------------------------------------------

int MutexCreate(Mutex** out) noexcept {
  if (out == nullptr) return -1;
  *out = nullptr;
  auto* m = static_cast<Mutex*>(Malloc(sizeof(Mutex)));
  if (m == nullptr) return -1;
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  const int rc = pthread_mutex_init(&m->mutex, &attr);
  pthread_mutexattr_destroy(&attr);
  if (rc != 0) {
    Free(m);
    return -1;
  }
  *out = m;
  return 0;
}

void MutexDestroy(Mutex* m) noexcept {
  if (m == nullptr) return;
  pthread_mutex_destroy(&m->mutex);
  Free(m);
}

void MutexLock(Mutex* m) noexcept {
  if (m != nullptr) pthread_mutex_lock(&m->mutex);
}

void MutexUnlock(Mutex* m) noexcept {
  if (m != nullptr) pthread_mutex_unlock(&m->mutex);
}

// --- Idle time ---------------------------------------------------------------

int64_t MonotonicSeconds() noexcept {
  if (auto f = g_seconds_source.load(std::memory_order_acquire)) return f();
  // Whole seconds need no more than the coarse clock, which lags by at most
  // a scheduler tick and costs a fifth of the precise one; the pool reads it
  // after every job.
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
  return static_cast<int64_t>(ts.tv_sec);
}

namespace testing {

void SetMonotonicSeconds(int64_t (*source)() noexcept) noexcept {
  g_seconds_source.store(source, std::memory_order_release);
}

}  // namespace testing
}  // namespace qx::platform
