// fuzz/scheduler_file_fuzz.cpp — the schedule read from arbitrary
// scheduler.ini bytes, through the real settings cache, at a fixed now.
//
// Properties: reading returns; no empty key and no key holding '|' enters
// the run-time list; the schedule written from what was read reads back to
// the same schedule (write, clear, read, write gives the same bytes).
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <string>

#include <qxcommon/config.h>
#include <qxcommon/scheduler.h>
#include <qxcommon/threads.h>

#include "platform/clock.h"
#include "scheduler/service.h"
#include "support/fuzz_check.h"
#include "support/fuzz_tempdir.h"

namespace {

const std::string& FilePath() {
  static const std::string path = FuzzTempDir("sched_fuzz") + "/scheduler.ini";
  return path;
}

Scheduler& Engine() {
  static Scheduler* engine = [] {
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    tzset();
    // 2025-03-01 12:00 UTC: the seeds hold moments on both sides of it.
    qx::platform::testing::SetClock([]() noexcept -> time_t { return 1740830400; }, nullptr);
    qx::sched::ServiceObjects& s = qx::sched::Service();
    (void)VThreadCritSecCreate(&s.lock);
    (void)VThreadSemCreate(&s.wakeUp, 0);
    return new Scheduler();
  }();
  return *engine;
}

void CheckKeys(Scheduler& engine) {
  for (int i = 0; i < engine.runtimes->Size(); ++i) {
    const char* name = engine.runtimes->Get(i)->name;
    QX_FUZZ_CHECK(name[0] != '\0' && strchr(name, '|') == nullptr);
  }
  // Drain the wake-ups the adds raised; nobody waits on them here.
  while (VThreadSemTimeoutDown(qx::sched::Service().wakeUp, 0) == 0) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 15)) return 0;
  Scheduler& engine = Engine();
  const std::string& path = FilePath();
  if (!Spill(path, data, size)) return 0;
  QX_FUZZ_CHECK(IniCacheStartup() == 1);
  _IniCleanup();
  engine.RemoveAll();
  engine.ReadFromFile(path.c_str());
  CheckKeys(engine);
  engine.WriteToFile(path.c_str());
  const std::string first = Slurp(path);

  engine.RemoveAll();
  _IniCleanup();
  engine.ReadFromFile(path.c_str());
  CheckKeys(engine);
  engine.WriteToFile(path.c_str());
  QX_FUZZ_CHECK(Slurp(path) == first);
  engine.RemoveAll();
  _IniCleanup();
  return 0;
}
