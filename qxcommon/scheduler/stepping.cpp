// qxcommon/scheduler/stepping.cpp — moving a rule on to its next occurrence.
//
// A calendar rule steps from its old due moment, one calendar unit at a
// time, until the first moment after now, restoring its hour before every
// step so that a daylight-saving shift of one occurrence is not carried into
// the next. Every step must move the moment strictly forward; one that does
// not (or that mktime cannot convert) drops the rule instead of looping.
//
// A rule that lies far behind now skips the occurrences it would only step
// over: days and weeks by a count that stays short of now whatever the
// zone's offsets, months and years by whole 400-year cycles of the calendar
// once the rule's day of the month has settled. The result is the one that
// single steps give, reached in a bounded number of conversions.
#include <limits.h>
#include <qxcommon/scheduler.h>
#include <qxcommon/system.h>
#include <string.h>

#include "platform/clock.h"

namespace {

constexpr long long kDay = 86400;
constexpr long long kCycleDays = 146097;  // days in 400 Gregorian years
constexpr long long kCycleSeconds = kCycleDays * kDay;
// Steps a monthly rule needs before its day of the month depends on the
// month alone: two years always bring a February that is a month end.
constexpr int kSettleSteps = 60;
// Keeps tm_mday far from int overflow however far behind the rule lies.
constexpr long long kMaxDaysPerStep = 1LL << 24;

void ToLocal(time_t moment, struct tm& out) noexcept {
  if (xLocaltime(&moment, &out) == nullptr) memset(&out, 0, sizeof out);
}

[[nodiscard]] bool AddTo(int& field, long long amount) noexcept {
  const long long value = static_cast<long long>(field) + amount;
  if (value > INT_MAX || value < INT_MIN) return false;
  field = static_cast<int>(value);
  return true;
}

// Units of `unitDays` days to step so that the next occurrence still lies
// before now: whole units behind, less a margin of three days for the hour
// being restored and the widest offset change a zone can make.
long long UnitsToStep(long long behind, long long unitDays) noexcept {
  const long long units = (behind - 3 * kDay) / (unitDays * kDay);
  if (units <= 1) return 1;
  const long long cap = kMaxDaysPerStep / unitDays;
  return units < cap ? units : cap;
}

// Whole 400-year cycles that can be skipped while staying one cycle short
// of now.
long long CyclesToSkip(long long behind) noexcept {
  const long long cycles = behind / kCycleSeconds - 1;
  return cycles > 0 ? cycles : 0;
}

}  // namespace

void ListOfTimes::RecalculateSymtime() noexcept {
  const symbolic_time_rep* earliest = Get(0);
  if (earliest == nullptr) return;
  symbolic_time_rep rule = *earliest;
  Remove(0);

  const time_t now = qx::platform::Now();
  if (rule.delay != 0) {
    if (__builtin_add_overflow(now, static_cast<time_t>(rule.delay), &rule.time)) return;
  } else {
    struct tm date;
    if (rule.time == 0) {
      ToLocal(now, date);
      date.tm_sec += 10;
    } else {
      ToLocal(rule.time, date);
    }
    bool stepped = false;
    time_t previous = 0;
    int steps = 0;
    for (;;) {
      rule.time = mktime(&date);
      if (rule.time == static_cast<time_t>(-1)) return;  // cannot be converted: dropped
      if (rule.time > now) break;
      if (stepped && rule.time <= previous) return;  // no progress: dropped, never looped
      stepped = true;
      previous = rule.time;
      if (rule.shour >= 0 && rule.shour <= 23) date.tm_hour = rule.shour;

      long long behind;
      if (__builtin_sub_overflow(static_cast<long long>(now), static_cast<long long>(rule.time),
                                 &behind))
        behind = LLONG_MAX;
      bool ok;
      if (rule.rday == 1) {
        ok = AddTo(date.tm_mday, UnitsToStep(behind, 1));
      } else if (rule.rdom == 1) {
        handle_monthly_snap_back(&date, rule);
        ok = AddTo(date.tm_mon, 1);
        if (ok && ++steps >= kSettleSteps) ok = AddTo(date.tm_year, 400 * CyclesToSkip(behind));
      } else if (rule.rdow == 1) {
        ok = AddTo(date.tm_mday, 7 * UnitsToStep(behind, 7));
      } else if (rule.rdoy == 1) {
        ok = AddTo(date.tm_year, 1);
        if (ok && ++steps >= kSettleSteps) ok = AddTo(date.tm_year, 400 * CyclesToSkip(behind));
      } else {
        break;
      }
      if (!ok) return;
      date.tm_isdst = -1;
    }
  }
  if (rule.time > now) AddTime(rule);
}
