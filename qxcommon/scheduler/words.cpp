// qxcommon/scheduler/words.cpp — calendar events given in words.
//
// Every number is checked before it reaches the calendar: a day, hour or
// minute out of range would be normalised by mktime into some other date,
// and an unknown month name would silently become last December.
#include <qxcommon/codecs.h>
#include <qxcommon/scheduler.h>

#include "platform/clock.h"
#include "scheduler/monthend.h"
#include "scheduler/words.h"

namespace qx::sched {

const char* const kMonthNames[12] = {"January", "February", "March",     "April",   "May",      "June",
                                     "July",    "August",   "September", "October", "November", "December"};
const char* const kWeekdayNames[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                      "Thursday", "Friday", "Saturday"};

int SameWord(const char* a, const char* b) noexcept {
  if (a == nullptr || b == nullptr) return 0;
  for (;; ++a, ++b) {
    const unsigned char x = static_cast<unsigned char>(*a), y = static_cast<unsigned char>(*b);
    const unsigned char fx = (x >= 'A' && x <= 'Z') ? static_cast<unsigned char>(x - 'A' + 'a') : x;
    const unsigned char fy = (y >= 'A' && y <= 'Z') ? static_cast<unsigned char>(y - 'A' + 'a') : y;
    if (fx != fy) return 0;
    if (fx == '\0') return 1;
  }
}

int WordIndex(const char* word, const char* const* words, int count) noexcept {
  for (int i = 0; i < count; ++i)
    if (SameWord(word, words[i])) return i;
  return -1;
}

}  // namespace qx::sched

using qx::sched::kMonthNames;
using qx::sched::kWeekdayNames;
using qx::sched::SameWord;
using qx::sched::WordIndex;

int AddScheduledEvent(const char* key, const char* month, const char* day, const char* hour,
                      const char* minute, const char* year, const char* weekday, const char* recurring,
                      const char* kind) {
  if (SchedulerIsSchedulerRunning() == 0) return 2;
  if (key == nullptr || month == nullptr || day == nullptr || hour == nullptr || minute == nullptr ||
      year == nullptr || recurring == nullptr || kind == nullptr)
    return 5;
  const int monthIndex = WordIndex(month, kMonthNames, 12);
  if (monthIndex < 0) return 5;
  const int weekdayIndex = weekday == nullptr ? -1 : WordIndex(weekday, kWeekdayNames, 7);
  const int d = Safe_atoi(day), h = Safe_atoi(hour), mi = Safe_atoi(minute), y = Safe_atoi(year);
  if (d < 1 || d > 31 || h < 0 || h > 23 || mi < 0 || mi > 59 || y < 1970) return 5;

  struct tm when = {};
  when.tm_sec = 0;
  when.tm_min = mi;
  when.tm_hour = h;
  when.tm_mday = d;
  when.tm_mon = monthIndex;
  when.tm_year = y - 1900;
  when.tm_isdst = -1;

  symbolic_time_rep rule;
  rule.eom = qx::sched::IsMonthEnd(when);
  rule.shour = h;
  rule.sday = d;
  struct tm converted = when;
  rule.time = mktime(&converted);
  if (rule.time == static_cast<time_t>(-1) || rule.time < 0) return 5;

  ListOfTimes times;
  if (SameWord(recurring, "true")) {
    if (SameWord(kind, "Weekly")) {
      // Without a weekday the date's own starts the series.
      struct tm start = when;
      start.tm_wday = weekdayIndex >= 0 ? weekdayIndex : converted.tm_wday;
      (void)times.AddWeekly(start);
    } else {
      int* flag = SameWord(kind, "Yearly")    ? &rule.rdoy
                  : SameWord(kind, "Monthly") ? &rule.rdom
                  : SameWord(kind, "Daily")   ? &rule.rday
                                              : nullptr;
      if (flag != nullptr) {
        *flag = 1;
        (void)times.AddTime(rule);
        // AddTime moves a passed repeating rule on already; this only
        // catches one that is still behind.
        const symbolic_time_rep* stored = times.Get(0);
        if (stored != nullptr && stored->time < qx::platform::Now()) times.RecalculateSymtime();
      }
    }
  } else {
    (void)times.AddTime(rule);  // a passed date is refused there
  }
  if (times.Size() == 0) return 0;
  return SchedulerAdd(key, times) == CBR_SUCCESS ? 0 : 2;
}
