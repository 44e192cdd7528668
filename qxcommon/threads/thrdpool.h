// qxcommon/threads/thrdpool.h — what tests may see of a pool's inside.
#pragma once

#include <qxcommon/threads.h>

namespace qx::testing {

struct PoolCounts {
  int live;      ///< threads created and not yet joined
  int busy;
  int idle;
  int exited;    ///< ended after an exit signal, not yet joined
  int stopping;  ///< slots marked by a clean-up
};

/// The pool's counts, read under its lock.
PoolCounts ThreadPoolCounts(ThreadPool* pool) noexcept;

/// The pool's identification label.
const char* ThreadPoolLabel(ThreadPool* pool) noexcept;

}  // namespace qx::testing
