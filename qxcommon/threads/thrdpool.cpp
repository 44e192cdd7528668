// qxcommon/threads/thrdpool.cpp — the self-sizing thread pool.
//
// Jobs travel through a mutex queue; a null item tells the worker that takes
// it to end. The pool's lock guards the slot table and the live count; job
// functions always run outside every lock.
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
  int64_t lastActive;  // monotonic seconds at which the thread last became idle
  int state;
  // Set while a caller joins the thread with the lock left: nobody else may
  // join it or count it off, whatever its state becomes meanwhile.
  bool joining;
};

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
  int live;    // threads created and not yet joined
  int exited;  // slots in state exited that nobody is joining: most calls find none
  int signals;  // retirement signals queued by updates and not yet taken
  ThreadSlot* slots;
  char label[128];
  std::atomic<int> refs;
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
  qx::Free(p->slots);
  p->~ThreadPool();
  qx::Free(p);
}

void Acquire(ThreadPool* p) { p->refs.fetch_add(1, std::memory_order_relaxed); }

void Release(ThreadPool* p) {
  if (p->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) FreeRecord(p);
}

unsigned int VTHREAD_CALL Worker(void* argument) {
  auto* start = static_cast<StartRecord*>(argument);
  ThreadPool* const p = start->pool;
  ThreadSlot& slot = p->slots[start->slot];
  qx::Free(start);
  for (;;) {
    auto* job = static_cast<PoolJob*>(Consumer(&p->queue, INFINITE));
    if (job == nullptr) {  // an exit signal
      VThreadCritSecEnter(p->lock);
      if (p->signals > 0) --p->signals;
      // A job queued behind the signal found this thread counted idle and so
      // started no thread for itself: retiring now would leave it waiting
      // for the next call into the pool. Stay for it (one fewer retires).
      // Run queues before it counts the idle threads under this lock, so
      // either this sees the job or Run sees this thread gone.
      const int jobs = ConsumerNumQueued(&p->queue) - p->signals;
      if (slot.state != kStopping && p->stopping.load(std::memory_order_acquire) == 0 && jobs > 0) {
        VThreadCritSecLeave(p->lock);
        continue;
      }
      if (slot.state != kStopping) {
        slot.state = kExited;
        ++p->exited;
      }
      VThreadCritSecLeave(p->lock);
      break;
    }
    VThreadCritSecEnter(p->lock);
    if (slot.state != kStopping) slot.state = kBusy;
    VThreadCritSecLeave(p->lock);
    job->function(job->argument);
    qx::Free(job);
    if (p->stopping.load(std::memory_order_acquire) != 0) break;
    VThreadCritSecEnter(p->lock);
    if (slot.state != kStopping) {
      slot.state = kIdle;
      slot.lastActive = pf::MonotonicSeconds();
    }
    VThreadCritSecLeave(p->lock);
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
  if (VThreadCreateEx(&slot->handle, &Worker, start, static_cast<int>(p->creationArgument)) != 0) {
    slot->handle = nullptr;
    p->refs.fetch_sub(1, std::memory_order_relaxed);
    qx::Free(start);
    return 0;
  }
  (void)VThreadSetPriority(slot->handle, static_cast<int>(p->priority));  // best effort
  slot->state = kIdle;
  slot->lastActive = pf::MonotonicSeconds();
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
    slot.lastActive = 0;
    if (slot.state != kStopping) slot.state = kFree;
    --p->live;
  }
}

int Grow(ThreadPool* p, int waiting) {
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
    if (p->slots[i].handle != nullptr && p->slots[i].state == kIdle) ++idle;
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
    if (s.handle != nullptr && s.state == kIdle && now - s.lastActive > p->idleSeconds) ++idleLong;
  }
  // Threads told to end by an earlier update still look idle until they
  // take their signal and count themselves off: they are retiring already.
  const int retire = idleLong - p->minimum - p->signals;
  // Queued and counted under the lock, so that a worker taking one always
  // finds it counted (a lost signal retires one fewer).
  for (int i = 0; i < retire; ++i) p->signals += Producer(&p->queue, nullptr) == 0 ? 1 : 0;
  if (p->live != p->minimum) JoinExited(p);
  VThreadCritSecLeave(p->lock);
  return 1;
}

// An exit signal that must arrive: when no node can be had for it, a bare
// count wakes a worker, which then finds the chain empty (a null item) or
// takes one last job and sees the pool stopping.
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
  p->slots = static_cast<ThreadSlot*>(qx::Calloc(static_cast<size_t>(maximum), sizeof(ThreadSlot)));
  if (p->slots == nullptr) {
    FreeRecord(p);
    return 0;
  }
  for (int i = 0; i < maximum; ++i) p->slots[i] = ThreadSlot{nullptr, 0, kFree, false};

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
  for (int i = 0; i < p->maximum; ++i) p->slots[i].state = kStopping;
  p->exited = 0;
  for (int i = 0; i < p->live; ++i) SignalExit(p);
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
    p->slots[i].state = kStopping;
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
