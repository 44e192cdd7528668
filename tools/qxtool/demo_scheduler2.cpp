// tools/qxtool/demo_scheduler2.cpp — the demo step for the scheduler
// service: a callback registered by key, scheduled two seconds ahead, run by
// the service's own thread when it falls due.
#include <qxcommon/scheduler.h>
#include <qxcommon/threads.h>

#include <stdio.h>
#include <string.h>
#include <time.h>

#include "command.h"

namespace qxtool {
namespace {

VThreadSemHandle g_due = nullptr;
char g_argument[sizeof(CallBlock::argument)];
time_t g_runtime = 0;

void Reminder(void* data) {
  CallBlock* block = static_cast<CallBlock*>(data);
  if (block != nullptr) {
    snprintf(g_argument, sizeof g_argument, "%s", block->argument);
    g_runtime = block->runtime;
    delete block;
  }
  VThreadSemUp(g_due);
}

bool DemoService(DemoContext& ctx) {
  if (SchedulerStartup() != 0) {
    fprintf(ctx.out, "   the scheduler service did not start\n");
    return false;
  }
  bool ok = VThreadSemCreate(&g_due, 0) == 0;
  ok &= SchedulerAddFunction("demo", "remind(stand up)", Reminder) == 1;
  const time_t start = time(nullptr);
  symbolic_time_rep rule;
  rule.time = start + 2;
  ListOfTimes times;
  ok &= times.AddTime(rule) == CBR_SUCCESS;
  ok &= SchedulerAdd("demo:remind(stand up)", times) == CBR_SUCCESS;
  fprintf(ctx.out, "   scheduled demo:remind(stand up) two seconds ahead, in scheduler.ini\n");
  const bool ran = ok && VThreadSemTimeoutDown(g_due, 15000) == 0;
  if (ran)
    fprintf(ctx.out, "   after %lld s the scheduler thread started it with \"%s\", due at +%lld s\n",
            static_cast<long long>(time(nullptr) - start), g_argument,
            static_cast<long long>(g_runtime - start));
  ok &= ran && strcmp(g_argument, "stand up") == 0;
  ListOfTimes left;
  ok &= SchedulerGetTimes("demo:remind(stand up)", left) == nullptr;  // a one-shot is spent
  SchedulerRemoveAllPluginFunctions("demo:");
  SchedulerShutdown();
  if (g_due != nullptr) VThreadSemDelete(g_due);
  g_due = nullptr;
  return ok;
}

const DemoRegistration reg{{61, "Scheduler: the service runs a callback when it falls due", &DemoService}};

}  // namespace
}  // namespace qxtool
