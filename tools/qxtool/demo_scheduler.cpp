// tools/qxtool/demo_scheduler.cpp — the demo step for the scheduler's rules
// and engine: next occurrences of calendar rules from today, and a callback
// run on the engine's pool with its call block.
#include <qxcommon/scheduler.h>
#include <qxcommon/threads.h>

#include <stdio.h>
#include <string.h>
#include <time.h>

#include "command.h"

namespace qxtool {
namespace {

// Adds calendar rules to time lists and prints the first entry of each, then runs one callback
// through the engine. The callback receives only a call block, so it reports back through two
// globals: it copies the argument into the text buffer and raises the semaphore. The demo waits on
// that semaphore before it reads the buffer, which is what orders the two threads.
CVThreadSem* g_called = nullptr;
char g_seen[sizeof(CallBlock::argument)];

// Takes over the call block and deletes it once the argument is copied. Up() comes last, because
// the waiting thread reads g_seen as soon as it wakes.
void Remind(void* data) {
  CallBlock* block = static_cast<CallBlock*>(data);
  if (block != nullptr) {
    snprintf(g_seen, sizeof g_seen, "%s", block->argument);
    delete block;
  }
  if (g_called != nullptr) g_called->Up();
}

// Prints entry 0 only; an empty list yields null there and is shown as (none).
void Show(DemoContext& ctx, const char* what, const ListOfTimes& list) {
  const symbolic_time_rep* next = list.Get(0);
  if (next == nullptr) {
    fprintf(ctx.out, "   %-34s (none)\n", what);
    return;
  }
  struct tm local = {};
  // The question mark stays if the time cannot be converted.
  char text[64] = "?";
  if (localtime_r(&next->time, &local) != nullptr) strftime(text, sizeof text, "%a %Y-%m-%d %H:%M", &local);
  fprintf(ctx.out, "   %-34s next %s\n", what, text);
}

bool DemoScheduler(DemoContext& ctx) {
  bool ok = true;
  const time_t now = time(nullptr);
  struct tm today = {};
  localtime_r(&now, &today);

  // Rules whose first moment has passed move on to their first occurrence
  // after now.
  struct tm start = today;
  // The day may drop below 1, for example 10 - 40 = -30; mktime carries that back into the earlier
  // months.
  start.tm_mday -= 40;
  start.tm_hour = 7;
  start.tm_min = 0;
  start.tm_sec = 0;
  // A negative flag lets mktime work out whether daylight saving time applied on that date, which
  // may differ from today.
  start.tm_isdst = -1;
  const time_t longAgo = mktime(&start);

  ListOfTimes daily;
  symbolic_time_rep rule;
  rule.time = longAgo;
  rule.rday = 1;
  rule.shour = 7;
  // Unlike &&, the &= operator evaluates its right side even when ok is already false, so one
  // failed rule does not keep the later ones from running.
  ok &= daily.AddTime(rule) == CBR_SUCCESS;
  Show(ctx, "every day at 07:00:", daily);

  ListOfTimes monthly;
  rule = symbolic_time_rep();
  rule.time = longAgo;
  rule.rdom = 1;
  rule.sday = 31;
  rule.eom = 1;
  rule.shour = 18;
  ok &= monthly.AddTime(rule) == CBR_SUCCESS;
  Show(ctx, "on the 31st (or the month's end):", monthly);

  ListOfTimes weekly;
  struct tm monday = today;
  monday.tm_hour = 9;
  monday.tm_min = 30;
  monday.tm_sec = 0;
  monday.tm_mday += 1;
  // The weekday is set by hand and need not match the date, which is simply tomorrow; no mktime
  // call follows that would recompute it.
  monday.tm_wday = 1;
  monday.tm_isdst = -1;
  ok &= weekly.AddWeekly(monday) == CBR_SUCCESS;
  Show(ctx, "Mondays at 09:30, from tomorrow:", weekly);

  ListOfTimes yearly;
  struct tm leap = {};
  // tm_year counts from 1900 and tm_mon from 0, so 124, 1 and 29 mean 29 February 2024.
  leap.tm_year = 2024 - 1900;
  leap.tm_mon = 1;
  leap.tm_mday = 29;
  leap.tm_hour = 12;
  leap.tm_isdst = -1;
  rule = symbolic_time_rep();
  rule.time = mktime(&leap);
  rule.rdoy = 1;
  rule.shour = 12;
  ok &= yearly.AddTime(rule) == CBR_SUCCESS;
  Show(ctx, "yearly from 29 Feb 2024:", yearly);

  ListOfTimes once;
  rule = symbolic_time_rep();
  rule.time = now - 60;
  const CBaseResult passed = once.AddTime(rule);
  fprintf(ctx.out, "   a one-shot moment a minute ago is refused: result %u\n", static_cast<unsigned>(passed));
  // Here the refusal is the success case.
  ok &= passed == CBR_INVALID_PARAMETER;

  // The engine hands a callback and its argument to a pool worker.
  CVThreadSem called(0);
  g_called = &called;
  g_seen[0] = '\0';
  {
    // The inner scope destroys the engine before g_called is cleared and before the semaphore it
    // points to goes out of scope.
    Scheduler engine;
    engine.Run(Remind, static_cast<long>(now), "backup(nightly)");
    ok &= called.Down(10000) == 0;
  }
  g_called = nullptr;
  fprintf(ctx.out, "   a pool worker ran the callback with the argument \"%s\"\n", g_seen);
  ok &= strcmp(g_seen, "backup(nightly)") == 0;
  return ok;
}

// Order 60 places this step just ahead of the scheduler service's step at 61.
const DemoRegistration reg{{60, "Scheduler: calendar rules and a callback on the pool", &DemoScheduler}};

}  // namespace
}  // namespace qxtool
