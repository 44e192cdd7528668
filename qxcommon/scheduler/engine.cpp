// qxcommon/scheduler/engine.cpp — the engine: scheduling, unscheduling,
// the next function and the hand-off to the pool.
//
// A function never holds two equal rules: the same schedule added again (a
// host re-adding what the file restored, a user adding one event twice)
// would otherwise run the function twice per occurrence, for good, since
// both copies step alike and are saved alike.
#include <qxcommon/scheduler.h>
#include <qxcommon/threads.h>
#include <string.h>

#include "frame/memory.h"
#include "scheduler/handoff.h"
#include "scheduler/keys.h"
#include "scheduler/service.h"

namespace qx::sched {

ServiceObjects& Service() noexcept {
  static ServiceObjects objects;
  return objects;
}

}  // namespace qx::sched

namespace {

bool SameRule(const symbolic_time_rep& a, const symbolic_time_rep& b) noexcept {
  return a.time == b.time && a.delay == b.delay && a.rdow == b.rdow && a.rdom == b.rdom &&
         a.rday == b.rday && a.rdoy == b.rdoy && a.sday == b.sday && a.shour == b.shour &&
         a.eom == b.eom;
}

// Keeps the first of every set of equal rules.
void RemoveDuplicateRules(ListOfTimes& times) noexcept {
  for (int i = 0; i < times.Size(); ++i) {
    const symbolic_time_rep* kept = times.Get(i);
    for (int j = i + 1; j < times.Size();) {
      const symbolic_time_rep* other = times.Get(j);
      if (kept != nullptr && other != nullptr && SameRule(*kept, *other))
        times.Remove(j);
      else
        ++j;
    }
  }
}

// Inserts a copy of `item`. A list that could not take it keeps every item
// it had; its recorded failure is cleared here, or the whole schedule would
// stay unreadable for the rest of the process's life.
CBaseResult Store(__SortedListOfRuntimes& list, __list_of_runtimes_item& item) noexcept {
  const CBaseResult result = list.AddTime(item);
  if (list.GetState() != CBR_SUCCESS) list.SetState(CBR_SUCCESS);
  return result;
}

// Puts `item` in the place of the stored `old`: the new copy goes in first,
// so a copy that cannot be made leaves the function scheduled as it was.
CBaseResult Replace(__SortedListOfRuntimes& list, const __list_of_runtimes_item* old,
                    __list_of_runtimes_item& item) noexcept {
  const CBaseResult result = Store(list, item);
  if (result != CBR_SUCCESS) return result;
  for (int i = 0; i < list.Size(); ++i) {
    if (list.Get(i) == old) {
      list.Remove(i);
      break;
    }
  }
  return result;
}

class Locked {
 public:
  explicit Locked(VThreadCritSecHandle lock) noexcept : lock_(lock) { VThreadCritSecEnter(lock_); }
  ~Locked() { VThreadCritSecLeave(lock_); }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;

 private:
  VThreadCritSecHandle lock_;
};

}  // namespace

Scheduler::Scheduler() noexcept
    : pool(qx::New<CThreadPool>(0, 8, 600L, 0, 1)), runtimes(qx::New<__SortedListOfRuntimes>()) {}

Scheduler::~Scheduler() {
  qx::Delete(pool);  // waits for the callbacks still running
  pool = nullptr;
  qx::sched::ReleaseDropped(this);
  qx::Delete(runtimes);
}

CBaseResult Scheduler::Add(const char* key, ListOfTimes& times) noexcept {
  if (key == nullptr || times.Size() == 0 || !qx::sched::IsStorableKey(key))
    return CBR_INVALID_PARAMETER;
  VThreadCritSecHandle lock = qx::sched::Service().lock;
  if (lock == nullptr) return CBR_NOT_FOUND;
  if (runtimes == nullptr) return CBR_ERROR;
  CBaseResult result;
  {
    Locked held(lock);
    const int index = runtimes->FindTimeIndex(key);
    __list_of_runtimes_item item;
    if (index < 0) {
      // A new function takes its rules as given: a passed one-shot moment
      // is due at once and runs once.
      if (!qx::sched::FoldKey(key, item.name)) return CBR_ERROR;
      item.times = times;
      RemoveDuplicateRules(item.times);
      result = item.times.GetState() != CBR_SUCCESS ? CBR_ERROR : Store(*runtimes, item);
    } else {
      // A known function merges: each rule is added as a rule is, so a passed
      // one-shot moment is left out and a stale repeating rule moves on.
      const __list_of_runtimes_item* stored = runtimes->Get(index);
      item = *stored;
      if (item.times.GetState() != CBR_SUCCESS) return CBR_ERROR;
      for (int i = 0; i < times.Size(); ++i) {
        const symbolic_time_rep* given = times.Get(i);
        if (given == nullptr) continue;
        symbolic_time_rep rule = *given;
        (void)item.times.AddTime(rule);
      }
      RemoveDuplicateRules(item.times);
      if (item.times.GetState() != CBR_SUCCESS)
        result = CBR_ERROR;  // the stored function stays as it was
      else
        result = Replace(*runtimes, stored, item);
    }
    WakeUp();
  }
  return result;
}

CBaseResult Scheduler::Remove(const char* key, ListOfTimes* times) noexcept {
  if (key == nullptr) return CBR_INVALID_PARAMETER;
  VThreadCritSecHandle lock = qx::sched::Service().lock;
  if (lock == nullptr) return CBR_NOT_FOUND;
  if (runtimes == nullptr) return CBR_ERROR;
  CBaseResult result;
  {
    Locked held(lock);
    const int index = runtimes->FindTimeIndex(key);
    if (times == nullptr) {
      result = runtimes->Remove(index);
    } else if (index < 0) {
      result = CBR_NOT_FOUND;
    } else {
      const __list_of_runtimes_item* stored = runtimes->Get(index);
      __list_of_runtimes_item item;
      item = *stored;
      if (item.times.GetState() != CBR_SUCCESS) {
        result = CBR_ERROR;  // the stored function stays as it was
      } else {
        result = CBR_SUCCESS;
        for (int i = 0; i < times->Size() && result == CBR_SUCCESS; ++i) {
          const symbolic_time_rep* given = times->Get(i);
          if (given == nullptr) continue;
          for (int j = 0; j < item.times.Size(); ++j) {
            if (item.times.Get(j)->time == given->time) {
              result = item.times.Remove(j);
              break;
            }
          }
        }
        if (item.times.Size() > 0)
          result = Replace(*runtimes, stored, item);
        else
          runtimes->Remove(index);
      }
    }
    WakeUp();
  }
  return result;
}

void Scheduler::RemoveAll() noexcept {
  VThreadCritSecHandle lock = qx::sched::Service().lock;
  if (lock == nullptr || runtimes == nullptr) return;
  Locked held(lock);
  runtimes->RemoveAll();
}

void Scheduler::WakeUp() noexcept {
  VThreadSemHandle wake = qx::sched::Service().wakeUp;
  if (wake != nullptr) (void)VThreadSemUp(wake);
}

long Scheduler::GetNextRuntime() noexcept {
  const __list_of_runtimes_item* first = runtimes == nullptr ? nullptr : runtimes->Get(0);
  const symbolic_time_rep* rule = first == nullptr ? nullptr : first->times.Get(0);
  return rule == nullptr ? 0 : static_cast<long>(rule->time);
}

const char* Scheduler::GetNextFunction() noexcept {
  const __list_of_runtimes_item* first = runtimes == nullptr ? nullptr : runtimes->Get(0);
  return first == nullptr ? nullptr : static_cast<const char*>(first->name);
}

void Scheduler::RecalculateRuntime() noexcept {
  const qx::sched::ServiceObjects& service = qx::sched::Service();
  if (service.lock == nullptr || runtimes == nullptr) return;
  {
    Locked held(service.lock);
    __list_of_runtimes_item* first = runtimes->Get(0);
    if (first == nullptr) return;
    __list_of_runtimes_item moved;
    moved = *first;
    // The copy is stepped so the list stays ordered while it goes in. When
    // no copy can be made, the stored item is stepped where it is: it may
    // then sit out of order, but it is never due again at once.
    ListOfTimes& times = moved.times.GetState() == CBR_SUCCESS ? moved.times : first->times;
    times.RecalculateSymtime();
    // A rule that could not be stored again is lost either way; the list
    // must not stay failed because of it.
    if (times.GetState() != CBR_SUCCESS) times.SetState(CBR_SUCCESS);
    if (times.Size() == 0) {
      runtimes->Remove(0);
    } else if (&times == &moved.times && Replace(*runtimes, first, moved) != CBR_SUCCESS) {
      first->times.RecalculateSymtime();
      if (first->times.GetState() != CBR_SUCCESS) first->times.SetState(CBR_SUCCESS);
      if (first->times.Size() == 0) runtimes->Remove(0);
    }
  }
  if (service.saveSchedule != nullptr) service.saveSchedule(*this);
}

void Scheduler::Run(void (*callback)(void*), long runtime, const char* argument) noexcept {
  if (callback == nullptr) return;
  CallBlock* block = nullptr;
  if (argument != nullptr) {
    block = new (std::nothrow) CallBlock();
    if (block != nullptr) {
      block->runtime = static_cast<time_t>(runtime);
      strncpy(block->argument, argument, sizeof block->argument - 1);
      block->argument[sizeof block->argument - 1] = '\0';
    }
  }
  // The block belongs to the callback only once the job is queued.
  if (pool == nullptr || !qx::sched::HandOff(this, *pool, callback, block)) delete block;
}

__list_of_runtimes_item* Scheduler::Get(const char* key) noexcept {
  return runtimes == nullptr ? nullptr : runtimes->FindTime(key);
}
