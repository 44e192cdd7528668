// qxcommon/threads/vthread.cpp — threads, semaphores, critical sections and
// the per-object lock, over the platform layer.
#include <qxcommon/threads.h>

#include "platform/threads.h"

namespace {

namespace pf = qx::platform;

// The public handles are opaque: each is the platform object's own pointer under another type, so
// converting costs nothing and checks nothing. A handle passed to the wrong converter still
// compiles.
pf::Thread* ToThread(VThreadHandle h) { return reinterpret_cast<pf::Thread*>(h); }
pf::Semaphore* ToSem(VThreadSemHandle h) { return reinterpret_cast<pf::Semaphore*>(h); }
pf::Mutex* ToMutex(VThreadCritSecHandle h) { return reinterpret_cast<pf::Mutex*>(h); }

// Class time-outs are unsigned long, 64 bits here: everything from
// 0xFFFFFFFF up is a host's "no limit", whatever width its -1 had.
bool IsInfinite(unsigned long timeout) { return timeout >= 0xFFFFFFFFul; }

}  // namespace

// --- Threads -----------------------------------------------------------------

int VThreadCreate(VThreadHandle* thread, VThreadFunction function, void* argument) {
  return VThreadCreateEx(thread, function, argument, 0);
}

// The flags are accepted but not used; VThreadCreate passes 0 for them.
int VThreadCreateEx(VThreadHandle* thread, VThreadFunction function, void* argument, int /*flags*/) {
  if (thread == nullptr) return -1;
  pf::Thread* t = nullptr;
  // The out parameter is written whatever rc says. Because t starts as null, a creation that fails
  // without setting it hands back a null handle, not the caller's old value.
  const int rc = pf::ThreadCreate(&t, function, argument);
  *thread = reinterpret_cast<VThreadHandle>(t);
  return rc;
}

void VThreadYield(void) { pf::ThreadYield(); }

void VThreadExit(unsigned int exitCode) { pf::ThreadExit(exitCode); }

int VThreadJoin(unsigned int* exitCode, VThreadHandle thread) {
  return pf::ThreadJoin(ToThread(thread), pf::kInfinite, exitCode);
}

// A negative time-out is not refused here, unlike in VThreadDelay: the cast keeps its 32 bits, so
// -1 reaches the platform as 4294967295.
int TimeoutJoin(unsigned int* exitCode, VThreadHandle thread, int milliseconds) {
  return pf::ThreadJoin(ToThread(thread), static_cast<uint32_t>(milliseconds), exitCode);
}

int VThreadSetPriority(VThreadHandle thread, int level) {
  return pf::ThreadSetPriority(ToThread(thread), level);
}

int VThreadDelay(int milliseconds) {
  if (milliseconds < 0) return -1;
  // Zero returns at once without entering the platform, so it does not give up the processor;
  // VThreadYield is the call for that.
  if (milliseconds > 0) pf::SleepMs(static_cast<uint32_t>(milliseconds));
  return 0;
}

// --- Semaphores -------------------------------------------------------------

int VThreadSemCreate(VThreadSemHandle* semaphore, int initialCount) {
  if (semaphore == nullptr) return -1;
  pf::Semaphore* s = nullptr;
  const int rc = pf::SemCreate(&s, initialCount);
  *semaphore = reinterpret_cast<VThreadSemHandle>(s);
  return rc;
}

int VThreadSemDown(VThreadSemHandle semaphore) {
  // Every platform failure becomes -1 here, whereas the timed form below returns the platform's
  // code unchanged.
  return pf::SemWait(ToSem(semaphore), pf::kInfinite) == 0 ? 0 : -1;
}

int VThreadSemTimeoutDown(VThreadSemHandle semaphore, int milliseconds) {
  if (milliseconds < 0) return -1;
  return pf::SemWait(ToSem(semaphore), static_cast<uint32_t>(milliseconds));
}

int VThreadSemUp(VThreadSemHandle semaphore) { return pf::SemPost(ToSem(semaphore)); }

int VThreadSemDelete(VThreadSemHandle semaphore) {
  if (semaphore == nullptr) return -1;
  pf::SemDestroy(ToSem(semaphore));
  return 0;
}

// --- Critical sections -------------------------------------------------------

int VThreadCritSecCreate(VThreadCritSecHandle* critSec) {
  if (critSec == nullptr) return -1;
  pf::Mutex* m = nullptr;
  const int rc = pf::MutexCreate(&m);
  *critSec = reinterpret_cast<VThreadCritSecHandle>(m);
  return rc;
}

void VThreadCritSecEnter(VThreadCritSecHandle critSec) { pf::MutexLock(ToMutex(critSec)); }

void VThreadCritSecLeave(VThreadCritSecHandle critSec) { pf::MutexUnlock(ToMutex(critSec)); }

void VThreadCritSecDelete(VThreadCritSecHandle critSec) { pf::MutexDestroy(ToMutex(critSec)); }

// --- CVThreadCritSec -----------------------------------------------------------

CVThreadCritSec::CVThreadCritSec() : handle(nullptr), error(VThreadCritSecCreate(&handle)) {}

CVThreadCritSec::~CVThreadCritSec() {
  if (error == 0) VThreadCritSecDelete(handle);
}

void CVThreadCritSec::Enter() const {
  // When the lock could not be created, Enter and Leave do nothing and report nothing, so the
  // caller runs unprotected. Code that depends on the exclusion has to test error first, as the
  // tunnel registry does.
  if (error == 0) VThreadCritSecEnter(handle);
}

void CVThreadCritSec::Leave() const {
  if (error == 0) VThreadCritSecLeave(handle);
}

// --- CVThreadSem ---------------------------------------------------------------

CVThreadSem::CVThreadSem(int initial) : handle(nullptr), error(VThreadSemCreate(&handle, initial)) {}

CVThreadSem::~CVThreadSem() {
  if (error == 0) VThreadSemDelete(handle);
}

int CVThreadSem::Up() { return error != 0 ? error : VThreadSemUp(handle); }

int CVThreadSem::Down(unsigned long timeout) {
  if (error != 0) return error;
  // For example, 0xFFFFFFFF waits without limit, 5000 waits up to five seconds, and 0x80000000
  // turns negative below and returns -1 without waiting.
  if (IsInfinite(timeout)) return VThreadSemDown(handle);
  // Below the no-limit values the time-out keeps its 32-bit reading, so the
  // upper half is negative and refused.
  return VThreadSemTimeoutDown(handle, static_cast<int>(static_cast<uint32_t>(timeout)));
}

// --- CVThread ------------------------------------------------------------------

CVThread::CVThread(VThreadFunction fn, int fl)
    : thread(nullptr), function(fn), flags(fl), createResult(0) {}

// This does not wait for the thread, which may still be running once the object is gone.
CVThread::~CVThread() {
  // Nothing else can reach the handle now; leaving it unjoined would keep the
  // thread's stack for the life of the process.
  if (thread != nullptr) pf::ThreadDetach(ToThread(thread));
}

int CVThread::Create(void* argument) {
  lock.Enter();
  // One object holds one thread at a time. Join clears the handle, after which Create may be
  // called again; a failed creation that left it null can also be retried.
  if (thread != nullptr) {
    lock.Leave();
    return -1;
  }
  createResult = VThreadCreateEx(&thread, function, argument, flags);
  // Copied while the lock is held, since another Create may overwrite createResult as soon as it
  // is released.
  const int rc = createResult;
  lock.Leave();
  return rc;
}

// The lock stays held for the whole wait, so a Create or Join from another thread blocks until
// this one returns. The joined thread must therefore not call either on its own object during an
// unlimited Join.
int CVThread::Join(unsigned long timeout, unsigned long* exitCode) {
  // The test belongs under the lock: two Joins that both saw a thread would
  // otherwise join one handle twice.
  lock.Enter();
  if (createResult != 0 || thread == nullptr) {
    lock.Leave();
    return -1;
  }
  unsigned int code = 0;
  // Unlike in CVThreadSem::Down, the upper half is not refused: 3000000000 turns negative as an
  // int, and TimeoutJoin's cast restores it to 3000000000 milliseconds.
  const int rc = IsInfinite(timeout)
                     ? VThreadJoin(&code, thread)
                     : TimeoutJoin(&code, thread, static_cast<int>(static_cast<uint32_t>(timeout)));
  if (rc == 0) {
    // Written on success only; after a time-out or failure the caller's variable keeps its old
    // value.
    if (exitCode != nullptr) *exitCode = code;
  } else {
    pf::ThreadDetach(ToThread(thread));  // forgotten: close it, the thread runs on
  }
  // Cleared on both outcomes, because the handle has been joined or detached and must not be used
  // again. A second Join after a time-out therefore returns -1 and cannot resume the wait.
  thread = nullptr;
  lock.Leave();
  return rc;
}

int CVThread::Delay(unsigned long ms) {
  // The limit is the largest int, 2147483647 ms or nearly 25 days. A "no limit" value is refused
  // instead of sleeping forever.
  return ms > 0x7FFFFFFFul ? -1 : VThreadDelay(static_cast<int>(ms));
}

// --- CMultiThreaded ------------------------------------------------------------

CMultiThreaded::CMultiThreaded() = default;

// A copy gets a fresh lock of its own, so holding the source's lock does not lock the copy.
CMultiThreaded::CMultiThreaded(const CMultiThreaded&) : m_lock() {}

CMultiThreaded::~CMultiThreaded() = default;

// Assignment leaves the lock alone: it may be held at this moment, and replacing it would break
// the matching UnlockMT.
CMultiThreaded& CMultiThreaded::operator=(const CMultiThreaded&) { return *this; }

void CMultiThreaded::LockMT() const { m_lock.Enter(); }

void CMultiThreaded::UnlockMT() const { m_lock.Leave(); }
