// fuzz/sched_words_fuzz.cpp — scheduled events from arbitrary words, on the
// running scheduler service, at a fixed now.
//
// Input: the nine texts key, month, day, hour, minute, year, weekday,
// recurring, kind, separated by newlines (a missing one is null).
//
// Properties: every call returns; every rule it schedules is consistent
// (IsNice) with its day in 1..31 and its hour in 0..23; telling the times
// back with the recurring and kind texts as formats stays in its buffers.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <string>
#include <vector>

#include <qxcommon/config.h>
#include <qxcommon/scheduler.h>

#include "platform/clock.h"
#include "platform/module.h"
#include "support/fuzz_check.h"
#include "support/fuzz_tempdir.h"

namespace {

bool Start() {
  static const bool started = [] {
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    tzset();
    qx::platform::testing::SetClock([]() noexcept -> time_t { return 1740830400; }, nullptr);
    static std::string exe;
    exe = FuzzTempDir("sched_words") + "/host";
    qx::platform::testing::SetExecutablePath(exe.c_str());
    return IniCacheStartup() == 1 && SchedulerStartup() == 0;
  }();
  return started;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  QX_FUZZ_CHECK(Start());
  std::vector<std::string> words;
  std::string text(reinterpret_cast<const char*>(data), size);
  for (size_t start = 0; words.size() < 9 && start <= text.size();) {
    size_t nl = text.find('\n', start);
    if (nl == std::string::npos) nl = text.size();
    words.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }
  const char* w[9] = {};
  for (size_t i = 0; i < words.size(); ++i) w[i] = words[i].c_str();
  const int r = AddScheduledEvent(w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7], w[8]);
  QX_FUZZ_CHECK(r == 0 || r == 2 || r == 5);
  if (w[0] != nullptr) {
    ListOfTimes times;
    if (SchedulerGetTimes(w[0], times) != nullptr) {
      for (int i = 0; i < times.Size(); ++i) {
        symbolic_time_rep* rule = times.Get(i);
        QX_FUZZ_CHECK(times.IsNice(*rule) == 1);
        QX_FUZZ_CHECK(rule->sday >= 1 && rule->sday <= 31);
        QX_FUZZ_CHECK(rule->shour >= 0 && rule->shour <= 23);
      }
      // Arbitrary formats, long expansions included, stay in their buffers.
      CCDelimitedStringList l[10];
      const char* f1 = w[7] != nullptr && *w[7] != '\0' ? w[7] : "%c%c%c";
      const char* f2 = w[8] != nullptr && *w[8] != '\0' ? w[8] : "%A %B";
      const Result told =
          GetScheduledEventTimes(w[0], l[0], l[1], l[2], l[3], l[4], l[5], l[6], l[7], l[8], l[9], f1, f2, "en");
      QX_FUZZ_CHECK(told == SCHED_EVENT_OK || told == SCHED_EVENT_UNUSABLE);
      (void)SchedulerRemove(w[0], times);
    }
  }
  return 0;
}
