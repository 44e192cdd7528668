// tests/scheduler/words_test.cpp — scheduled events given in words, on the
// running service at a fixed now.
#include <gtest/gtest.h>

#include <qxcommon/config.h>
#include <qxcommon/scheduler.h>

#include <string>
#include <vector>

#include "clock_zone.h"
#include "platform/module.h"
#include "support/tempdir.h"

namespace {

class Words : public qx::test::ClockZone {
 protected:
  void SetUp() override {
    ClockZone::SetUp();
    SetNow(Local(2025, 6, 2, 12));  // a Monday
    exe = dir.File("host");
    qx::platform::testing::SetExecutablePath(exe.c_str());
    ASSERT_EQ(1, IniCacheStartup());
    ASSERT_EQ(0, SchedulerStartup());
  }
  void TearDown() override {
    SchedulerShutdown();
    IniCacheCleanup();
    qx::platform::testing::SetExecutablePath(nullptr);
    ClockZone::TearDown();
  }
  static std::vector<symbolic_time_rep> Rules(const char* key) {
    ListOfTimes out;
    std::vector<symbolic_time_rep> rules;
    if (SchedulerGetTimes(key, out) != nullptr)
      for (int i = 0; i < out.Size(); ++i) rules.push_back(*out.Get(i));
    return rules;
  }
  qx::test::TempDir dir;
  std::string exe;
};

TEST_F(Words, AMonthlyEventOnTheLastDayStaysOnMonthEnds) {
  EXPECT_EQ(0, AddScheduledEvent("m:f", "march", "31", "8", "5", "2026", nullptr, "TRUE", "monthly"));
  const auto rules = Rules("m:f");
  ASSERT_EQ(1u, rules.size());
  EXPECT_EQ(Local(2026, 3, 31, 8, 5), rules[0].time);
  EXPECT_EQ(1, rules[0].rdom);
  EXPECT_EQ(31, rules[0].sday);
  EXPECT_EQ(8, rules[0].shour);
  EXPECT_EQ(1, rules[0].eom);
}

TEST_F(Words, RecurringEventsOfEveryKind) {
  struct Case {
    const char* key;
    const char* month;
    const char* day;
    const char* year;
    const char* weekday;
    const char* kind;
    std::string first;  // the first occurrence, local
  };
  const std::vector<Case> cases = {
      // From a Monday, a weekly series on Friday starts that Friday.
      {"k:weekly", "June", "2", "2025", "Friday", "Weekly", "2025-06-06 07:30:00"},
      // Without a weekday the date's own day starts it.
      {"k:weekly2", "June", "4", "2025", nullptr, "weekly", "2025-06-04 07:30:00"},
      // A daily rule begun last year runs next at its hour after now.
      {"k:daily", "January", "1", "2024", nullptr, "Daily", "2025-06-03 07:30:00"},
      {"k:yearly", "July", "1", "2025", nullptr, "YEARLY", "2025-07-01 07:30:00"},
      // April 31 is 1 May, and counts as a month end.
      {"k:april", "April", "31", "2026", nullptr, "Monthly", "2026-05-01 07:30:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    ASSERT_EQ(0, AddScheduledEvent(c.key, c.month, c.day, "7", "30", c.year, c.weekday, "true", c.kind));
    const auto rules = Rules(c.key);
    ASSERT_EQ(1u, rules.size());
    EXPECT_EQ(c.first, Show(rules[0].time));
  }
  EXPECT_EQ(1, Rules("k:weekly")[0].rdow);
  EXPECT_EQ(1, Rules("k:april")[0].eom);
}

TEST_F(Words, UnusableWordsAreRefusedAndSomeEventsScheduleNothing) {
  struct Case {
    const char* month;
    const char* day;
    const char* hour;
    const char* minute;
    const char* year;
    const char* recurring;
    const char* kind;
    int result;
  };
  const std::vector<Case> cases = {
      {"Dec", "1", "8", "0", "2026", "false", "", 5},        // an abbreviation is no month name
      {"Decembre", "1", "8", "0", "2026", "true", "Daily", 5},
      {"May", "0", "8", "0", "2026", "false", "", 5},
      {"May", "x", "8", "0", "2026", "false", "", 5},
      {"May", "32", "8", "0", "2026", "false", "", 5},
      {"May", "-1", "8", "0", "2026", "true", "Monthly", 5},
      {"May", "1", "-1", "0", "2026", "true", "Daily", 5},
      {"May", "1", "24", "0", "2026", "false", "", 5},
      {"May", "1", "8", "60", "2026", "false", "", 5},
      {"May", "1", "8", "0", "25", "false", "", 5},          // year 25, not 2025
      {"May", "1", "8", "0", "2024", "false", "", 0},        // passed: nothing scheduled
      {"May", "1", "8", "0", "2026", "true", "Hourly", 0},   // unknown kind: nothing
      {"May", "1", "8", "0", "2024", "no", "Daily", 0},      // not recurring, passed
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.month) + " " + c.day + " " + c.hour + ":" + c.minute + " " + c.year);
    EXPECT_EQ(c.result, AddScheduledEvent("m:f", c.month, c.day, c.hour, c.minute, c.year, nullptr, c.recurring, c.kind));
    EXPECT_TRUE(Rules("m:f").empty());
  }
  EXPECT_EQ(5, AddScheduledEvent("m:f", "May", nullptr, "8", "0", "2026", nullptr, "false", ""));
  EXPECT_EQ(2, AddScheduledEvent("a|b", "May", "1", "8", "0", "2026", nullptr, "false", ""));
  SchedulerShutdown();
  EXPECT_EQ(2, AddScheduledEvent("m:f", "May", "1", "8", "0", "2026", nullptr, "false", ""));
  ASSERT_EQ(0, SchedulerStartup());
}

}  // namespace
