// qxcommon/scheduler/handoff.cpp — the pending set of handed-off callbacks.
#include "scheduler/handoff.h"

#include <qxcommon/scheduler.h>
#include <qxcommon/threads.h>

#include "frame/memory.h"
#include "threads/global_lock.h"

namespace qx::sched {
namespace {

// Node of one doubly linked list shared by all owners; `owner` is only compared, never
// dereferenced.
struct Pending {
  const void* owner;
  void (*callback)(void*);
  void* data;
  Pending* previous;
  Pending* next;
};

qx::GlobalLock g_pending_lock;
Pending* g_pending = nullptr;

// The caller must hold g_pending_lock. A null `previous` means p is the head, so g_pending itself
// moves on.
void Unlink(Pending* p) noexcept {
  if (p->previous != nullptr) p->previous->next = p->next;
  else g_pending = p->next;
  if (p->next != nullptr) p->next->previous = p->previous;
}

void Start(void* argument) {
  Pending* p = static_cast<Pending*>(argument);
  {
    qx::GlobalLockGuard guard(g_pending_lock);
    Unlink(p);
  }
  // Copied out because the record is freed before the callback runs; the lock is already released,
  // so a long callback does not hold up other hand-offs.
  void (*callback)(void*) = p->callback;
  void* data = p->data;
  qx::Delete(p);
  callback(data);
}

}  // namespace

bool HandOff(const void* owner, CThreadPool& pool, void (*callback)(void*), void* data) noexcept {
  Pending* p = qx::New<Pending>(Pending{owner, callback, data, nullptr, nullptr});
  if (p == nullptr) return pool.Run(callback, data) != 0;  // runs, only not tracked
  {
    // Linked before queuing, since a worker may run Start, which unlinks and frees p, before
    // pool.Run returns. After a successful Run, p must not be touched.
    qx::GlobalLockGuard guard(g_pending_lock);
    p->next = g_pending;
    if (g_pending != nullptr) g_pending->previous = p;
    g_pending = p;
  }
  if (pool.Run(Start, p) != 0) return true;
  {
    qx::GlobalLockGuard guard(g_pending_lock);
    Unlink(p);
  }
  qx::Delete(p);
  return false;
}

void ReleaseDropped(const void* owner) noexcept {
  qx::GlobalLockGuard guard(g_pending_lock);
  for (Pending* p = g_pending; p != nullptr;) {
    // Read now, as p may be freed below.
    Pending* next = p->next;
    if (p->owner == owner) {
      Unlink(p);
      // Null for a job without an argument, which delete accepts.
      delete static_cast<CallBlock*>(p->data);
      qx::Delete(p);
    }
    p = next;
  }
}

}  // namespace qx::sched
