// tests/scheduler/sched_child.cpp — a host that changes its schedule for
// ever, for tests that kill it in the middle of a write.
//
//   sched_child DIR    runs the service as if installed in DIR; adds the
//                      functions f0..f9 with three rules each, one by one,
//                      then removes them one by one, and again.
#include <qxcommon/config.h>
#include <qxcommon/scheduler.h>
#include <stdio.h>
#include <time.h>

#include <string>

#include "platform/module.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string exe = std::string(argv[1]) + "/host";
  qx::platform::testing::SetExecutablePath(exe.c_str());
  if (IniCacheStartup() != 1 || SchedulerStartup() != 0) return 1;
  const time_t base = 4102444800;  // 2100-01-01, never due
  for (;;) {
    for (int i = 0; i < 10; ++i) {
      ListOfTimes times;
      for (int j = 0; j < 3; ++j) {
        symbolic_time_rep r;
        r.time = base + 60 * (10 * i + j);
        (void)times.AddInOrder(&r);
      }
      char key[16];
      snprintf(key, sizeof key, "f%d", i);
      if (SchedulerAdd(key, times) != CBR_SUCCESS) return 1;
    }
    for (int i = 0; i < 10; ++i) {
      char key[16];
      snprintf(key, sizeof key, "f%d", i);
      ListOfTimes times;
      if (SchedulerGetTimes(key, times) == nullptr || SchedulerRemove(key, times) != CBR_SUCCESS) return 1;
    }
  }
}
