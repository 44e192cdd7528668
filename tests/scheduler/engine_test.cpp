// tests/scheduler/engine_test.cpp — the run-time list and the engine, with
// a real lock, semaphore and pool.
#include <gtest/gtest.h>

#include <qxcommon/scheduler.h>
#include <qxcommon/threads.h>

#include <atomic>
#include <string>
#include <vector>

#include "clock_zone.h"
#include "scheduler/service.h"
#include "support/sweep.h"

namespace {

using qx::sched::Service;

// Checks how functions are ordered by due time, merged, served, removed and handed to pool
// workers, with the test itself standing in for the scheduler thread. Rule and Times build the
// rule lists; the Engine fixture fills the shared Service() with a lock, a semaphore and a save
// hook before a test makes its Scheduler. Serve then takes the front function, moves the fake
// clock to its due time and recalculates, and Dues turns what is left into text. The clock,
// Service() and the callback's results are globals, so tests here must not run side by side in one
// process.
symbolic_time_rep Rule(time_t due, int rday = 0, int shour = 0) {
  symbolic_time_rep r;
  r.time = due;
  r.rday = rday;
  r.shour = shour;
  return r;
}

// Sweeps build their lists with this too, so it reports nothing itself:
// callers compare the size.
ListOfTimes Times(std::vector<symbolic_time_rep> rules) {
  ListOfTimes list;
  for (const symbolic_time_rep& r : rules) (void)list.AddInOrder(&r);
  return list;
}

// Cuts the year and the seconds from each moment: "2025-06-01 09:00:00" becomes "06-01 09:00".
// Rules that differ only in those parts look the same here.
std::string Dues(const ListOfTimes& times) {
  std::string s;
  for (int i = 0; i < times.Size(); ++i) {
    if (i > 0) s += ",";
    s += qx::test::ClockZone::Show(times.Get(i)->time).substr(5, 11);
  }
  return s;
}

// The save hook installed in SetUp captures nothing, so its count has to live outside the fixture.
int g_saves = 0;

// The service objects, made as the scheduler service makes them.
class Engine : public qx::test::ClockZone {
 protected:
  void SetUp() override {
    ClockZone::SetUp();
    // Every test starts at 08:00 on Sunday, 1 June 2025; whether a rule is passed or still to come
    // is measured from there.
    SetNow(Local(2025, 6, 1, 8));
    ASSERT_EQ(0, VThreadCritSecCreate(&Service().lock));
    ASSERT_EQ(0, VThreadSemCreate(&Service().wakeUp, 0));
    g_saves = 0;
    Service().saveSchedule = [](Scheduler&) { ++g_saves; };
  }
  void TearDown() override {
    VThreadCritSecDelete(Service().lock);
    VThreadSemDelete(Service().wakeUp);
    // Clears the deleted handles and the save hook, so the tests that run without this fixture
    // find no service objects.
    Service() = qx::sched::ServiceObjects();
    ClockZone::TearDown();
  }
  // Takes the semaphore down without waiting until it is empty. The result is the number of
  // wake-ups since the last call, and the next count starts from zero.
  static int WakeUps() {
    int n = 0;
    while (VThreadSemTimeoutDown(Service().wakeUp, 0) == 0) ++n;
    return n;
  }
  // What the scheduler thread does for each due function: read its key,
  // move it on.
  static std::string Serve(Scheduler& s) {
    const char* key = s.GetNextFunction();
    // Copied before recalculating, because that step can drop the function, as it does after the
    // last one-shot rule.
    std::string name = key == nullptr ? "" : key;
    // Sets the clock to the due time even when that lies in the past, so serving a passed rule
    // turns the clock back.
    SetNow(s.GetNextRuntime());
    s.RecalculateRuntime();
    return name;
  }
};

TEST(RunTimeList, HoldsOnlyFunctionsWithRulesAndCopiesDeeply) {
  __SortedListOfRuntimes list;
  __list_of_runtimes_item item;
  item.name = "m:f";
  EXPECT_EQ(CBR_INVALID_PARAMETER, list.AddTime(item));
  symbolic_time_rep r = Rule(5000);
  ASSERT_EQ(CBR_SUCCESS, item.times.AddInOrder(&r));
  ASSERT_EQ(CBR_SUCCESS, list.AddTime(item));
  __SortedListOfRuntimes copy(list);
  ASSERT_EQ(1, copy.Size());
  // Different addresses for both the item and its rule show that the copy shares neither level
  // with the original.
  EXPECT_NE(list.Get(0), copy.Get(0));
  EXPECT_NE(list.Get(0)->times.Get(0), copy.Get(0)->times.Get(0));
  EXPECT_STREQ("m:f", copy.FindTime("M:F")->name);
  EXPECT_EQ(nullptr, copy.FindTime(nullptr));
  EXPECT_EQ(nullptr, copy.Get(1));
}

// Uses no fixture, so there is no lock or semaphore. Bad arguments are still told apart: a null
// key or an empty rule list gives CBR_INVALID_PARAMETER, and a well-formed call gives
// CBR_NOT_FOUND.
TEST(EngineWithoutService, RefusesOrDoesNothing) {
  Scheduler s;
  ListOfTimes times = Times({Rule(5000)});
  ListOfTimes none;
  EXPECT_EQ(CBR_NOT_FOUND, s.Add("m:f", times));
  EXPECT_EQ(CBR_NOT_FOUND, s.Remove("m:f", nullptr));
  EXPECT_EQ(CBR_NOT_FOUND, s.Remove("m:f", &times));
  EXPECT_EQ(CBR_INVALID_PARAMETER, s.Add("m:f", none));
  EXPECT_EQ(CBR_INVALID_PARAMETER, s.Add(nullptr, times));
  EXPECT_EQ(CBR_INVALID_PARAMETER, s.Remove(nullptr, nullptr));
  s.RemoveAll();
  s.RecalculateRuntime();
  s.WakeUp();
  EXPECT_EQ(0, s.GetNextRuntime());
  EXPECT_EQ(nullptr, s.GetNextFunction());
  EXPECT_EQ(nullptr, s.Get("m:f"));
  EXPECT_EQ(nullptr, s.Get(nullptr));
}

TEST_F(Engine, FunctionsSortByTheirEarliestRule) {
  Scheduler s;
  // Given as 10:00, then 09:00; the function's place in the list must come from the 09:00 rule,
  // not from the first one given.
  ListOfTimes a = Times({Rule(Local(2025, 6, 1, 10)), Rule(Local(2025, 6, 1, 9))});
  ListOfTimes b = Times({Rule(Local(2025, 6, 1, 9, 30))});
  EXPECT_EQ(CBR_SUCCESS, s.Add("Mod:A", a));
  EXPECT_EQ(CBR_SUCCESS, s.Add("mod:b", b));
  EXPECT_EQ(2, WakeUps());
  EXPECT_STREQ("mod:a", s.GetNextFunction());
  EXPECT_EQ(Local(2025, 6, 1, 9), s.GetNextRuntime());
  ASSERT_NE(nullptr, s.Get("MOD:A"));
  EXPECT_EQ("06-01 09:00,06-01 10:00", Dues(s.Get("mod:a")->times));
  EXPECT_EQ(1, s.runtimes->FindTimeIndex("MoD:b"));
  EXPECT_EQ(-1, s.runtimes->FindTimeIndex("mod:c"));
  EXPECT_EQ(-1, s.runtimes->FindTimeIndex(nullptr));

  // Served at 09:00, a moves behind b.
  EXPECT_EQ("mod:a", Serve(s));
  EXPECT_EQ(1, g_saves);
  EXPECT_STREQ("mod:b", s.GetNextFunction());
  // What remains is b at 09:30 and a at 10:00. Each function leaves the list with its last
  // one-shot rule, so the list is empty after these two.
  EXPECT_EQ("mod:b", Serve(s));
  EXPECT_EQ("mod:a", Serve(s));
  EXPECT_EQ(nullptr, s.GetNextFunction());
  EXPECT_EQ(0, s.GetNextRuntime());
  s.RecalculateRuntime();  // empty: nothing happens
}

TEST_F(Engine, FunctionsDueInTheSameSecondRunOneAfterTheOther) {
  Scheduler s;
  const time_t due = Local(2025, 6, 1, 9);
  // A day step of 1 at hour 9 makes the rule repeat, so both functions stay in the list after
  // being served.
  ListOfTimes daily = Times({Rule(due, 1, 9)});
  ASSERT_EQ(CBR_SUCCESS, s.Add("m:first", daily));
  ASSERT_EQ(CBR_SUCCESS, s.Add("m:second", daily));
  const std::string first = Serve(s);
  EXPECT_EQ(due, s.GetNextRuntime());  // the other one is still due
  const std::string second = Serve(s);
  EXPECT_NE(first, second);
  // Both have now stepped from 1 June 09:00 to 2 June 09:00.
  EXPECT_EQ(Local(2025, 6, 2, 9), s.GetNextRuntime());
  EXPECT_EQ(2, s.runtimes->Size());
}

TEST_F(Engine, NewAndKnownFunctionsTakePassedMomentsDifferently) {
  Scheduler s;
  const time_t passed = Local(2025, 6, 1, 7);
  ListOfTimes once = Times({Rule(passed)});
  // A new function keeps its rules as given: due at once, and runs once.
  ASSERT_EQ(CBR_SUCCESS, s.Add("m:new", once));
  EXPECT_EQ(passed, s.GetNextRuntime());
  EXPECT_EQ("m:new", Serve(s));
  EXPECT_EQ(nullptr, s.Get("m:new"));
  // Serving the 07:00 rule turned the clock back to 07:00; at 08:00 that moment counts as passed
  // again.
  SetNow(Local(2025, 6, 1, 8));

  // A known function merges: the passed one-shot moment is left out, a
  // stale daily rule moves on to its next occurrence.
  ListOfTimes later = Times({Rule(Local(2025, 6, 5, 12))});
  ASSERT_EQ(CBR_SUCCESS, s.Add("m:known", later));
  ListOfTimes merge = Times({Rule(passed), Rule(Local(2025, 5, 20, 7), 1, 7)});
  EXPECT_EQ(CBR_SUCCESS, s.Add("M:Known", merge));
  // At 08:00 on 1 June today's 07:00 is gone, so the daily rule from 20 May lands on 2 June 07:00,
  // ahead of the rule already stored for 5 June.
  EXPECT_EQ("06-02 07:00,06-05 12:00", Dues(s.Get("m:known")->times));
  EXPECT_EQ(1, s.runtimes->Size());
}

TEST_F(Engine, EqualRulesAreKeptOnce) {
  Scheduler s;
  const symbolic_time_rep daily = Rule(Local(2025, 6, 2, 7), 1, 7);
  ListOfTimes twice = Times({daily, daily});
  ASSERT_EQ(CBR_SUCCESS, s.Add("m:f", twice));
  EXPECT_EQ(1, s.Get("m:f")->times.Size());
  // Re-added after a restart with its old moment: stepped on, it equals the
  // stored rule.
  ListOfTimes stale = Times({Rule(Local(2025, 5, 28, 7), 1, 7)});
  ASSERT_EQ(CBR_SUCCESS, s.Add("m:f", stale));
  ASSERT_EQ(CBR_SUCCESS, s.Add("m:f", twice));
  EXPECT_EQ("06-02 07:00", Dues(s.Get("m:f")->times));
  // Rules that only coincide are different rules.
  symbolic_time_rep weekly = daily;
  // Trades the day step for a weekday step but keeps the due moment, 2 June 07:00, so that only
  // the repeat pattern tells the two rules apart.
  weekly.rday = 0;
  weekly.rdow = 1;
  ListOfTimes other = Times({weekly});
  ASSERT_EQ(CBR_SUCCESS, s.Add("m:f", other));
  EXPECT_EQ(2, s.Get("m:f")->times.Size());
  // One run per rule, then each is on its own next occurrence.
  EXPECT_EQ("m:f", Serve(s));
  EXPECT_EQ("m:f", Serve(s));
  // Both runs happened at 2 June 07:00: the daily rule went on by one day to 3 June, the weekly
  // one by seven to 9 June.
  EXPECT_EQ("06-03 07:00,06-09 07:00", Dues(s.Get("m:f")->times));
}

TEST_F(Engine, RemoveTakesRulesOrTheWholeFunction) {
  Scheduler s;
  const time_t t1 = Local(2025, 6, 2, 7), t2 = Local(2025, 6, 3, 7);
  ListOfTimes both = Times({Rule(t1), Rule(t2)});
  ListOfTimes first = Times({Rule(t1)});
  ListOfTimes nothing = Times({Rule(Local(2030, 1, 1))});
  ASSERT_EQ(CBR_SUCCESS, s.Add("m:f", both));
  ASSERT_EQ(CBR_SUCCESS, s.Add("m:g", first));
  // Throws away the wake-ups of the two Adds, so that the count further down covers the Remove
  // calls alone.
  WakeUps();

  // Rules that match nothing are no error as long as the function itself is known.
  EXPECT_EQ(CBR_SUCCESS, s.Remove("m:f", &nothing));
  EXPECT_EQ(2, s.Get("m:f")->times.Size());
  EXPECT_EQ(CBR_SUCCESS, s.Remove("M:F", &first));
  EXPECT_EQ("06-03 07:00", Dues(s.Get("m:f")->times));
  // This takes the function's only rule, and a function without rules does not stay in the list.
  EXPECT_EQ(CBR_SUCCESS, s.Remove("m:g", &first));
  EXPECT_EQ(nullptr, s.Get("m:g"));
  EXPECT_EQ(CBR_NOT_FOUND, s.Remove("m:g", &first));
  EXPECT_EQ(CBR_NOT_FOUND, s.Remove("m:g", nullptr));
  EXPECT_EQ(CBR_SUCCESS, s.Remove("m:f", nullptr));
  EXPECT_EQ(0, s.runtimes->Size());
  // Six Remove calls, six wake-ups, although two of them return CBR_NOT_FOUND and one matched no
  // rule.
  EXPECT_EQ(6, WakeUps());

  ASSERT_EQ(CBR_SUCCESS, s.Add("m:f", both));
  s.RemoveAll();
  EXPECT_EQ(0, s.runtimes->Size());
}

// Filled in by a pool worker and read by the test. Apart from the counter the fields are plain, so
// a test reads them only after taking g_done down.
struct Received {
  std::atomic<int> calls{0};
  time_t runtime = 0;
  std::string argument;
  bool null = false;
};
Received g_received;
VThreadSemHandle g_done = nullptr;

// Owns the CallBlock and deletes it. A null pointer is a normal call too: it stands for a run
// without an argument.
void Callback(void* data) {
  if (data == nullptr) {
    g_received.null = true;
  } else {
    CallBlock* block = static_cast<CallBlock*>(data);
    g_received.runtime = block->runtime;
    g_received.argument = block->argument;
    delete block;
  }
  // Counted before the semaphore goes up, so a test woken by it already sees this call.
  g_received.calls++;
  (void)VThreadSemUp(g_done);
}

TEST_F(Engine, RunHandsTheCallBlockToAPoolWorker) {
  ASSERT_EQ(0, VThreadSemCreate(&g_done, 0));
  {
    // The inner scope ends the Scheduler and its pool before g_done is deleted, and before the
    // calls are counted.
    Scheduler s;
    ASSERT_NE(nullptr, s.pool);
    const std::string longText(2000, 'x');
    const long past2038 = static_cast<long>(Local(2040, 2, 29, 12));
    s.Run(Callback, past2038, longText.c_str());
    ASSERT_EQ(0, VThreadSemDown(g_done));
    EXPECT_EQ(past2038, g_received.runtime);
    // Of the 2000 characters passed, the block carries the first 1023.
    EXPECT_EQ(longText.substr(0, 1023), g_received.argument);
    // An empty argument still gets a block with an empty text; only a null one arrives as a null
    // pointer.
    s.Run(Callback, 5, "");
    ASSERT_EQ(0, VThreadSemDown(g_done));
    EXPECT_EQ("", g_received.argument);
    s.Run(Callback, 5, nullptr);
    ASSERT_EQ(0, VThreadSemDown(g_done));
    EXPECT_TRUE(g_received.null);
    s.Run(nullptr, 5, "ignored");
  }
  // Four Run calls, three callbacks: the one with a null function must not be counted.
  EXPECT_EQ(3, g_received.calls.load());
  VThreadSemDelete(g_done);
}

TEST_F(Engine, EveryAllocationFailureIsReported) {
  ASSERT_EQ(0, VThreadSemCreate(&g_done, 0));
  qx::test::SweepAllocationFailures([this](qx::test::Sweep& sweep) {
    Scheduler s;
    if (s.pool == nullptr || s.runtimes == nullptr) return;
    ListOfTimes a = Times({Rule(Local(2025, 6, 2, 7), 1, 7), Rule(Local(2025, 6, 1, 9))});
    ListOfTimes b = Times({Rule(Local(2025, 6, 1, 8, 30))});
    // Times ignores a failed insert, so a short list means that the failure struck while the input
    // was being built, and there is nothing to judge.
    if (a.Size() != 2 || b.Size() != 1) return;
    const CBaseResult r1 = s.Add("m:a", a);
    const CBaseResult r2 = s.Add("m:b", b);
    const CBaseResult r3 = s.Add("m:a", b);
    // A merge that fails leaves the function scheduled as it was.
    if (r1 == CBR_SUCCESS) sweep.Expect(s.Get("m:a") != nullptr, "kept");
    // Bounded because the daily rule in a never runs out. With no failure the four runs are 08:30
    // twice, 09:00, and 2 June 07:00.
    for (int i = 0; i < 4 && s.GetNextFunction() != nullptr; ++i) Serve(s);
    const CBaseResult r4 = s.Remove("m:a", &a);
    for (CBaseResult r : {r1, r2, r3, r4})
      sweep.Expect(r == CBR_SUCCESS || r == CBR_ERROR || r == CBR_NOT_FOUND, "result");
    // Outright success is demanded only of a pass in which no allocation was refused.
    if (!sweep.failed())
      sweep.Expect(r1 == CBR_SUCCESS && r2 == CBR_SUCCESS && r3 == CBR_SUCCESS, "success");
    // Whatever failed, the list still works and is in due order.
    sweep.Expect(s.runtimes->GetState() == CBR_SUCCESS, "usable");
    for (int i = 1; i < s.runtimes->Size(); ++i)
      sweep.Expect(s.runtimes->Get(i - 1)->times.Get(0)->time <=
                   s.runtimes->Get(i)->times.Get(0)->time,
                   "order");
    s.Run(Callback, 1, "arg");
    if (s.pool->initialised) {
      // The pool may refuse the job; only a queued job calls back.
      if (VThreadSemTimeoutDown(g_done, 0) != 0 && !sweep.failed()) (void)VThreadSemDown(g_done);
    }
    // Serve moved the clock on, up to 2 June; the next pass must begin at 08:00 again for its
    // rules to lie ahead.
    SetNow(Local(2025, 6, 1, 8));
  });
  VThreadSemDelete(g_done);
}

}  // namespace
