// qxcommon/scheduler/monthend.h — the calendar rules every scheduler part
// shares.
//
// Month lengths follow the written rule rather than a table indexed by
// tm_mon: callers pass months they could not recognise as -1, and a rule is
// safe on any number where a 12-entry table would be read out of bounds.
#pragma once

#include <time.h>

namespace qx::sched {

/// 1 when `year` (the full number, not tm_year) is a Gregorian leap year.
[[nodiscard]] int IsLeapYear(long long year) noexcept;
/// Days of month `month` (0 = January) in `year` (full number); a month
/// outside 0..11 counts as 31 days.
[[nodiscard]] int DaysInMonth(int month, long long year) noexcept;
/// 1 when tm_mday is at least the length of month tm_mon of year
/// tm_year + 1900, else 0.
[[nodiscard]] int IsMonthEnd(const struct tm& date) noexcept;

}  // namespace qx::sched
