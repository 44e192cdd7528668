// qxcommon/scheduler/words.cpp — calendar events given in words.
//
// Every number is checked before it reaches the calendar: a day, hour or
// minute out of range would be normalised by mktime into some other date,
// and an unknown month name would silently become last December.
#include <qxcommon/codecs.h>
#include <qxcommon/locale.h>
#include <qxcommon/scheduler.h>
#include <qxcommon/system.h>
#include <stdio.h>
#include <string.h>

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
  // A rule memory did not let us store is a refusal, never "nothing due".
  if (times.GetState() != CBR_SUCCESS) return 2;
  if (times.Size() == 0) return 0;
  return SchedulerAdd(key, times) == CBR_SUCCESS ? 0 : 2;
}

namespace {

// `value` in decimal, with at least `digits` digits; false when it could
// not be appended.
bool AddNumber(CCDelimitedStringList& list, int digits, long long value) noexcept {
  char text[32];
  snprintf(text, sizeof text, "%0*lld", digits, value);
  return list.Add(text, ";") == CBR_SUCCESS;
}

// The buffer is cleared first and an empty text stands for a failed
// conversion, so every time gives one entry and never text left in the
// buffer by an earlier call.
bool AddFormatted(CCDelimitedStringList& list, const char* locale, const char* format,
                  const struct tm& when) noexcept {
  char text[512];
  memset(text, 0, sizeof text);
  if (locale_strftime(locale, text, sizeof text, format, &when) == 0) text[0] = '\0';
  text[sizeof text - 1] = '\0';
  return list.Add(text, ";") == CBR_SUCCESS;
}

}  // namespace

Result GetScheduledEventTimes(const char* key, CCDelimitedStringList& months, CCDelimitedStringList& days,
                              CCDelimitedStringList& hours, CCDelimitedStringList& minutes,
                              CCDelimitedStringList& years, CCDelimitedStringList& weekdays,
                              CCDelimitedStringList& recurring, CCDelimitedStringList& kinds,
                              CCDelimitedStringList& formatted1, CCDelimitedStringList& formatted2,
                              const char* format1, const char* format2, const char* locale) {
  if (SchedulerIsSchedulerRunning() == 0) return SCHED_EVENT_NOT_RUNNING;
  if (key == nullptr || *key == '\0' || format1 == nullptr || *format1 == '\0' || format2 == nullptr ||
      *format2 == '\0' || locale == nullptr || *locale == '\0')
    return SCHED_EVENT_UNUSABLE;
  ListOfTimes times;
  // A copy that memory cut short is not an unknown key.
  if (SchedulerGetTimes(key, times) == nullptr)
    return times.GetState() == CBR_SUCCESS ? SCHED_EVENT_OK : SCHED_EVENT_UNREADABLE;
  // An entry that memory did not let us append would put the lists out of
  // step with each other: the listing stops there as unreadable.
  bool ok = true;
  for (int i = 0; ok && i < times.Size(); ++i) {
    const symbolic_time_rep* rule = times.Get(i);
    struct tm when = {};
    if (rule == nullptr || xLocaltime(&rule->time, &when) == nullptr) return SCHED_EVENT_UNREADABLE;
    ok &= AddNumber(days, 1, when.tm_mday);
    const char* month = when.tm_mon >= 0 && when.tm_mon < 12 ? kMonthNames[when.tm_mon] : "error";
    ok &= months.Add(month, ";") == CBR_SUCCESS;
    ok &= AddNumber(hours, 1, when.tm_hour);
    ok &= AddNumber(minutes, 2, when.tm_min);
    ok &= AddNumber(years, 4, 1900LL + when.tm_year);
    if (when.tm_wday < 0 || when.tm_wday > 6) {
      (void)weekdays.Add("error", ";");
      return SCHED_EVENT_UNUSABLE;
    }
    ok &= weekdays.Add(kWeekdayNames[when.tm_wday], ";") == CBR_SUCCESS;
    if (rule->rday != 0 || rule->rdom != 0 || rule->rdow != 0 || rule->rdoy != 0 || rule->delay != 0) {
      ok &= recurring.Add("TRUE", ";") == CBR_SUCCESS;
      const char* kind = rule->rday != 0   ? "Daily"
                         : rule->rdow != 0 ? "Weekly"
                         : rule->rdom != 0 ? "Monthly"
                         : rule->rdoy != 0 ? "Yearly"
                                           : nullptr;
      if (kind == nullptr) {
        (void)kinds.Add("Not supported", ";");
        return SCHED_EVENT_UNUSABLE;
      }
      ok &= kinds.Add(kind, ";") == CBR_SUCCESS;
    } else {
      ok &= recurring.Add("FALSE", ";") == CBR_SUCCESS;
      ok &= kinds.Add("FALSE", ";") == CBR_SUCCESS;
    }
    ok &= AddFormatted(formatted1, locale, format1, when);
    ok &= AddFormatted(formatted2, locale, format2, when);
  }
  return ok ? SCHED_EVENT_OK : SCHED_EVENT_UNREADABLE;
}
