// examples/scheduled_job.cpp — a job scheduled in words that survives a
// restart: the schedule is kept in scheduler.ini beside the executable, so
// a service stopped and started again still runs what was scheduled.
#include <qxcommon/qxcommon.h>

#include <cstdio>
#include <ctime>

namespace {

VThreadSemHandle ran = nullptr;

void Report(void* data) {
  CallBlock* call = static_cast<CallBlock*>(data);  // ours to release
  if (call != nullptr) std::printf("report for '%s' ran, due at %lld\n", call->argument, (long long)call->runtime);
  delete call;
  VThreadSemUp(ran);
}

}  // namespace

int main() {
  if (Qxcommon_startup() != 1 || SchedulerStartup() != 0 || VThreadSemCreate(&ran, 0) != 0) return 1;
  // Every night at 02:30 from the first of January 2030, in words.
  bool ok = AddScheduledEvent("job:nightly", "January", "1", "2", "30", "2030", nullptr, "true", "Daily") == 0;
  // And once, two seconds from now.
  symbolic_time_rep soon;
  soon.time = std::time(nullptr) + 2;
  ListOfTimes once;
  ok = ok && once.AddTime(soon) == CBR_SUCCESS && SchedulerAdd("job:report(sales)", once) == CBR_SUCCESS;

  // The restart: the last shut-down writes the file, the start-up reads it.
  SchedulerShutdown();
  ok = ok && SchedulerStartup() == 0;
  ListOfTimes nightly;
  ok = ok && SchedulerGetTimes("job:nightly", nightly) != nullptr;
  std::printf("after the restart job:nightly is %s\n", ok ? "still scheduled" : "lost");

  // The callbacks are the host's to register again after every start.
  ok = ok && SchedulerAddFunction("job", "report(sales)", Report) == 1;
  ok = ok && VThreadSemTimeoutDown(ran, 10000) == 0;

  SchedulerRemoveFunction("job:report(sales)");
  SchedulerRemove("job:nightly", nightly);  // leave no schedule behind
  SchedulerShutdown();
  Qxcommon_cleanup();
  VThreadSemDelete(ran);
  return ok ? 0 : 1;
}
