// qxcommon/threads/global_lock.h — the library's process-wide locks.
//
// A process-wide lock must work before any static initialiser of the library
// has run (another initialiser may take it) and after static destruction
// (threads still tracing at exit, exit() from an assertion box). So these
// locks are constant-initialised recursive mutexes with no destructor: declare
// one at namespace scope in the file that owns the state it guards,
//
//   namespace { qx::GlobalLock g_output_lock; }
//   ...
//   qx::GlobalLockGuard guard(g_output_lock);
//
// and it is usable from the first instruction to the last.
#pragma once

#include "platform/threads.h"

namespace qx {

using GlobalLock = platform::StaticMutex;

/// Holds a GlobalLock for its scope.
class GlobalLockGuard {
 public:
  explicit GlobalLockGuard(GlobalLock& lock) noexcept : lock_(lock) { lock_.Lock(); }
  ~GlobalLockGuard() { lock_.Unlock(); }
  GlobalLockGuard(const GlobalLockGuard&) = delete;
  GlobalLockGuard& operator=(const GlobalLockGuard&) = delete;

 private:
  GlobalLock& lock_;
};

}  // namespace qx
