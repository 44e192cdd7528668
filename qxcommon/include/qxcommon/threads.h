// qxcommon/include/qxcommon/threads.h
//
// Threads, semaphores and re-entrant critical sections; the per-object lock
// of the thread-safe classes; a first-in, first-out queue between threads;
// and a pool of worker threads that sizes itself to its load.
//
// Time-outs are milliseconds. In the class members they are unsigned long:
// any value at or above 0xFFFFFFFF waits without limit (so a host's -1 keeps
// its meaning), smaller values are waits of up to about 49.7 days. The plain
// functions take int milliseconds, as noted at each.
#pragma once

#include <qxcommon/frame.h>
#include <qxcommon/platform_types.h>

/// The calling convention of thread functions (none is needed here).
#define VTHREAD_CALL

/// A thread's routine: gets the creation argument, returns the exit code.
typedef unsigned int(VTHREAD_CALL* VThreadFunction)(void* argument);

/// Opaque handles, owned by whoever created them.
typedef struct VThreadObject* VThreadHandle;
typedef struct VThreadSemObject* VThreadSemHandle;
typedef struct VThreadCritSecObject* VThreadCritSecHandle;

QX_BEGIN_EXTERN_C

// --- Threads ---------------------------------------------------------------
// Results are 0 on success and -1 on failure unless said otherwise.

/// VThreadCreateEx with a last argument of 0.
QX_API int VThreadCreate(VThreadHandle* thread, VThreadFunction function, void* argument);

/// Starts `function(argument)` on a new thread, running at once; *thread
/// receives its handle (null on failure). `flags` is accepted and not used.
/// A started thread must be joined (or its owner's CVThread forget it), or
/// its handle leaks.
QX_API int VThreadCreateEx(VThreadHandle* thread, VThreadFunction function, void* argument, int flags);

/// Gives up the rest of the calling thread's time slice.
QX_API void VThreadYield(void);

/// Ends the calling thread with `exitCode`. It unwinds the thread's stack
/// (destructors run); do not call it under a noexcept function.
QX_API void VThreadExit(unsigned int exitCode);

/// Waits without limit for the thread to end. 0: it ended, *exitCode (when
/// not null) holds its code — any value, 259 included — and the handle is
/// closed. -1: failure (null handle, a thread joining itself); the handle
/// stays open.
QX_API int VThreadJoin(unsigned int* exitCode, VThreadHandle thread);

/// VThreadJoin with a bounded wait of `milliseconds`, read as an unsigned
/// 32-bit count (so -1 is 0xFFFFFFFF: no limit). 0 ended (handle closed),
/// 1 time-out (handle left open), -1 failure.
QX_API int TimeoutJoin(unsigned int* exitCode, VThreadHandle thread, int milliseconds);

/// Sets a thread's priority: level 0, 1, 2 is below normal, normal, above
/// normal (nice value of the process at start +1, 0, -1). Any other level
/// gives -1 and changes nothing; -1 also when the system refuses (raising
/// needs the CAP_SYS_NICE privilege).
QX_API int VThreadSetPriority(VThreadHandle thread, int level);

/// Sleeps `milliseconds`: -1 at once for a negative value, else 0 after the
/// sleep (which interruptions never shorten).
QX_API int VThreadDelay(int milliseconds);

// --- Semaphores -------------------------------------------------------------
// Counts up to 0x7FFFFFFF. Any thread may wait on or release a semaphore.

/// A semaphore holding `initialCount` counts; -1 (and a null handle) for a
/// negative count or when it cannot be made.
QX_API int VThreadSemCreate(VThreadSemHandle* semaphore, int initialCount);

/// Takes one count, waiting without limit. 0 when obtained, -1 otherwise.
QX_API int VThreadSemDown(VThreadSemHandle semaphore);

/// Takes one count, waiting at most `milliseconds`: -1 at once for a
/// negative time-out; 0 obtained; 1 timed out (at once for 0 on an empty
/// semaphore); -1 failure. The wait never ends before its time.
QX_API int VThreadSemTimeoutDown(VThreadSemHandle semaphore, int milliseconds);

/// Releases one count; -1 past the maximum or for a null handle.
QX_API int VThreadSemUp(VThreadSemHandle semaphore);

/// Destroys the semaphore; nobody may be waiting on it. -1 for null.
QX_API int VThreadSemDelete(VThreadSemHandle semaphore);

// --- Critical sections -------------------------------------------------------
// Re-entrant: the owning thread may enter again, and leaves as often as it
// entered. A critical section must be left by the thread that entered it.

/// A new critical section; -1 (and a null handle) when memory is exhausted.
QX_API int VThreadCritSecCreate(VThreadCritSecHandle* critSec);

/// Enter and leave; a null handle is ignored.
QX_API void VThreadCritSecEnter(VThreadCritSecHandle critSec);
QX_API void VThreadCritSecLeave(VThreadCritSecHandle critSec);

/// Destroys the critical section and frees its block; null is ignored.
QX_API void VThreadCritSecDelete(VThreadCritSecHandle critSec);

QX_END_EXTERN_C

#ifdef __cplusplus

// --- Classes over the handles -----------------------------------------------

/// One re-entrant critical section. When it cannot be made, `error` is -1
/// and Enter/Leave do nothing (the object does not lock).
/// Thread safety: Enter/Leave from any thread; construction and destruction
/// are the owner's.
class QX_API CVThreadCritSec {
 public:
  CVThreadCritSec();
  ~CVThreadCritSec();
  CVThreadCritSec(const CVThreadCritSec&) = delete;  // owns its handle
  CVThreadCritSec& operator=(const CVThreadCritSec&) = delete;

  void Enter() const;
  void Leave() const;

  VThreadCritSecHandle handle;
  int error;  ///< 0 made, -1 not made
};

/// One counting semaphore. When it cannot be made, `error` is -1 and Up and
/// Down return it.
/// Thread safety: Up/Down from any thread.
class QX_API CVThreadSem {
 public:
  /// A semaphore holding `initial` counts.
  explicit CVThreadSem(int initial);
  ~CVThreadSem();
  CVThreadSem(const CVThreadSem&) = delete;  // owns its handle
  CVThreadSem& operator=(const CVThreadSem&) = delete;

  /// Releases one count: 0, or -1.
  int Up();
  /// Takes one count, waiting at most `timeout` ms (0 polls; 0xFFFFFFFF and
  /// above: no limit). 0 obtained, 1 timed out, -1 failure; values from
  /// 0x80000000 to 0xFFFFFFFE give -1 at once, as negative time-outs do.
  int Down(unsigned long timeout);

  VThreadSemHandle handle;
  int error;  ///< 0 made, -1 not made
};

/// One thread at a time, started from a fixed function.
/// Thread safety: Create and Join serialise on the object's own lock.
class QX_API CVThread {
 public:
  /// Remembers the function and the flags for VThreadCreateEx; no thread yet.
  CVThread(VThreadFunction function, int flags);
  /// Forgets a thread still held, closing its handle: the thread runs on.
  ~CVThread();
  CVThread(const CVThread&) = delete;  // owns its handle
  CVThread& operator=(const CVThread&) = delete;

  /// Starts the function with `argument`. -1 when a thread is already held;
  /// else the creation's result (0 or -1), also kept.
  int Create(void* argument);

  /// Waits for the held thread: at most `timeout` ms (0xFFFFFFFF and above:
  /// no limit). 0 ended (*exitCode, when not null, gets its code), 1 timed
  /// out, -1 failure or no thread held. After any attempt the object holds
  /// no thread; a thread that did not end runs on, its handle closed.
  int Join(unsigned long timeout, unsigned long* exitCode);

  /// VThreadDelay(ms); values above 0x7FFFFFFF give -1.
  static int Delay(unsigned long ms);

  CVThreadCritSec lock;
  VThreadHandle thread;       ///< null while no thread is held
  VThreadFunction function;
  int flags;                  ///< handed to VThreadCreateEx
  int createResult;           ///< 0 or -1: the last Create
};

/// The re-entrant per-object lock of thread-safe classes. Each object has
/// its own lock: copying or assigning an object never shares one.
/// Thread safety: LockMT/UnlockMT from any thread, const so that read-only
/// operations can lock.
class QX_API CMultiThreaded {
 public:
  CMultiThreaded();
  /// A new lock of its own, never the source's.
  CMultiThreaded(const CMultiThreaded&);
  ~CMultiThreaded();
  /// Leaves this object's lock alone and returns the object.
  CMultiThreaded& operator=(const CMultiThreaded&);

  void LockMT() const;
  void UnlockMT() const;

  mutable CVThreadCritSec m_lock;
};

#endif  // __cplusplus

// --- Mutex queue ---------------------------------------------------------------
// A first-in, first-out queue of opaque pointers between any number of
// producing and consuming threads. Producers never wait for consumers. Each
// item remembers the tick count (xGetTickCount, read from the coarse clock:
// up to one scheduler tick early) at which it was queued.

struct MutexQueueNode;

/// The queue record. The caller owns it (and keeps it at one address while
/// the queue is in use); the queue owns its nodes.
typedef struct MutexQueue {
  VThreadCritSecHandle lock;    ///< guards the chain and the count
  VThreadSemHandle items;       ///< one count per item available to consumers
  int32_t count;                ///< queued items
  struct MutexQueueNode* head;  ///< oldest, or null
  struct MutexQueueNode* tail;  ///< newest; meaningful while head is not null
  struct MutexQueueNode* spare; ///< the queue's own: nodes kept for reuse
  int32_t spareCount;           ///< the queue's own
} MutexQueue;

QX_BEGIN_EXTERN_C

/// Clears the record and makes its lock and semaphore: 0, or 9 when either
/// cannot be made (nothing is left behind) or `queue` is null.
QX_API int InitializeMutexQueue(MutexQueue* queue);

/// Drops every queued node (the items are the owner's to release before)
/// and destroys the lock and the semaphore. Nobody may be using the queue.
/// Null, or a record already cleaned up, is ignored.
QX_API void CleanupMutexQueue(MutexQueue* queue);

/// Appends `item` (null is allowed, but consumers cannot tell it from
/// "nothing"). 0, or -1 when no node can be allocated or the queue is not
/// usable; then nothing is queued and nobody is woken.
QX_API int Producer(MutexQueue* queue, void* item);

/// Takes the oldest item, waiting at most `timeout` ms for one (0 polls;
/// 0xFFFFFFFF and above: no limit). Null when none could be taken.
QX_API void* Consumer(MutexQueue* queue, unsigned long timeout);

/// The number of queued items, read without the lock: it may be stale by
/// the time the caller looks. 0 for null.
QX_API int ConsumerNumQueued(MutexQueue* queue);

/// The tick count at which the oldest queued item was queued; 0 when the
/// queue is empty (or null). A real tick of 0 looks the same.
QX_API unsigned long ConsumerTimeQueued(MutexQueue* queue);

QX_END_EXTERN_C

#ifdef __cplusplus

/// A mutex queue that makes itself and cleans itself up. When it could not
/// be made, `status` is 9 and every operation refuses.
/// Thread safety: every operation from any thread, as the plain functions.
class QX_API CMutexQueue {
 public:
  CMutexQueue();
  ~CMutexQueue();
  CMutexQueue(const CMutexQueue&) = delete;  // owns its queue
  CMutexQueue& operator=(const CMutexQueue&) = delete;

  /// 0 queued; -1 when no node could be allocated; `status` (9) without
  /// queueing when the queue is not usable.
  int Producer(void* item);
  /// The oldest item, as ::Consumer; null when not usable.
  void* Consumer(unsigned long timeout);
  /// ConsumerNumQueued; 0 when not usable.
  int numQueued();
  /// ConsumerTimeQueued; 0 when not usable.
  unsigned long timeQueued();

  MutexQueue m_queue;
  int status;  ///< 0 usable, 9 not usable
};

#endif  // __cplusplus

// --- Thread pool -----------------------------------------------------------------
// Worker threads that run queued jobs (a function and its argument), keeping
// between a minimum and a maximum of threads. It starts the minimum at once;
// it adds threads when jobs wait and no thread is idle, when it has none, or
// when the oldest job has waited more than 2000 ms; an update on an empty
// queue retires threads idle longer than the idle time. Jobs start in the
// order they were queued and may run at the same time on different workers.

typedef struct ThreadPool ThreadPool;

QX_BEGIN_EXTERN_C

/// Makes a pool and starts `minimum` threads. 1 when it runs with them; 0
/// for a null handle, minimum < 0, maximum < 1, maximum < minimum,
/// idleSeconds < 0 or any failure, and then *handle is null. Every thread
/// gets `creationArgument` as VThreadCreateEx's flags and the priority
/// level `priority` (best effort). `label`, `file` and `line` name the pool
/// for identification (null texts count as empty).
QX_API int _ThreadPoolInitialize(ThreadPool** handle, int minimum, int maximum, int idleSeconds,
                                 unsigned int creationArgument, unsigned int priority,
                                 const char* label, const char* file, int line);

/// Queues `function(argument)` and adds threads as the load asks. 1 queued;
/// 0 for a null pool or function or when the job cannot be queued (then it
/// never runs).
QX_API int ThreadPoolRun(ThreadPool* pool, void (*function)(void*), void* argument);

/// While jobs wait: adds threads as ThreadPoolRun does (1 when a thread was
/// added or the queue emptied meanwhile, 0 when none was attempted or could
/// be made). Otherwise retires threads idle longer than the idle time (never
/// below the minimum), joins threads that have ended, and returns 1. 0 for
/// a null pool. Any thread may call it, at the same time as ThreadPoolRun.
QX_API int ThreadPoolUpdate(ThreadPool* pool);

/// Stops the pool: every thread ends after its current job; jobs still
/// queued are not run. Waits for the threads without limit when `timeout`
/// is negative, else at most `timeout` ms for each. Threads still running
/// when the wait ends release the pool themselves when their job returns.
/// May be called from one of the pool's own jobs. 1, or 0 for a null pool.
/// Nobody may use the pool once this starts.
QX_API int ThreadPoolCleanup(ThreadPool* pool, int timeout);

QX_END_EXTERN_C

#ifdef __cplusplus

/// A thread pool that makes itself and cleans itself up (waiting without
/// limit for running jobs). When it could not be made, `initialised` is 0
/// and Run and Update return 0.
/// Thread safety: Run and Update from any thread.
class QX_API CThreadPool {
 public:
  /// idleSeconds above INT_MAX count as INT_MAX; negative values (and other
  /// invalid arguments) leave the pool unusable.
  CThreadPool(int minimum = 0, int maximum = 16, long idleSeconds = 600, int creationArgument = 0,
              int priority = 1);
  ~CThreadPool();
  CThreadPool(const CThreadPool&) = delete;  // one owner per pool
  CThreadPool& operator=(const CThreadPool&) = delete;

  /// ThreadPoolRun; 0 when not usable.
  int Run(void (*function)(void*), void* argument);
  /// ThreadPoolUpdate; 0 when not usable.
  int Update();

  ThreadPool* m_tp;
  int initialised;  ///< 1 usable
};

#endif  // __cplusplus
