// qxcommon/threads/thrdpool.cpp — the self-sizing thread pool.
//
// Jobs travel through a mutex queue; a null item tells the worker that takes
// it to end. The pool's lock guards the slot table and the live count; job
// functions always run outside every lock.
//
// The path of one job takes no lock of the pool's own: a worker moves its
// slot between busy and idle with atomic stores that never overwrite
// stopping, and ThreadPoolRun skips the grow step without the lock while
// the pool is at its maximum with no ended thread to join. Everything that
// creates, retires or joins threads still goes under the lock.
//
// Lifetime: the pool record is shared and counted: the owner, each live
// worker, and each ThreadPoolRun or ThreadPoolUpdate in progress hold a
// reference. A clean-up whose wait for a worker runs out, or that a job of
// the pool started, leaves the others holding theirs; the last one out
// releases the record, so nobody ever touches freed memory.
#include <limits.h>
#include <stdio.h>
#include <string.h>

#include <qxcommon/threads.h>

#include <atomic>

#include "frame/memory.h"
#include "platform/clock.h"
#include "platform/threads.h"
#include "threads/mutexqueue.h"
#include "threads/thrdpool.h"

namespace {

namespace pf = qx::platform;

enum SlotState : int {
  kBusy = 1,
  kIdle = 2,
  kFree = 3,
  kStopping = 4,
  kExited = 5,
};

constexpr uint32_t kJoinExitedMs = 60000;
constexpr uint32_t kLongWaitMs = 2000;

struct ThreadSlot {
  VThreadHandle handle;
  std::atomic<int64_t> lastActive;  // monotonic seconds at which the thread last became idle
  std::atomic<int> state;
  // Set while a caller joins the thread with the lock left: nobody else may
  // join it or count it off, whatever its state becomes meanwhile.
  bool joining;
  // Each worker writes its slot after every job: one cache line per slot
  // keeps the workers from invalidating each other's.
  char spacing[64 - sizeof(VThreadHandle) - sizeof(std::atomic<int64_t>) - sizeof(std::atomic<int>) - sizeof(bool)];
};
static_assert(sizeof(ThreadSlot) == 64, "one cache line per slot");

// The worker's own moves; a clean-up's stopping stays whatever comes after.
void Mark(ThreadSlot& slot, int state) {
  int now = slot.state.load(std::memory_order_relaxed);
  while (now != kStopping && !slot.state.compare_exchange_weak(now, state, std::memory_order_release,
                                                              std::memory_order_relaxed)) {
  }
}

struct PoolJob {
  void (*function)(void*);
  void* argument;
};

struct StartRecord;

}  // namespace

struct ThreadPool {
  int minimum;
  int maximum;
  int idleSeconds;
  unsigned int creationArgument;
  unsigned int priority;
  std::atomic<int> stopping;  // read by workers without the lock
  MutexQueue queue;
  VThreadCritSecHandle lock;
  // Changed under the lock; read without it to skip a grow step with
  // nothing to do.
  std::atomic<int> live;     // threads created and not yet joined
  std::atomic<int> exited;   // slots in state exited that nobody is joining: most calls find none
  std::atomic<int> signals;  // retirement signals queued by updates and not yet taken
  ThreadSlot* slots;
  char label[128];
  std::atomic<int> refs;
  // Workers never sleep on the queue's semaphore, whose every count would
  // then wake one of them (a system call in the producer) even while
  // another worker is about to take the job. They take items without
  // waiting and sleep on this one, which a producer raises only when a
  // sleeper is needed: see NextItem and WakeFor.
  VThreadSemHandle wake;
  // Apart from refs, which every ThreadPoolRun changes (the record comes
  // from the allocator, so no alignment beyond its own is asked for).
  char spacing[64];
  std::atomic<int> sleepers;  // workers registered to sleep on wake
  std::atomic<int> spinning;              // workers looking for a job without sleeping
};

namespace {

struct StartRecord {
  ThreadPool* pool;
  int slot;
};

void FreeRecord(ThreadPool* p) {
  // Jobs still queued are never run; their records go with the queue.
  if (p->queue.lock != nullptr) {
    for (int n = ConsumerNumQueued(&p->queue); n > 0; --n) qx::Free(Consumer(&p->queue, 0));
    CleanupMutexQueue(&p->queue);
  }
  VThreadCritSecDelete(p->lock);
  if (p->wake != nullptr) VThreadSemDelete(p->wake);
  qx::Free(p->slots);
  p->~ThreadPool();
  qx::Free(p);
}

void Acquire(ThreadPool* p) { p->refs.fetch_add(1, std::memory_order_relaxed); }

void Release(ThreadPool* p) {
  if (p->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) FreeRecord(p);
}

// Jobs come in bursts. A worker that has just finished one looks for the
// next for a few microseconds before it sleeps: within a burst it is
// usually there by then, and the producer wakes nobody.
constexpr int kSpins = 200;  // about 10 us of pauses

void Pause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

// The next item of the queue (a null one is an exit signal), waiting
// without limit; null too once the pool is stopping.
//
// No lost wake-up: a sleeper registers (an atomic increment) before it
// looks at the queue a last time, and a producer reads the registrations
// with an atomic increment of its own after queueing; whichever of the two
// comes second sees the other's change. A spinner counts itself off before
// it registers, so a producer that saw it spinning either sees it
// registered too or is seen by its last look.
void* NextItem(ThreadPool* p, bool justWorked) {
  MutexQueue* const queue = &p->queue;
  void* item = nullptr;
  if (justWorked) {
    p->spinning.fetch_add(1, std::memory_order_relaxed);
    for (int i = 0; i < kSpins; ++i) {
      if (ConsumerNumQueued(queue) > 0) {
        // Counted off before taking: a producer never leaves a job to a
        // spinner that has already taken another.
        p->spinning.fetch_sub(1, std::memory_order_relaxed);
        if (qx::TryConsume(queue, &item)) return item;
        p->spinning.fetch_add(1, std::memory_order_relaxed);
      }
      // Now and then give the processor away: on a machine with fewer free
      // cores than workers the producer needs it more than the spinner.
      if (i % 16 == 15)
        pf::ThreadYield();
      else
        Pause();
    }
    p->spinning.fetch_sub(1, std::memory_order_relaxed);
  }
  for (;;) {
    if (qx::TryConsume(queue, &item)) return item;
    p->sleepers.fetch_add(1, std::memory_order_seq_cst);
    if (qx::TryConsume(queue, &item)) {
      p->sleepers.fetch_sub(1, std::memory_order_relaxed);
      return item;
    }
    (void)VThreadSemDown(p->wake);  // a failed wait only makes this loop once more
    p->sleepers.fetch_sub(1, std::memory_order_relaxed);
    if (p->stopping.load(std::memory_order_acquire) != 0) return nullptr;
  }
}

// After an item has been queued: wakes a sleeper unless the spinners are
// enough for the items waiting. Extra counts only make a sleeper look once
// more.
void WakeFor(ThreadPool* p) {
  if (p->sleepers.fetch_add(0, std::memory_order_seq_cst) == 0) return;
  if (ConsumerNumQueued(&p->queue) <= p->spinning.load(std::memory_order_relaxed)) return;
  (void)VThreadSemUp(p->wake);
}

// Exit signals and a clean-up must reach sleepers whatever the spinners do.
void WakeAll(ThreadPool* p, int n) {
  for (int i = 0; i < n; ++i) (void)VThreadSemUp(p->wake);
}

unsigned int VTHREAD_CALL Worker(void* argument) {
  auto* start = static_cast<StartRecord*>(argument);
  ThreadPool* const p = start->pool;
  ThreadSlot& slot = p->slots[start->slot];
  qx::Free(start);
  bool justWorked = false;
  for (;;) {
    auto* job = static_cast<PoolJob*>(NextItem(p, justWorked));
    if (job == nullptr) {  // an exit signal
      VThreadCritSecEnter(p->lock);
      const int told = p->signals > 0 ? 1 : 0;  // this signal was one of them
      // A job queued behind the signal found this thread counted idle and so
      // started no thread for itself: retiring now would leave it waiting
      // for the next call into the pool. Stay for it (one fewer retires).
      // Run queues before it counts the idle threads under this lock, so
      // either this sees the job or Run sees this thread gone.
      const int jobs = ConsumerNumQueued(&p->queue) - (p->signals - told);
      if (slot.state.load(std::memory_order_relaxed) != kStopping &&
          p->stopping.load(std::memory_order_acquire) == 0 && jobs > 0) {
        p->signals -= told;
        VThreadCritSecLeave(p->lock);
        continue;
      }
      if (slot.state.load(std::memory_order_relaxed) != kStopping) {
        slot.state.store(kExited, std::memory_order_relaxed);
        ++p->exited;
      }
      // Counted off only after the exit is: a Run that skips the lock while
      // no signal is out (Grow) then finds this thread in exited.
      p->signals -= told;
      VThreadCritSecLeave(p->lock);
      break;
    }
    Mark(slot, kBusy);
    job->function(job->argument);
    qx::Free(job);
    if (p->stopping.load(std::memory_order_acquire) != 0) break;
    // The time first: whoever sees the slot idle sees when it became so.
    slot.lastActive.store(pf::MonotonicSeconds(), std::memory_order_relaxed);
    Mark(slot, kIdle);
    justWorked = true;
  }
  Release(p);
  return 0;
}

// Under the lock. 1 when a thread was added, 0 when none could be.
int AddThread(ThreadPool* p) {
  if (p->live >= p->maximum) return 0;
  ThreadSlot* slot = nullptr;
  int index = 0;
  for (; index < p->maximum; ++index) {
    if (p->slots[index].handle == nullptr && p->slots[index].state != kStopping) {
      slot = &p->slots[index];
      break;
    }
  }
  if (slot == nullptr) return 0;
  auto* start = static_cast<StartRecord*>(qx::Malloc(sizeof(StartRecord)));
  if (start == nullptr) return 0;
  start->pool = p;
  start->slot = index;
  Acquire(p);
  // Idle before the thread exists: once running it moves the slot itself.
  const int before = slot->state.load(std::memory_order_relaxed);
  slot->lastActive.store(pf::MonotonicSeconds(), std::memory_order_relaxed);
  slot->state.store(kIdle, std::memory_order_relaxed);
  if (VThreadCreateEx(&slot->handle, &Worker, start, static_cast<int>(p->creationArgument)) != 0) {
    slot->handle = nullptr;
    slot->state.store(before, std::memory_order_relaxed);
    slot->lastActive.store(0, std::memory_order_relaxed);
    p->refs.fetch_sub(1, std::memory_order_relaxed);
    qx::Free(start);
    return 0;
  }
  (void)VThreadSetPriority(slot->handle, static_cast<int>(p->priority));  // best effort
  ++p->live;
  return 1;
}

// Under the lock, which is left during each wait.
void JoinExited(ThreadPool* p) {
  for (int i = 0; i < p->maximum && p->exited > 0; ++i) {
    ThreadSlot& slot = p->slots[i];
    if (slot.state != kExited || slot.joining) continue;
    slot.joining = true;
    --p->exited;
    VThreadHandle h = slot.handle;
    VThreadCritSecLeave(p->lock);
    const int rc = TimeoutJoin(nullptr, h, static_cast<int>(kJoinExitedMs));
    VThreadCritSecEnter(p->lock);
    slot.joining = false;
    if (rc == 1 && slot.state == kExited) {  // still on its way out: next time
      ++p->exited;
      continue;
    }
    if (rc != 0) pf::ThreadDetach(reinterpret_cast<pf::Thread*>(h));
    slot.handle = nullptr;
    slot.lastActive.store(0, std::memory_order_relaxed);
    if (slot.state.load(std::memory_order_relaxed) != kStopping) slot.state.store(kFree, std::memory_order_relaxed);
    --p->live;
  }
}

int Grow(ThreadPool* p, int waiting) {
  // The common case of a busy pool: at its maximum, no retirement signal
  // out and no ended thread to join. A worker taking a signal counts its
  // exit before it counts the signal off, so with signals read first, a
  // thread on its way out is always seen in one or the other.
  if (p->signals.load(std::memory_order_seq_cst) == 0 && p->exited.load(std::memory_order_seq_cst) == 0 &&
      p->live.load(std::memory_order_relaxed) >= p->maximum)
    return 0;
  VThreadCritSecEnter(p->lock);
  // Threads that ended still count as live; join them first, or a pool whose
  // threads all retired at its maximum would never start another.
  JoinExited(p);
  if (p->live >= p->maximum) {
    VThreadCritSecLeave(p->lock);
    return 0;
  }
  const uint32_t oldest = static_cast<uint32_t>(ConsumerTimeQueued(&p->queue));
  if (oldest == 0) {
    VThreadCritSecLeave(p->lock);
    return 1;
  }
  const uint32_t waited = pf::TickCount() - oldest;  // safe across the wrap
  int idle = 0;
  for (int i = 0; i < p->maximum; ++i)
    if (p->slots[i].handle != nullptr && p->slots[i].state.load(std::memory_order_relaxed) == kIdle) ++idle;
  int result = 0;
  if (idle == 0 || p->live == 0 || waited > kLongWaitMs) {
    for (int i = 0; i < waiting && p->live < p->maximum; ++i) {
      result = AddThread(p);
      if (result == 0) break;
    }
  }
  VThreadCritSecLeave(p->lock);
  return result;
}

int Shrink(ThreadPool* p) {
  const int64_t now = pf::MonotonicSeconds();
  int idleLong = 0;
  VThreadCritSecEnter(p->lock);
  for (int i = 0; i < p->maximum; ++i) {
    const ThreadSlot& s = p->slots[i];
    if (s.handle != nullptr && s.state.load(std::memory_order_acquire) == kIdle &&
        now - s.lastActive.load(std::memory_order_relaxed) > p->idleSeconds)
      ++idleLong;
  }
  // Threads told to end by an earlier update still look idle until they
  // take their signal and count themselves off: they are retiring already.
  const int retire = idleLong - p->minimum - p->signals;
  // Queued and counted under the lock, so that a worker taking one always
  // finds it counted (a lost signal retires one fewer). Counted before it is
  // queued: a Run that queues behind it and then looks without the lock
  // (Grow) sees the signal out, or the exit of the thread that took it.
  for (int i = 0; i < retire; ++i) {
    ++p->signals;
    if (Producer(&p->queue, nullptr) != 0) --p->signals;
  }
  WakeAll(p, retire);
  if (p->live != p->minimum) JoinExited(p);
  VThreadCritSecLeave(p->lock);
  return 1;
}

// An exit signal that must arrive: when no node can be had for it, a bare
// count keeps the semaphore in step, and the worker that the clean-up
// wakes finds the pool stopping (or takes one last job and sees it then).
void SignalExit(ThreadPool* p) {
  if (Producer(&p->queue, nullptr) != 0) VThreadSemUp(p->queue.items);
}

}  // namespace

int _ThreadPoolInitialize(ThreadPool** handle, int minimum, int maximum, int idleSeconds,
                          unsigned int creationArgument, unsigned int priority, const char* label,
                          const char* file, int line) {
  if (handle == nullptr) return 0;
  *handle = nullptr;
  if (minimum < 0 || maximum < minimum || maximum < 1 || idleSeconds < 0) return 0;

  void* mem = qx::Calloc(1, sizeof(ThreadPool));
  if (mem == nullptr) return 0;
  ThreadPool* p = ::new (mem) ThreadPool();
  p->minimum = minimum;
  p->maximum = maximum;
  p->idleSeconds = idleSeconds;
  p->creationArgument = creationArgument;
  p->priority = priority;
  p->refs.store(1, std::memory_order_relaxed);
  // Bounded: the label and the file name may be of any length.
  snprintf(p->label, sizeof p->label, "%s (%s:%d)", label != nullptr ? label : "",
           file != nullptr ? file : "", line);

  if (VThreadCritSecCreate(&p->lock) != 0) {
    FreeRecord(p);
    return 0;
  }
  if (InitializeMutexQueue(&p->queue) != 0) {
    FreeRecord(p);
    return 0;
  }
  if (VThreadSemCreate(&p->wake, 0) != 0) {
    p->wake = nullptr;
    FreeRecord(p);
    return 0;
  }
  p->slots = static_cast<ThreadSlot*>(qx::Calloc(static_cast<size_t>(maximum), sizeof(ThreadSlot)));
  if (p->slots == nullptr) {
    FreeRecord(p);
    return 0;
  }
  for (int i = 0; i < maximum; ++i) {
    ThreadSlot* slot = ::new (&p->slots[i]) ThreadSlot();
    slot->state.store(kFree, std::memory_order_relaxed);
  }

  VThreadCritSecEnter(p->lock);
  for (int i = 0; i < minimum; ++i) {
    if (AddThread(p) == 0) {
      VThreadCritSecLeave(p->lock);
      ThreadPoolCleanup(p, static_cast<int>(kJoinExitedMs));
      return 0;
    }
  }
  VThreadCritSecLeave(p->lock);
  *handle = p;
  return 1;
}

int ThreadPoolRun(ThreadPool* pool, void (*function)(void*), void* argument) {
  if (pool == nullptr || function == nullptr) return 0;
  auto* job = static_cast<PoolJob*>(qx::Malloc(sizeof(PoolJob)));
  if (job == nullptr) return 0;
  job->function = function;
  job->argument = argument;
  // Once queued, the job may run, and even clean the pool up, before this
  // call is done with the record.
  Acquire(pool);
  int result = 1;
  if (Producer(&pool->queue, job) != 0) {
    qx::Free(job);
    result = 0;
  } else {
    WakeFor(pool);
    const int waiting = ConsumerNumQueued(&pool->queue);
    if (waiting > 0) (void)Grow(pool, waiting);
  }
  Release(pool);
  return result;
}

int ThreadPoolUpdate(ThreadPool* pool) {
  if (pool == nullptr) return 0;
  Acquire(pool);
  const int waiting = ConsumerNumQueued(&pool->queue);
  const int result = waiting > 0 ? Grow(pool, waiting) : Shrink(pool);
  Release(pool);
  return result;
}

int ThreadPoolCleanup(ThreadPool* pool, int timeout) {
  if (pool == nullptr) return 0;
  ThreadPool* const p = pool;
  p->stopping.store(1, std::memory_order_release);

  VThreadCritSecEnter(p->lock);
  for (int i = 0; i < p->maximum; ++i) p->slots[i].state.store(kStopping, std::memory_order_relaxed);
  p->exited = 0;
  for (int i = 0; i < p->live; ++i) SignalExit(p);
  WakeAll(p, p->live);
  VThreadCritSecLeave(p->lock);

  for (int i = 0; i < p->maximum; ++i) {
    VThreadCritSecEnter(p->lock);
    // A slot another caller is joining is theirs to finish.
    VThreadHandle h = p->slots[i].joining ? nullptr : p->slots[i].handle;
    VThreadCritSecLeave(p->lock);
    if (h == nullptr) continue;
    int rc = -1;
    if (pf::ThreadIsCurrent(reinterpret_cast<pf::Thread*>(h))) {
      rc = -1;  // a job cleaning up its own pool: its worker ends when the job returns
    } else if (timeout < 0) {
      rc = VThreadJoin(nullptr, h);
    } else {
      rc = TimeoutJoin(nullptr, h, timeout);
    }
    if (rc != 0) pf::ThreadDetach(reinterpret_cast<pf::Thread*>(h));
    VThreadCritSecEnter(p->lock);
    p->slots[i].handle = nullptr;
    p->slots[i].state.store(kStopping, std::memory_order_relaxed);
    --p->live;
    VThreadCritSecLeave(p->lock);
  }
  Release(p);  // workers still running hold the record until they end
  return 1;
}

// --- CThreadPool ---------------------------------------------------------------

CThreadPool::CThreadPool(int minimum, int maximum, long idleSeconds, int creationArgument, int priority)
    : m_tp(nullptr), initialised(0) {
  const int idle = idleSeconds > INT_MAX ? INT_MAX : idleSeconds < 0 ? -1 : static_cast<int>(idleSeconds);
  initialised = _ThreadPoolInitialize(&m_tp, minimum, maximum, idle, static_cast<unsigned int>(creationArgument),
                                      static_cast<unsigned int>(priority), "&m_tp", "thrdpool.cpp", __LINE__);
}

CThreadPool::~CThreadPool() {
  if (initialised) ThreadPoolCleanup(m_tp, -1);
}

int CThreadPool::Run(void (*function)(void*), void* argument) {
  return initialised ? ThreadPoolRun(m_tp, function, argument) : 0;
}

int CThreadPool::Update() { return initialised ? ThreadPoolUpdate(m_tp) : 0; }

// --- Test view -------------------------------------------------------------------

namespace qx::testing {

PoolCounts ThreadPoolCounts(ThreadPool* pool) noexcept {
  PoolCounts c{};
  if (pool == nullptr) return c;
  VThreadCritSecEnter(pool->lock);
  c.live = pool->live;
  for (int i = 0; i < pool->maximum; ++i) {
    const ThreadSlot& s = pool->slots[i];
    if (s.state == kStopping) ++c.stopping;
    if (s.handle == nullptr) continue;
    if (s.state == kBusy) ++c.busy;
    if (s.state == kIdle) ++c.idle;
    if (s.state == kExited) ++c.exited;
  }
  VThreadCritSecLeave(pool->lock);
  return c;
}

const char* ThreadPoolLabel(ThreadPool* pool) noexcept { return pool == nullptr ? "" : pool->label; }

}  // namespace qx::testing
