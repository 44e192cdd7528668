// tests/scheduler/words_test.cpp — scheduled events given in words, on the
// running service at a fixed now.
#include <gtest/gtest.h>

#include <qxcommon/config.h>
#include <qxcommon/scheduler.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "clock_zone.h"
#include "platform/module.h"
#include "support/sweep.h"
#include "support/tempdir.h"

namespace {

// Checks events given in words, from AddScheduledEvent through to the rules the scheduler keeps
// and the words GetScheduledEventTimes tells back. Each test begins with the clock at noon on
// Monday 2 June 2025 and the executable path in a temporary directory of its own, so expected
// dates are constants. The settings cache starts before the scheduler and stops after it. A test
// that stops the scheduler starts it again before it ends, because TearDown shuts it down once
// more.
class Words : public qx::test::ClockZone {
 protected:
  void SetUp() override {
    ClockZone::SetUp();
    SetNow(Local(2025, 6, 2, 12));  // a Monday
    // The path has to be set before the scheduler starts, since scheduler.ini lies beside the
    // executable; exe is a member so that its characters last until TearDown resets the path.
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
  // Copies the rules out by value, because the list they are read from ends with this call. A key
  // without rules gives an empty vector, so check the size before indexing.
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
    // 07:30 lies before the fixed noon, so a daily rule has missed its hour on 2 June and gives 3
    // June.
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
    // Refused and unscheduled events alike must leave nothing behind, which also lets every row
    // use the same key. A result of 0 therefore means usable words, not that an event exists.
    EXPECT_TRUE(Rules("m:f").empty());
  }
  EXPECT_EQ(5, AddScheduledEvent("m:f", "May", nullptr, "8", "0", "2026", nullptr, "false", ""));
  EXPECT_EQ(2, AddScheduledEvent("a|b", "May", "1", "8", "0", "2026", nullptr, "false", ""));
  // The words accepted while the scheduler runs give 2 once it is stopped: 5 tells of the words, 2
  // here of the key or the service.
  SchedulerShutdown();
  EXPECT_EQ(2, AddScheduledEvent("m:f", "May", "1", "8", "0", "2026", nullptr, "false", ""));
  ASSERT_EQ(0, SchedulerStartup());
}

// The ten lists of GetScheduledEventTimes, each joined with '/'.
struct Told {
  CCDelimitedStringList lists[10];
  Result result = SCHED_EVENT_OK;
  std::string Joined(int i) { return lists[i].GetDelimitedList("/"); }
  // Puts a separator before every list but the first, so ten empty lists still show nine
  // separators and each list keeps its place.
  std::string All() {
    std::string s;
    for (int i = 0; i < 10; ++i) s += (i ? " | " : "") + Joined(i);
    return s;
  }
};

Told Tell(const char* key, const char* f1 = "%Y-%m-%d %H:%M", const char* f2 = "%z %Z", const char* locale = "en") {
  Told t;
  auto& l = t.lists;
  t.result = GetScheduledEventTimes(key, l[0], l[1], l[2], l[3], l[4], l[5], l[6], l[7], l[8], l[9], f1, f2, locale);
  return t;
}

TEST_F(Words, TimesAreToldBackInWordsOnePerEntry) {
  ASSERT_EQ(0, AddScheduledEvent("m:f", "march", "31", "8", "5", "2026", nullptr, "TRUE", "monthly"));
  // Added second but due first: the listing goes by time, 4 July 2025 before 31 March 2026, not by
  // the order of adding. A one-time event shows FALSE in both the recurring and the kind list.
  ASSERT_EQ(0, AddScheduledEvent("m:f", "July", "4", "23", "0", "2025", nullptr, "false", ""));
  Told t = Tell("m:f");
  EXPECT_EQ(SCHED_EVENT_OK, t.result);
  // months, days, hours, minutes, years, weekdays, recurring, kinds, formatted
  EXPECT_EQ("July/March | 4/31 | 23/8 | 00/05 | 2025/2026 | Friday/Tuesday | FALSE/TRUE | FALSE/Monthly | "
            "2025-07-04 23:00/2026-03-31 08:05 | +0200 CEST/+0200 CEST",
            t.All());

  Told none = Tell("m:unknown");
  EXPECT_EQ(SCHED_EVENT_OK, none.result);
  EXPECT_EQ(" |  |  |  |  |  |  |  |  | ", none.All());
}

TEST_F(Words, LongOrDividedFormattedTextsKeepTheListsInStep) {
  ASSERT_EQ(0, AddScheduledEvent("m:f", "May", "1", "8", "0", "2026", nullptr, "false", ""));
  std::string huge;
  for (int i = 0; i < 100; ++i) huge += "%c";
  Told t = Tell("m:f", huge.c_str(), "%d;%m");
  EXPECT_EQ(SCHED_EVENT_OK, t.result);
  // The size is 1 and not 0: the overlong text keeps its place as an empty entry, so position 0
  // still belongs to the same event as in the month list.
  EXPECT_EQ(1, t.lists[8].Size());
  EXPECT_EQ("", t.Joined(8));  // too long for its 511 bytes: an empty entry
  EXPECT_EQ("01/05", t.Joined(9));  // ';' divides an entry
}

TEST_F(Words, IntervalTimesAndBadArgumentsAreReported) {
  symbolic_time_rep every;
  every.time = Local(2025, 6, 2, 13);
  // An interval of 600 seconds goes in through SchedulerAdd, as AddScheduledEvent takes a date and
  // has no argument for one.
  every.delay = 600;
  ListOfTimes times;
  ASSERT_EQ(CBR_SUCCESS, times.AddTime(every));
  ASSERT_EQ(CBR_SUCCESS, SchedulerAdd("m:every", times));
  Told t = Tell("m:every");
  // The result says the times cannot be told in words, yet the lists are filled: the rule appears
  // as recurring, with "Not supported" as its kind.
  EXPECT_EQ(SCHED_EVENT_UNUSABLE, t.result);
  EXPECT_EQ("Not supported", t.Joined(7));
  EXPECT_EQ("TRUE", t.Joined(6));

  EXPECT_EQ(SCHED_EVENT_UNUSABLE, Tell(nullptr).result);
  EXPECT_EQ(SCHED_EVENT_UNUSABLE, Tell("m:every", "").result);
  EXPECT_EQ(SCHED_EVENT_UNUSABLE, Tell("m:every", "%d", nullptr).result);
  EXPECT_EQ(SCHED_EVENT_UNUSABLE, Tell("m:every", "%d", "%d", "").result);
  SchedulerShutdown();
  EXPECT_EQ(SCHED_EVENT_NOT_RUNNING, Tell("m:every").result);
  ASSERT_EQ(0, SchedulerStartup());
}

}  // namespace

namespace {

// Memory that runs out is never "nothing to schedule" nor a listing with
// entries missing: AddScheduledEvent says 2, the listing
// SCHED_EVENT_UNREADABLE.
TEST_F(Words, RunningOutOfMemoryIsNeverReportedAsDone) {
  const std::string file = dir.File("scheduler.ini");
  // Stops what SetUp started and drops the cached settings, so that the first round begins in the
  // state the later ones do, each round ending with the same two calls.
  SchedulerShutdown();
  _IniCleanup();
  qx::test::SweepAllocationFailures([&](qx::test::Sweep& s) {
    unlink(file.c_str());
    // The start may itself meet the failed allocation; a second try then has to succeed before the
    // event is added.
    if (SchedulerStartup() != 0) s.Expect(SchedulerStartup() == 0, "the next start works");
    const int rc = AddScheduledEvent("m:f", "July", "4", "10", "0", "2025", nullptr, "true", "Yearly");
    // Read before the lookup, which can run out of memory too: only if the failure came earlier
    // does a null lookup prove that the event was not stored.
    const bool spent = s.failed();
    ListOfTimes out;
    const bool scheduled = SchedulerGetTimes("m:f", out) != nullptr;
    if (spent) s.Expect(rc == 0 ? scheduled : rc == 2 && !scheduled, "0 exactly when scheduled, else 2");
    CCDelimitedStringList l[10];
    const Result listed = GetScheduledEventTimes("m:f", l[0], l[1], l[2], l[3], l[4], l[5], l[6], l[7], l[8], l[9],
                                                 "%d", "%H", "en-us");
    // One yearly rule means one entry per list, so any other size under an OK result is an error.
    // An event that was not scheduled has no listing to judge.
    if (scheduled && listed == SCHED_EVENT_OK)
      for (const CCDelimitedStringList& one : l) s.Expect(one.Size() == 1, "one entry in every list");
    else if (scheduled)
      s.Expect(listed == SCHED_EVENT_UNREADABLE, "unreadable");
    SchedulerShutdown();
    _IniCleanup();
  });
  ASSERT_EQ(0, SchedulerStartup());
}

}  // namespace
