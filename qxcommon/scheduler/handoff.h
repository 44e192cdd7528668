// qxcommon/scheduler/handoff.h — callbacks on their way to a pool worker.
//
// A pool that is destroyed drops the jobs still queued without running them,
// and a dropped job's call block would have nobody left to release it. So
// every job goes through a record that knows its block; the worker that
// starts the job takes the record off the pending set, and whatever is still
// pending once the pool is gone is released by the engine.
#pragma once

class CThreadPool;

namespace qx::sched {

/// Queues `callback(data)` on `pool`, on behalf of `owner` (the engine).
/// True when queued: from then on the callback owns `data` (a call block or
/// null), or ReleaseDropped frees it. False: nothing queued, `data` still
/// the caller's.
[[nodiscard]] bool HandOff(const void* owner, CThreadPool& pool, void (*callback)(void*),
                           void* data) noexcept;

/// Releases the call blocks of the jobs `owner` handed off that no worker
/// started. Call it only once the owner's pool has been destroyed (its
/// workers joined).
void ReleaseDropped(const void* owner) noexcept;

}  // namespace qx::sched
