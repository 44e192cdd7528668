// tools/qxtool/demo_scheduler2.cpp — the demo step for the scheduler
// service: a callback registered by key, scheduled in words a few seconds
// ahead, run by the service's own thread when it falls due.
#include <qxcommon/scheduler.h>
#include <qxcommon/threads.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <string>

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

// Words name whole minutes, and the demo cannot wait up to a minute for the
// next one: for this step the process keeps its clock in a zone whose next
// minute begins three seconds from now, and puts the caller's zone back
// afterwards. The service starts after the switch and stops before the
// return, so no thread of it reads the zone while it changes.
class ZoneAhead {
 public:
  explicit ZoneAhead(time_t due) {
    const char* tz = getenv("TZ");
    had_ = tz != nullptr;
    if (had_) saved_ = tz;
    lead_ = static_cast<int>((60 - due % 60) % 60);
    char zone[32];
    snprintf(zone, sizeof zone, "DEMO-00:00:%02d", lead_);  // local time = UTC + lead
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ZoneAhead() {
    if (had_) {
      setenv("TZ", saved_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  ZoneAhead(const ZoneAhead&) = delete;
  ZoneAhead& operator=(const ZoneAhead&) = delete;
  int lead() const { return lead_; }

 private:
  bool had_ = false;
  std::string saved_;
  int lead_ = 0;
};

bool DemoService(DemoContext& ctx) {
  static const char* const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                        "July",    "August",   "September", "October", "November", "December"};
  const time_t start = time(nullptr);
  const time_t due = start + 3;
  ZoneAhead zone(due);
  struct tm local = {};
  if (localtime_r(&due, &local) == nullptr) return false;
  if (SchedulerStartup() != 0) {
    fprintf(ctx.out, "   the scheduler service did not start\n");
    return false;
  }
  bool ok = VThreadSemCreate(&g_due, 0) == 0;
  ok &= SchedulerAddFunction("demo", "remind(stand up)", Reminder) == 1;
  const std::string day = std::to_string(local.tm_mday), hour = std::to_string(local.tm_hour),
                    minute = std::to_string(local.tm_min), year = std::to_string(local.tm_year + 1900);
  const char* month = kMonths[local.tm_mon];
  ok &= AddScheduledEvent("demo:remind(stand up)", month, day.c_str(), hour.c_str(), minute.c_str(), year.c_str(),
                          nullptr, "false", "") == 0;
  fprintf(ctx.out, "   scheduled demo:remind(stand up) in words: %s %s %s, %02d:%02d, once\n", month, day.c_str(),
          year.c_str(), local.tm_hour, local.tm_min);
  fprintf(ctx.out, "   (on a clock %d s ahead of UTC, where that minute begins in 3 s)\n", zone.lead());
  ListOfTimes times;
  ok &= SchedulerGetTimes("demo:remind(stand up)", times) != nullptr && times.Size() == 1 &&
        times.Get(0)->time == due;
  const bool ran = ok && VThreadSemTimeoutDown(g_due, 10000) == 0;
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
