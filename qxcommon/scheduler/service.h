// qxcommon/scheduler/service.h — the service objects the engine works
// through: the scheduler lock, the wake-up semaphore and the saving of the
// schedule. The scheduler service makes them when it starts and forgets
// them when it stops; the engine only reads them, and refuses the
// operations that need the lock while there is none.
#pragma once

#include <qxcommon/threads.h>

class Scheduler;

namespace qx::sched {

struct ServiceObjects {
  VThreadCritSecHandle lock = nullptr;  ///< re-entrant; guards the run-time list
  VThreadSemHandle wakeUp = nullptr;    ///< raised after every change of the list
  /// Writes the whole schedule to the scheduler file; null: not kept.
  void (*saveSchedule)(Scheduler& engine) = nullptr;
};

/// The process's one set. Set and cleared only while no engine operation
/// runs (start-up and shut-down, or a test's setup).
ServiceObjects& Service() noexcept;

}  // namespace qx::sched
