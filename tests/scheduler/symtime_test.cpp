// tests/scheduler/symtime_test.cpp — rules, their steps and the month ends.
#include <gtest/gtest.h>
#include <limits.h>

#include <qxcommon/scheduler.h>

#include <random>
#include <string>
#include <vector>

#include "clock_zone.h"
#include "scheduler/monthend.h"
#include "support/sweep.h"

namespace {

using qx::test::ClockZone;

// Drives a list of times against a clock the tests set themselves, so a rule's due moments can be
// checked as exact local date strings. The usual cycle is to set now, add a rule, move now to the
// rule's due moment, recalculate, and read the new due moment. The clock has to be set before
// AddTime, because AddTime compares the rule with now.
class SymbolicTimes : public ClockZone {
 protected:
  // The occurrences a one-rule list goes through when each is served at its
  // own due moment.
  std::vector<std::string> Occurrences(symbolic_time_rep rule, int count) {
    ListOfTimes list;
    SetNow(rule.time);
    EXPECT_EQ(CBR_SUCCESS, list.AddTime(rule));
    std::vector<std::string> seen;
    for (int i = 0; i < count && list.Size() == 1; ++i) {
      SetNow(list.Get(0)->time);
      list.RecalculateSymtime();
      if (list.Size() != 1) break;
      seen.push_back(Show(list.Get(0)->time));
    }
    return seen;
  }
  // The due moment and sday are set separately, so a test can begin on a day other than the rule's
  // own, such as 15 January with sday 40.
  static symbolic_time_rep Monthly(time_t due, int sday, int eom, int shour) {
    symbolic_time_rep r;
    r.time = due;
    r.rdom = 1;
    r.sday = sday;
    r.eom = eom;
    r.shour = shour;
    return r;
  }
};

TEST(MonthEnds, TheWrittenRule) {
  struct Row { int year, mon, mday, end; };
  // Months count from 0 as in struct tm, so 3 is April and 1 is February. The years 1900 and 2000
  // cover both century cases: 28 February is the end in 1900 but not in 2000. Months -1 and 12 lie
  // outside the table and count as having 31 days.
  const Row rows[] = {
      {2005, 3, 30, 1}, {2005, 1, 28, 1}, {2004, 1, 29, 1}, {2004, 1, 28, 0}, {1900, 1, 28, 1},
      {2000, 1, 28, 0}, {2005, 11, 31, 1}, {2005, 3, 28, 0}, {2005, 3, 31, 1}, {2005, -1, 30, 0},
      {2005, -1, 31, 1}, {2005, 12, 31, 1},
  };
  ListOfTimes list;
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.year << "/" << r.mon << "/" << r.mday);
    struct tm t = {};
    t.tm_year = r.year - 1900;
    t.tm_mon = r.mon;
    t.tm_mday = r.mday;
    EXPECT_EQ(r.end, list.isEndOfMonth(&t));
    EXPECT_EQ(r.end, qx::sched::IsMonthEnd(t));
  }
  EXPECT_EQ(0, list.isEndOfMonth(nullptr));
}

TEST(MonthEnds, LengthsAgreeWithTheRuntimeCalendar) {
  // The 1201 years span three full 400-year Gregorian cycles, so each leap-year case, including
  // centuries that are and are not divisible by 400, comes up.
  for (int year = 1600; year <= 2800; ++year) {
    for (int mon = 0; mon < 12; ++mon) {
      struct tm t = {};
      t.tm_year = year - 1900;
      // For December this is month 12, which timegm rolls into January of the next year before day
      // 0 takes it back to 31 December.
      t.tm_mon = mon + 1;
      t.tm_mday = 0;  // the day before the first of the next month
      // At noon no valid result can equal -1, which is one second before the epoch, so the check
      // below sees nothing but real failures.
      t.tm_hour = 12;
      // timegm normalises t in place, so tm_mday then holds the last day of the wanted month.
      time_t x = timegm(&t);
      ASSERT_NE(static_cast<time_t>(-1), x);
      ASSERT_EQ(t.tm_mday, qx::sched::DaysInMonth(mon, year)) << year << "/" << mon;
    }
  }
}

TEST(MonthEnds, LengthOfTheFollowingMonth) {
  struct Row { int year, mon, days; };
  // The length belongs to the month after the given one: month 0 of 2004 gives February's 29, and
  // month 11 gives January's 31. Months outside 0..11 give 31.
  const Row rows[] = {{2004, 0, 29}, {2005, 0, 28}, {2000, 0, 29}, {1900, 0, 28}, {2005, 2, 30},
                      {2005, 4, 30}, {2005, 7, 30}, {2005, 9, 30}, {2005, 11, 31}, {2005, 1, 31},
                      {2005, 10, 31}, {2005, -1, 31}, {2005, 12, 31}, {2005, 99, 31}};
  ListOfTimes list;
  for (const Row& r : rows) {
    struct tm t = {};
    t.tm_year = r.year - 1900;
    t.tm_mon = r.mon;
    EXPECT_EQ(r.days, list.getLastDayOfMonth(&t)) << r.year << "/" << r.mon;
  }
  EXPECT_EQ(0, list.getLastDayOfMonth(nullptr));
}

TEST(MonthEnds, SnapBackTakesTheRuleDayOrTheMonthEnd) {
  struct Row { int mon, mday, sday, eom, want; };
  // The wanted day is the one to use in the next month, while tm_mon stays as it was; the caller
  // moves the month on afterwards. For 31 January 2005 with sday 31, February has 28 days, so the
  // day becomes 28. Days below 1 become 1, and days above the month's length become its last day.
  const Row rows[] = {
      {0, 31, 31, 0, 28},  // into February 2005
      {3, 30, 31, 1, 31},  // April's end, eom: May's end
      {3, 30, 30, 0, 30},
      {3, 28, 28, 1, 28},  // not a month end: the rule's day
      {2, 31, 31, 0, 30},  // into April
      {0, 31, 0, 0, 1},    // day 0 would fall back into January
      {0, 31, -5, 0, 1},
      {0, 31, 99, 0, 28},
  };
  ListOfTimes list;
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.mon << "/" << r.mday << " sday " << r.sday);
    struct tm t = {};
    t.tm_year = 105;
    t.tm_mon = r.mon;
    t.tm_mday = r.mday;
    symbolic_time_rep rule;
    rule.sday = r.sday;
    rule.eom = r.eom;
    list.handle_monthly_snap_back(&t, rule);
    EXPECT_EQ(r.want, t.tm_mday);
    EXPECT_EQ(r.mon, t.tm_mon);
  }
  // A null time has to be tolerated; the call passes by returning.
  list.handle_monthly_snap_back(nullptr, symbolic_time_rep());
}

TEST_F(SymbolicTimes, MonthlyRulesSnapBackAcrossShortMonthsAndLeapYears) {
  struct Row { int y, m, d, sday, eom; std::vector<std::string> want; };
  // Months here count from 1, unlike the struct tm tables above. The first row shows that a short
  // month does not wear the rule down: 31 January goes to 28 February and then to 31 March, since
  // each step starts again from sday 31. The two rows for 30 April differ in eom alone: with 1 the
  // step goes to 31 May, with 0 to 30 May.
  const Row rows[] = {
      {2005, 1, 31, 31, 0,
       {"2005-02-28 10:00:00", "2005-03-31 10:00:00", "2005-04-30 10:00:00", "2005-05-31 10:00:00"}},
      {2004, 1, 31, 31, 0, {"2004-02-29 10:00:00", "2004-03-31 10:00:00"}},
      {2000, 1, 31, 31, 0, {"2000-02-29 10:00:00"}},
      {1900, 1, 31, 31, 0, {"1900-02-28 10:00:00"}},
      {2006, 1, 31, 31, 0, {"2006-02-28 10:00:00"}},
      {2005, 4, 30, 30, 1, {"2005-05-31 10:00:00", "2005-06-30 10:00:00", "2005-07-31 10:00:00"}},
      {2005, 4, 30, 30, 0, {"2005-05-30 10:00:00", "2005-06-30 10:00:00", "2005-07-30 10:00:00"}},
      {2005, 4, 28, 28, 1, {"2005-05-28 10:00:00"}},
      {2005, 12, 31, 31, 0, {"2006-01-31 10:00:00", "2006-02-28 10:00:00"}},
      // Days outside 1..31 step as their nearest day instead of standing still.
      {2005, 1, 31, 0, 0, {"2005-02-01 10:00:00", "2005-03-01 10:00:00"}},
      {2005, 1, 31, -3, 1, {"2005-02-28 10:00:00", "2005-03-31 10:00:00"}},
      {2005, 1, 15, 40, 0, {"2005-02-28 10:00:00", "2005-03-31 10:00:00"}},
      // 2038 is an ordinary year.
      {2037, 12, 31, 31, 0, {"2038-01-31 10:00:00", "2038-02-28 10:00:00", "2038-03-31 10:00:00"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.y << "-" << r.m << "-" << r.d << " sday " << r.sday
                                    << " eom " << r.eom);
    EXPECT_EQ(r.want, Occurrences(Monthly(Local(r.y, r.m, r.d, 10), r.sday, r.eom, 10),
                                  static_cast<int>(r.want.size())));
  }
}

TEST_F(SymbolicTimes, DailyWeeklyYearlyAndIntervalRules) {
  symbolic_time_rep daily;
  daily.time = Local(2005, 3, 1, 7);
  daily.rday = 1;
  daily.shour = 7;
  EXPECT_EQ((std::vector<std::string>{"2005-03-02 07:00:00", "2005-03-03 07:00:00"}),
            Occurrences(daily, 2));

  symbolic_time_rep weekly;
  weekly.time = Local(2005, 2, 22, 9, 30);
  weekly.rdow = 1;
  // shour carries the hour alone; the half hour comes from the due moment and has to survive each
  // step.
  weekly.shour = 9;
  EXPECT_EQ((std::vector<std::string>{"2005-03-01 09:30:00", "2005-03-08 09:30:00"}),
            Occurrences(weekly, 2));

  // 29 February moves to 1 March for good, leap years included.
  symbolic_time_rep yearly;
  yearly.time = Local(2004, 2, 29, 8);
  yearly.rdoy = 1;
  yearly.shour = 8;
  EXPECT_EQ((std::vector<std::string>{"2005-03-01 08:00:00", "2006-03-01 08:00:00",
                                      "2007-03-01 08:00:00", "2008-03-01 08:00:00"}),
            Occurrences(yearly, 4));

  // Both day and month set: the day wins.
  symbolic_time_rep both = daily;
  both.rdom = 1;
  EXPECT_EQ((std::vector<std::string>{"2005-03-02 07:00:00"}), Occurrences(both, 1));

  // A one-shot rule is gone once served.
  symbolic_time_rep once;
  once.time = Local(2005, 3, 1, 7);
  EXPECT_TRUE(Occurrences(once, 1).empty());
}

TEST_F(SymbolicTimes, StaleDailyRuleLandsOnItsFirstOccurrenceAfterNow) {
  struct Row { int nowHour; const char* want; };
  // The new moment must lie strictly after now. At 6:00 on 10 March that day's 7:00 is still
  // ahead, but at exactly 7:00 it counts as served and the rule goes on to 11 March.
  const Row rows[] = {{12, "2005-03-11 07:00:00"}, {6, "2005-03-10 07:00:00"},
                      {7, "2005-03-11 07:00:00"}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.nowHour);
    SetNow(Local(2005, 3, 10, r.nowHour));
    ListOfTimes list;
    symbolic_time_rep rule;
    rule.time = Local(2005, 3, 7, 7);
    rule.rday = 1;
    rule.shour = 7;
    ASSERT_EQ(CBR_SUCCESS, list.AddTime(rule));
    ASSERT_EQ(1, list.Size());
    EXPECT_EQ(r.want, Show(list.Get(0)->time));
  }
}

TEST_F(SymbolicTimes, RulesFarInThePastFinishOnTheirNextOccurrence) {
  // This is a Wednesday at noon, so the 7:00 of the same day has passed and the daily rule lands
  // on Thursday, 6 March.
  SetNow(Local(2025, 3, 5, 12));
  struct Row { symbolic_time_rep rule; const char* want; };
  std::vector<Row> rows;
  symbolic_time_rep r;
  r.rday = 1;
  r.shour = 7;
  r.time = 86400;
  rows.push_back({r, "2025-03-06 07:00:00"});
  r = symbolic_time_rep();
  r.rdow = 1;
  r.shour = 9;
  r.time = Local(1971, 3, 4, 9);  // a Thursday
  rows.push_back({r, "2025-03-06 09:00:00"});
  r = symbolic_time_rep();
  r.rdom = 1;
  r.sday = 31;
  r.shour = 10;
  r.time = Local(1901, 1, 31, 10);
  rows.push_back({r, "2025-03-31 10:00:00"});
  // About 42,000 years are some 504,000 monthly steps.
  r.time = Local(-40000, 1, 31, 10);
  rows.push_back({r, "2025-03-31 10:00:00"});
  r.sday = 15;
  rows.push_back({r, "2025-03-15 10:00:00"});
  // From 15 January the first step takes day 30 cut to February's length, which is a month end.
  // From there eom holds the rule on month ends, so it arrives at 31 March and not at 30 March.
  r.sday = 30;  // reaches a month end, then stays on month ends
  r.eom = 1;
  r.time = Local(-40000, 1, 15, 10);
  rows.push_back({r, "2025-03-31 10:00:00"});
  r = symbolic_time_rep();
  r.rdoy = 1;
  r.shour = 8;
  // The year -30000 is a leap year, so the date exists. The first yearly step turns it into 1
  // March, and as 1 March 2025 is already past, the answer falls in 2026.
  r.time = Local(-30000, 2, 29, 8);
  rows.push_back({r, "2026-03-01 08:00:00"});
  r.time = Local(-30000, 3, 7, 8);
  rows.push_back({r, "2025-03-07 08:00:00"});
  for (Row& row : rows) {
    SCOPED_TRACE(Show(row.rule.time));
    ListOfTimes list;
    ASSERT_EQ(CBR_SUCCESS, list.AddTime(row.rule));
    ASSERT_EQ(1, list.Size());
    EXPECT_EQ(row.want, Show(list.Get(0)->time));
  }
}

// Single calendar steps from the old due moment, as the rule is defined;
// the list reaches the same moment in fewer conversions.
time_t SteppedOneByOne(symbolic_time_rep rule, time_t now) {
  ListOfTimes helper;
  struct tm t = {};
  localtime_r(&rule.time, &t);
  for (;;) {
    // mktime also normalises t, so the next step starts from a real date: 29 February moved to
    // 2005 becomes 1 March and stays there.
    const time_t moment = mktime(&t);
    if (moment == static_cast<time_t>(-1) || moment > now) return moment;
    // Setting the hour again on each step keeps a shift caused by a clock change from passing into
    // later occurrences. Hours outside 0..23 leave the current hour alone.
    if (rule.shour >= 0 && rule.shour <= 23) t.tm_hour = rule.shour;
    if (rule.rday == 1) {
      t.tm_mday += 1;
    } else if (rule.rdom == 1) {
      // This has to come before the month is advanced, because it checks whether the present date
      // is a month end and picks a day that fits the following month.
      helper.handle_monthly_snap_back(&t, rule);
      t.tm_mon += 1;
    } else if (rule.rdow == 1) {
      t.tm_mday += 7;
    } else {
      t.tm_year += 1;
    }
    // With -1 mktime works out daylight saving for the new date; keeping the old flag would move
    // the hour by the shift when a step crosses a change.
    t.tm_isdst = -1;
  }
}

TEST_F(SymbolicTimes, LongGapsGiveTheMomentSingleStepsGive) {
  const char* const zones[] = {qx::test::kCentralEurope, qx::test::kUsEastern,
                               "<+1030>-10:30<+11>-11,M10.1.0,M4.1.0"};
  // The fixed seed makes every run use the same 300 cases, so a failing case number can be
  // reproduced.
  std::mt19937_64 random(20251222);
  for (int i = 0; i < 300; ++i) {
    UseZone(zones[i % 3]);
    const time_t now = Local(2025, 1, 1) + static_cast<time_t>(random() % (40LL * 365 * 86400));
    symbolic_time_rep rule;
    const int kind = static_cast<int>(random() % 4);
    // Daily and weekly rules go back at most 20,000 days, others up to 2200 years. That holds the
    // one-by-one reference to roughly 26,000 steps per case, reached by a monthly rule over 2200
    // years.
    const long long days = kind < 2 ? 1 + static_cast<long long>(random() % 20000)
                                    : 1 + static_cast<long long>(random() % (2200LL * 365));
    rule.time = now - days * 86400 - static_cast<time_t>(random() % 86400);
    rule.rday = kind == 0;
    rule.rdow = kind == 1;
    rule.rdom = kind == 2;
    rule.rdoy = kind == 3;
    // Gives 0..32, so both sides of the valid range 1..31 come up; shour below likewise runs from
    // -1 to 24.
    rule.sday = static_cast<int32_t>(random() % 33);
    rule.eom = static_cast<int32_t>(random() % 2);
    rule.shour = static_cast<int32_t>(random() % 26) - 1;
    SCOPED_TRACE(testing::Message() << "case " << i << " kind " << kind << " from " << Show(rule.time)
                                    << " sday " << rule.sday << " eom " << rule.eom << " shour "
                                    << rule.shour);
    const time_t want = SteppedOneByOne(rule, now);
    SetNow(now);
    ListOfTimes list;
    ASSERT_EQ(CBR_SUCCESS, list.AddTime(rule));
    ASSERT_EQ(1, list.Size());
    // Comparing the formatted times makes a failure show dates instead of second counts.
    EXPECT_EQ(Show(want), Show(list.Get(0)->time));
  }
}

TEST_F(SymbolicTimes, HoursOutsideTheDayKeepTheOccurrenceHour) {
  // Such hours are ignored and the occurrence stays at its own 23:00. Put straight into tm_hour,
  // 24 would be normalised to midnight of the following day and shift the date.
  for (int hour : {-1, -2, -24, -25, 24, 1000, INT_MIN}) {
    SCOPED_TRACE(hour);
    symbolic_time_rep daily;
    daily.time = Local(2005, 3, 1, 23);
    daily.rday = 1;
    daily.shour = hour;
    EXPECT_EQ((std::vector<std::string>{"2005-03-02 23:00:00", "2005-03-03 23:00:00"}),
              Occurrences(daily, 2));
  }
}

TEST_F(SymbolicTimes, DaylightSavingChangesDoNotCarryIntoLaterOccurrences) {
  // Spring forward on 30 March 2025 (02:00 -> 03:00), fall back on 26 October.
  symbolic_time_rep daily;
  daily.time = Local(2025, 3, 29, 7);
  daily.rday = 1;
  daily.shour = 7;
  EXPECT_EQ((std::vector<std::string>{"2025-03-30 07:00:00", "2025-03-31 07:00:00"}),
            Occurrences(daily, 2));
  // The two 7:00 moments are 23 hours apart, so stepping by 86400 seconds would land on 8:00; the
  // step has to go through calendar fields.
  EXPECT_EQ(23 * 3600, Local(2025, 3, 30, 7) - Local(2025, 3, 29, 7));
  daily.time = Local(2025, 10, 25, 7);
  EXPECT_EQ((std::vector<std::string>{"2025-10-26 07:00:00", "2025-10-27 07:00:00"}),
            Occurrences(daily, 2));

  // An occurrence inside the missing hour moves (which way is the runtime's
  // choice); the next one is at the rule's hour again.
  daily.time = Local(2025, 3, 29, 2, 30);
  daily.shour = 2;
  std::vector<std::string> seen = Occurrences(daily, 2);
  ASSERT_EQ(2u, seen.size());
  // For the occurrence in the missing hour just the date is checked, as its time depends on the
  // runtime.
  EXPECT_EQ("2025-03-30", seen[0].substr(0, 10));
  EXPECT_EQ("2025-03-31 02:30:00", seen[1]);

  symbolic_time_rep weekly;
  weekly.time = Local(2025, 10, 20, 18);
  weekly.rdow = 1;
  weekly.shour = 18;
  EXPECT_EQ((std::vector<std::string>{"2025-10-27 18:00:00", "2025-11-03 18:00:00"}),
            Occurrences(weekly, 2));

  UseZone(qx::test::kUsEastern);
  // 9 March 2025 is the day of the spring change in this zone, and 1:15 lies before the jump at
  // 2:00. The April occurrence is in daylight time and must still read 1:15.
  symbolic_time_rep monthly = Monthly(Local(2025, 2, 9, 1, 15), 9, 0, 1);
  EXPECT_EQ((std::vector<std::string>{"2025-03-09 01:15:00", "2025-04-09 01:15:00"}),
            Occurrences(monthly, 2));
}

TEST_F(SymbolicTimes, AddTimeFillsInNowAndRefusesPassedMoments) {
  const time_t now = Local(2025, 6, 1, 12);
  SetNow(now);
  ListOfTimes list;
  symbolic_time_rep rule;
  EXPECT_EQ(CBR_SUCCESS, list.AddTime(rule));
  // The moment is written back into the caller's rule as well as stored in the list.
  EXPECT_EQ(now, rule.time);
  ASSERT_EQ(1, list.Size());
  EXPECT_EQ(now, list.Get(0)->time);

  symbolic_time_rep passed;
  // One second is enough for refusal, because a rule without any repetition has no later moment to
  // move to. The list is left as it was.
  passed.time = now - 1;
  EXPECT_EQ(CBR_INVALID_PARAMETER, list.AddTime(passed));
  EXPECT_EQ(1, list.Size());

  // Interval rules restart from now, also with the largest interval, which
  // lies past 2038.
  for (int32_t delay : {60, INT32_MAX}) {
    ListOfTimes periodic;
    symbolic_time_rep every;
    every.time = 1000;
    every.delay = delay;
    EXPECT_EQ(CBR_SUCCESS, periodic.AddTime(every));
    ASSERT_EQ(1, periodic.Size());
    EXPECT_EQ(now + delay, periodic.Get(0)->time);
  }
  // A negative interval never lies ahead: the rule is served and dropped.
  ListOfTimes backwards;
  symbolic_time_rep back;
  back.time = 1000;
  back.delay = -60;
  // Success is reported although nothing stays on the list, so a caller cannot take the result as
  // proof that the rule is waiting.
  EXPECT_EQ(CBR_SUCCESS, backwards.AddTime(back));
  EXPECT_EQ(0, backwards.Size());
}

TEST_F(SymbolicTimes, ListStaysInDueOrder) {
  SetNow(Local(2025, 6, 1, 12));
  ListOfTimes list;
  // The dues are out of order and 2 June appears twice, so both insertion in the middle and equal
  // moments are covered.
  const time_t dues[] = {Local(2025, 6, 3), Local(2025, 6, 2), Local(2040, 1, 1), Local(2025, 6, 4),
                         Local(2025, 6, 2)};
  for (time_t t : dues) {
    symbolic_time_rep r;
    r.time = t;
    r.rday = 1;
    ASSERT_EQ(CBR_SUCCESS, list.AddTime(r));
  }
  for (int round = 0; round < 6; ++round) {
    // Equal neighbours are allowed; no order among rules due at the same moment is checked.
    for (int i = 1; i < list.Size(); ++i) ASSERT_LE(list.Get(i - 1)->time, list.Get(i)->time);
    SetNow(list.Get(0)->time);
    list.RecalculateSymtime();
    // All five rules repeat, so serving moves them within the list and must not lose one, even
    // when several are due together.
    ASSERT_EQ(5, list.Size());
  }
  EXPECT_EQ(nullptr, list.Get(5));
  EXPECT_EQ(nullptr, list.Get(-1));

  ListOfTimes copy(list);
  ASSERT_EQ(list.Size(), copy.Size());
  for (int i = 0; i < list.Size(); ++i) {
    // The copy has its own entries with the same moments; different addresses show that the two
    // lists share none.
    EXPECT_NE(list.Get(i), copy.Get(i));
    EXPECT_EQ(list.Get(i)->time, copy.Get(i)->time);
  }
  ListOfTimes empty;
  empty.RecalculateSymtime();
  EXPECT_EQ(0, empty.Size());
}

TEST_F(SymbolicTimes, UnrepresentableStepsDropTheRule) {
  // A yearly rule at the last year a broken-down time can hold.
  struct tm t = {};
  t.tm_year = INT_MAX;
  t.tm_mday = 1;
  t.tm_isdst = -1;
  const time_t last = mktime(&t);
  ASSERT_NE(static_cast<time_t>(-1), last);
  // With now one second past the due moment, AddTime has to step the rule at once. The following
  // year does not fit in the int of tm_year, so no next occurrence exists.
  SetNow(last + 1);
  ListOfTimes list;
  symbolic_time_rep r;
  r.time = last;
  r.rdoy = 1;
  EXPECT_EQ(CBR_SUCCESS, list.AddTime(r));
  EXPECT_EQ(0, list.Size());
}

TEST_F(SymbolicTimes, AddWeeklyFindsTheWeekdayAndKeepsTheHourAcrossDaylightSaving) {
  // Now lies before all the dates in the table, so the due moments checked first come from the
  // weekday search and not from catching up with now.
  SetNow(Local(2025, 1, 1));
  struct Row { int y, m, d, h, wday; const char* want; };
  // tm_wday is an input here: it names the wanted weekday, and the result is the first such day on
  // or after the date. For Thursday 27 March and weekday 3, the distance is -1, which wraps to 6
  // days and gives 2 April. Weekday 8 wraps to Monday in the same way.
  const Row rows[] = {
      {2025, 3, 27, 10, 4, "2025-03-27 10:00:00"},  // Thursday wanted on a Thursday
      {2025, 3, 27, 10, 3, "2025-04-02 10:00:00"},  // the day before: six days on
      {2025, 3, 27, 10, 1, "2025-03-31 10:00:00"},  // across the spring change
      {2025, 10, 23, 10, 1, "2025-10-27 10:00:00"},
      {2025, 3, 27, 10, -1, "2025-03-29 10:00:00"},  // -1 is Saturday
      {2025, 3, 27, 10, 8, "2025-03-31 10:00:00"},
      {2025, 2, 30, 10, 0, "2025-03-02 10:00:00"},  // dates are normalised first
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.want);
    struct tm when = {};
    when.tm_year = r.y - 1900;
    when.tm_mon = r.m - 1;
    when.tm_mday = r.d;
    when.tm_hour = r.h;
    when.tm_wday = r.wday;
    when.tm_isdst = -1;
    ListOfTimes list;
    ASSERT_EQ(CBR_SUCCESS, list.AddWeekly(when));
    ASSERT_EQ(1, list.Size());
    const symbolic_time_rep* rule = list.Get(0);
    EXPECT_EQ(r.want, Show(rule->time));
    EXPECT_EQ(1, rule->rdow);
    EXPECT_EQ(r.h, rule->shour);
    EXPECT_EQ(1, rule->sday);
    // The caller's hour must come through the call unchanged.
    EXPECT_EQ(r.h, when.tm_hour);
    // Later weeks keep the hour too.
    SetNow(rule->time);
    list.RecalculateSymtime();
    ASSERT_EQ(1, list.Size());
    struct tm next = {};
    ASSERT_NE(nullptr, localtime_r(&list.Get(0)->time, &next));
    EXPECT_EQ(r.h, next.tm_hour);
    // Serving the rule moved the clock on, to 27 October in the fourth row. Without the reset, the
    // March dates after it would already be past when added.
    SetNow(Local(2025, 1, 1));
  }
  // 31 December of this last year is a Wednesday, and the zeroed tm_wday asks for Sunday, four
  // days on. That is in a year tm_year cannot hold, so the call must fail and add nothing.
  struct tm bad = {};
  bad.tm_year = INT_MAX;
  bad.tm_mon = 11;
  bad.tm_mday = 31;
  bad.tm_hour = 23;
  ListOfTimes list;
  EXPECT_EQ(CBR_INVALID_PARAMETER, list.AddWeekly(bad));
  EXPECT_EQ(0, list.Size());
}

TEST(SymbolicTimeRules, IsNice) {
  struct Row { int delay, rdow, rdom, rday, rdoy, nice; };
  // At most one of the five repetition fields may be nonzero, and none at all is fine too. Values
  // count by being nonzero, not by size or sign, so rdoy 2 and delay -5 each count as one.
  const Row rows[] = {{0, 0, 0, 0, 0, 1}, {60, 0, 0, 0, 0, 1}, {0, 1, 0, 0, 0, 1},
                      {0, 0, 0, 0, 2, 1}, {0, 1, 1, 0, 0, 0}, {60, 0, 0, 1, 0, 0},
                      {0, 1, 1, 1, 1, 0}, {-5, 0, 0, 0, 0, 1}};
  ListOfTimes list;
  for (const Row& r : rows) {
    symbolic_time_rep t;
    t.delay = r.delay;
    t.rdow = r.rdow;
    t.rdom = r.rdom;
    t.rday = r.rday;
    t.rdoy = r.rdoy;
    EXPECT_EQ(r.nice, list.IsNice(t)) << r.delay << r.rdow << r.rdom << r.rday << r.rdoy;
  }
  EXPECT_EQ(0, list.Size());
}

TEST_F(SymbolicTimes, EveryAllocationFailureIsReported) {
  SetNow(Local(2025, 6, 1, 12));
  // The body builds its lists afresh on each run, so an allocation failure in one run leaves
  // nothing behind for the next.
  qx::test::SweepAllocationFailures([](qx::test::Sweep& s) {
    ListOfTimes list;
    symbolic_time_rep r;
    r.time = Local(2025, 5, 1, 7);
    // Due a month before now, this daily rule makes AddTime catch up as well as insert, ending at
    // 7:00 on 2 June because noon on 1 June is past that day's hour.
    r.rday = 1;
    r.shour = 7;
    const CBaseResult first = list.AddTime(r);
    r.time = Local(2025, 7, 1);
    const CBaseResult second = list.AddTime(r);
    ListOfTimes copy;
    // Assigning to an existing list exercises assignment, not the copy constructor used in the
    // ordering test.
    copy = list;
    if (!s.failed()) {
      s.Expect(first == CBR_SUCCESS && second == CBR_SUCCESS && copy.Size() == 2);
      s.Expect(Show(copy.Get(0)->time) == "2025-06-02 07:00:00");
    } else {
      // Any one sign is enough: an error from either add, an error state on the copy, or a list
      // shorter than it should be. A failed allocation that leaves two full lists and no error
      // fails the test.
      s.Expect(first == CBR_ERROR || second == CBR_ERROR || copy.GetState() == CBR_ERROR ||
               copy.Size() < list.Size() || list.Size() < 2);
    }
  });
}

}  // namespace
