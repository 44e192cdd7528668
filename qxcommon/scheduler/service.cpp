// qxcommon/scheduler/service.cpp — the process's scheduler: start-up and
// shut-down, the scheduler thread and the callback table.
//
// The thread takes the due function, looks its callback up and moves it on
// in one hold of the lock: a host Add or Remove between those steps could
// otherwise make it start a function that is not due yet, which would then
// run early and again at its real time.
#include <limits.h>
#include <qxcommon/containers.h>
#include <qxcommon/files.h>
#include <qxcommon/scheduler.h>
#include <qxcommon/system.h>
#include <qxcommon/threads.h>
#include <string.h>

#include <atomic>

#include "frame/memory.h"
#include "platform/clock.h"
#include "scheduler/keys.h"
#include "scheduler/service.h"

namespace {

using Callback = void (*)(void*);

// Keyed by the folded key text with its NUL; each datum a copy of the
// callback pointer.
class CSchedulerFunctionTable : public CBaseHashTable {
 public:
  CSchedulerFunctionTable() noexcept : CBaseHashTable(97, 0.75f) {}
  ~CSchedulerFunctionTable() override { RemoveAll(); }
  CSchedulerFunctionTable(const CSchedulerFunctionTable&) = delete;
  CSchedulerFunctionTable& operator=(const CSchedulerFunctionTable&) = delete;

  // A failure to obtain memory is the caller's answer, never the table's
  // lasting state: a table left failed would refuse every registration and
  // every lookup after it, and due functions would be skipped uncalled.
  CBaseResult Add(const CCString& key, Callback cb) noexcept {
    const bool had = Find(key) != nullptr;
    CBaseResult r = CBaseHashTable::Add(&cb, Bytes(key), key.Length() + 1);
    if (r == CBR_ERROR) {
      SetState(CBR_SUCCESS);
      // Placed before the table failed to grow: registered all the same.
      if (!had && Find(key) != nullptr) r = CBR_SUCCESS;
    }
    return r;
  }
  CBaseResult Remove(const CCString& key) noexcept {
    const CBaseResult r = CBaseHashTable::Remove(Bytes(key), key.Length() + 1);
    if (r == CBR_ERROR) SetState(CBR_SUCCESS);
    return r;
  }
  Callback Find(const CCString& key) const noexcept {
    const void* stored = CBaseHashTable::Get(Bytes(key), key.Length() + 1);
    return stored == nullptr ? nullptr : *static_cast<const Callback*>(stored);
  }

 protected:
  void* CopyData(const void* data) override {
    return data == nullptr ? nullptr : qx::New<Callback>(*static_cast<const Callback*>(data));
  }
  void FreeData(void* data) override { qx::Delete(static_cast<Callback*>(data)); }

 private:
  static const unsigned char* Bytes(const CCString& key) noexcept {
    return reinterpret_cast<const unsigned char*>(static_cast<const char*>(key));
  }
};

struct State {
  std::atomic<int> starts{0};
  std::atomic<int> stop{0};
  Scheduler* engine = nullptr;
  CSchedulerFunctionTable* table = nullptr;
  VThreadHandle thread = nullptr;
  unsigned int exitCode = 0;
  CCString path;
};

State& S() noexcept {
  static State state;
  return state;
}

class Locked {
 public:
  Locked() noexcept : lock_(qx::sched::Service().lock) { VThreadCritSecEnter(lock_); }
  ~Locked() { VThreadCritSecLeave(lock_); }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;

 private:
  VThreadCritSecHandle lock_;
};

// A wait never longer than this: the re-check after each wait keeps runs
// from starting early, and the cap bounds how late one starts after the
// wall clock jumps or the machine resumes from a suspend.
constexpr int kLongestWaitMs = 60000;

// Up to the start of the due second, counted in milliseconds: a wait of
// whole seconds from a moment late in the current second would end late in
// the due one, and a job due every second would drift by its own running
// time each turn until it slipped past a second and skipped it.
int WaitFor(time_t due, int64_t nowMs) noexcept {
  int64_t dueMs;
  if (__builtin_mul_overflow(static_cast<int64_t>(due), int64_t{1000}, &dueMs)) return kLongestWaitMs;
  if (dueMs <= nowMs) return 1;
  int64_t ahead;
  if (__builtin_sub_overflow(dueMs, nowMs, &ahead) || ahead >= kLongestWaitMs) return kLongestWaitMs;
  return static_cast<int>(ahead);
}

void SaveSchedule(Scheduler& engine) noexcept { engine.WriteToFile(S().path); }

// The argument of `key`: after its first '(', without the last character
// (normally ')'), at most 1023 characters. False when the key has none.
bool ArgumentOf(const char* key, char (&out)[1024]) noexcept {
  const char* open = strchr(key, '(');
  if (open == nullptr) return false;
  size_t length = strlen(open + 1);
  if (length > 0) --length;
  if (length > sizeof out - 1) length = sizeof out - 1;
  memcpy(out, open + 1, length);
  out[length] = '\0';
  return true;
}

unsigned int VTHREAD_CALL SchedulerThread(void* argument) {
  Scheduler* engine = static_cast<Scheduler*>(argument);
  State& state = S();
  VThreadSemHandle wake = qx::sched::Service().wakeUp;
  static char arg[1024];  // only this thread uses it
  while (state.stop.load() == 0) {
    time_t due;
    {
      Locked held;
      due = static_cast<time_t>(engine->GetNextRuntime());
    }
    const int64_t nowMs = qx::platform::NowMs();
    // Nothing scheduled still waits with the cap: a spare turn costs nothing.
    const int rc = VThreadSemTimeoutDown(wake, due != 0 ? WaitFor(due, nowMs) : kLongestWaitMs);
    if (state.stop.load() != 0) break;
    if (rc != 1) continue;  // raised or failed: compute the wait afresh

    Callback callback = nullptr;
    bool hasArgument = false;
    time_t runtime = 0;
    {
      Locked held;
      runtime = static_cast<time_t>(engine->GetNextRuntime());
      if (runtime == 0 || runtime > qx::platform::Now()) continue;
      const char* first = engine->GetNextFunction();
      CCString key;
      if (first != nullptr && *first != '\0' && qx::sched::FoldKey(first, key)) {
        if (state.table != nullptr) callback = state.table->Find(key);
        if (callback != nullptr) hasArgument = ArgumentOf(key, arg);
      }
      // Also for a key that cannot be read: a due function that is never
      // moved on would be due again at once, for ever.
      engine->RecalculateRuntime();
    }
    if (callback != nullptr) engine->Run(callback, static_cast<long>(runtime), hasArgument ? arg : nullptr);
  }
  return 0;
}

bool EngineUsable(const Scheduler* engine) noexcept {
  return engine != nullptr && engine->runtimes != nullptr && engine->pool != nullptr &&
         engine->pool->initialised == 1;
}

// "module:function".
bool FormKey(const char* module, const char* function, CCString& out) noexcept {
  return out.Copy(module) == 0 && out.Concat(":") == 0 && out.Concat(function) == 0;
}

bool Running() noexcept { return S().starts.load() > 0; }

}  // namespace

int SchedulerStartup(void) {
  State& state = S();
  if (state.starts.load() > 0) {
    ++state.starts;
    return 0;
  }
  state.stop = 0;

  char directory[PATH_MAX + 2];
  if (xGetModuleDirectory(nullptr, directory, sizeof directory) == 0) return -1;
  CCString path;
  if (path.Copy(directory) != 0) return -1;
  const unsigned int directoryLength = path.Length();
  xMergePath(path, "scheduler.ini");  // leaves the path as it was when memory runs out
  if (path.Length() <= directoryLength) return -1;

  if (state.engine != nullptr && !EngineUsable(state.engine)) {
    qx::Delete(state.engine);
    state.engine = nullptr;
  }
  if (state.engine == nullptr) {
    state.engine = qx::New<Scheduler>();
    if (!EngineUsable(state.engine)) {
      qx::Delete(state.engine);
      state.engine = nullptr;
      return -1;
    }
  }
  if (state.table != nullptr && state.table->GetState() != CBR_SUCCESS) state.table->SetState(CBR_SUCCESS);
  if (state.table == nullptr) {
    state.table = qx::New<CSchedulerFunctionTable>();
    if (state.table == nullptr) return -1;
  }

  qx::sched::ServiceObjects& service = qx::sched::Service();
  VThreadSemHandle wake = nullptr;
  if (VThreadSemCreate(&wake, 0) != 0 || wake == nullptr) return -1;
  VThreadCritSecHandle lock = nullptr;
  if (VThreadCritSecCreate(&lock) != 0 || lock == nullptr) {
    VThreadSemDelete(wake);
    return -1;
  }
  // Without its own copy of the path the service would run and never save
  // the schedule: that is a failed start.
  if (state.path.Copy(path) != 0) {
    VThreadCritSecDelete(lock);
    VThreadSemDelete(wake);
    return -1;
  }
  service.lock = lock;
  service.wakeUp = wake;
  service.saveSchedule = SaveSchedule;

  // The schedule is loaded before the thread exists: a function due while
  // loading would otherwise be run and the file rewritten from a partly
  // loaded list, losing the rest.
  state.engine->RemoveAll();
  const unsigned long failuresBefore = qx::FailuresOnThisThread();
  state.engine->ReadFromFile(state.path);
  // A schedule that memory did not let us read whole would be saved, at the
  // next change or at shut-down, without the functions it lost: that is a
  // failed start, which leaves the file as it is.
  const bool readWhole = qx::FailuresOnThisThread() == failuresBefore;
  // Loading raised the semaphore once per function; the thread computes its
  // first wait afresh anyway.
  while (VThreadSemTimeoutDown(wake, 0) == 0) {
  }

  if (!readWhole || VThreadCreate(&state.thread, SchedulerThread, state.engine) != 0 ||
      state.thread == nullptr) {
    state.thread = nullptr;
    state.engine->RemoveAll();
    state.path = static_cast<const char*>(nullptr);
    service.saveSchedule = nullptr;
    service.lock = nullptr;
    service.wakeUp = nullptr;
    VThreadCritSecDelete(lock);
    VThreadSemDelete(wake);
    return -1;
  }
  state.starts = 1;
  return 0;
}

int SchedulerShutdown(void) {
  State& state = S();
  const int starts = state.starts.load();
  if (starts == 0) return 0;
  if (starts > 1) {
    --state.starts;
    return 0;
  }
  qx::sched::ServiceObjects& service = qx::sched::Service();
  state.stop = 1;
  (void)VThreadSemUp(service.wakeUp);
  state.engine->WriteToFile(state.path);
  (void)VThreadJoin(&state.exitCode, state.thread);
  state.thread = nullptr;
  qx::Delete(state.engine);  // waits for the callbacks still running
  state.engine = nullptr;
  VThreadCritSecHandle lock = service.lock;
  VThreadSemHandle wake = service.wakeUp;
  service.saveSchedule = nullptr;
  service.lock = nullptr;
  service.wakeUp = nullptr;
  VThreadCritSecDelete(lock);
  VThreadSemDelete(wake);
  qx::Delete(state.table);
  state.table = nullptr;
  state.path = static_cast<const char*>(nullptr);
  state.starts = 0;
  return 0;
}

int SchedulerIsSchedulerRunning(void) { return Running() ? 1 : 0; }

int SchedulerAddFunction(const char* module, const char* function, void (*callback)(void*)) {
  if (module == nullptr || function == nullptr || callback == nullptr || !Running()) return 0;
  CCString raw;
  CCString key;
  if (!FormKey(module, function, raw) || !qx::sched::FoldKey(raw, key)) return 0;
  Locked held;
  State& state = S();
  if (state.table == nullptr) return 0;
  return state.table->Add(key, callback) == CBR_SUCCESS ? 1 : 0;
}

int SchedulerRemoveFunction(const char* key) {
  if (key == nullptr || !Running()) return 0;
  CCString folded;
  if (!qx::sched::FoldKey(key, folded)) return 0;
  Locked held;
  State& state = S();
  if (state.table == nullptr) return 0;
  return state.table->Remove(folded) == CBR_SUCCESS ? 1 : 0;
}

int SchedulerRemoveFunction(const char* module, const char* function) {
  if (module == nullptr || function == nullptr) return 0;
  CCString key;
  if (!FormKey(module, function, key)) return 0;
  return SchedulerRemoveFunction(static_cast<const char*>(key));
}

int SchedulerRemoveAllPluginFunctions(const char* prefix) {
  if (prefix == nullptr || !Running()) return 0;
  CCString folded;
  if (!qx::sched::FoldKey(prefix, folded)) return 0;
  const size_t length = folded.Length();
  Locked held;  // the whole walk: no registration slips in between
  State& state = S();
  if (state.table == nullptr) return 0;
  int result = 0;
  CBaseHashTableIterator walk(*state.table, HASH_ITER_KEYS);
  while (const unsigned char* bytes = walk.nextKey(nullptr)) {
    const char* key = reinterpret_cast<const char*>(bytes);
    if (strncmp(key, folded, length) != 0) continue;
    result = SchedulerRemoveFunction(key);
    if (result == 0) break;
  }
  return result;
}

CBaseResult SchedulerAdd(const char* key, ListOfTimes& times) {
  if (key == nullptr || !Running()) return CBR_INVALID_PARAMETER;
  State& state = S();
  const CBaseResult result = state.engine->Add(key, times);
  state.engine->WriteToFile(state.path);
  return result;
}

CBaseResult SchedulerRemove(const char* key, ListOfTimes& times) {
  if (key == nullptr || !Running()) return CBR_INVALID_PARAMETER;
  State& state = S();
  const CBaseResult result = state.engine->Remove(key, &times);
  state.engine->WriteToFile(state.path);
  return result;
}

ListOfTimes* SchedulerGetTimes(const char* key, ListOfTimes& out) {
  if (key == nullptr || !Running()) return nullptr;
  Locked held;
  const __list_of_runtimes_item* item = S().engine->Get(key);
  if (item == nullptr) return nullptr;
  out = item->times;
  if (out.GetState() != CBR_SUCCESS) return nullptr;
  return &out;
}
