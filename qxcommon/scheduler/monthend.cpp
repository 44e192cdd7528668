// qxcommon/scheduler/monthend.cpp — month lengths and month ends.
#include "scheduler/monthend.h"

#include <qxcommon/scheduler.h>

namespace qx::sched {

int IsLeapYear(long long year) noexcept {
  return ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0) ? 1 : 0;
}

int DaysInMonth(int month, long long year) noexcept {
  switch (month) {
    case 1:
      return IsLeapYear(year) ? 29 : 28;
    case 3:
    case 5:
    case 8:
    case 10:
      return 30;
    default:
      return 31;
  }
}

int IsMonthEnd(const struct tm& date) noexcept {
  return date.tm_mday >= DaysInMonth(date.tm_mon, 1900LL + date.tm_year) ? 1 : 0;
}

}  // namespace qx::sched

int ListOfTimes::isEndOfMonth(struct tm* date) noexcept {
  return date == nullptr ? 0 : qx::sched::IsMonthEnd(*date);
}

int ListOfTimes::getLastDayOfMonth(struct tm* date) noexcept {
  if (date == nullptr) return 0;
  // The month after December is January, whose length does not depend on
  // the year; any other month's successor is read in the same year number.
  // A month number outside 0..11 has no successor we know and reads as 31.
  if (date->tm_mon < 0 || date->tm_mon > 10) return 31;
  return qx::sched::DaysInMonth(date->tm_mon + 1, 1900LL + date->tm_year);
}

void ListOfTimes::handle_monthly_snap_back(struct tm* date, symbolic_time_rep rule) noexcept {
  if (date == nullptr) return;
  const int last = getLastDayOfMonth(date);
  if (isEndOfMonth(date) && rule.eom != 0) {
    date->tm_mday = last;
    return;
  }
  // A day below 1 would normalise into the month before, so the step would
  // land where it started and never move on.
  int day = rule.sday < 1 ? 1 : (rule.sday > 31 ? 31 : rule.sday);
  date->tm_mday = day < last ? day : last;
}
