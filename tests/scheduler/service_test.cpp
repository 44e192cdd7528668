// tests/scheduler/service_test.cpp — the scheduler service end to end: its
// real thread, pool, lock and file, with moments made due through the clock
// seam.
#include <gtest/gtest.h>

#include <qxcommon/config.h>
#include <qxcommon/scheduler.h>
#include <qxcommon/threads.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "clock_zone.h"
#include "platform/module.h"
#include "scheduler/service.h"
#include "support/sweep.h"
#include "support/tempdir.h"

namespace {

// What the callbacks saw, in call order.
std::mutex g_mutex;
std::vector<std::string> g_calls;
VThreadSemHandle g_called = nullptr;

void Record(const char* who, void* data) {
  std::string call = who;
  if (CallBlock* block = static_cast<CallBlock*>(data)) {
    call += "(" + std::string(block->argument) + ")@" + qx::test::ClockZone::Show(block->runtime).substr(11);
    delete block;
  } else {
    call += " null";
  }
  {
    std::lock_guard<std::mutex> guard(g_mutex);
    g_calls.push_back(call);
  }
  VThreadSemUp(g_called);
}
void CallbackA(void* data) { Record("A", data); }
void CallbackB(void* data) { Record("B", data); }

symbolic_time_rep Rule(time_t due, int rday = 0, int shour = -1) {
  symbolic_time_rep r;
  r.time = due;
  r.rday = rday;
  r.shour = shour;
  return r;
}

class Service : public qx::test::ClockZone {
 protected:
  void SetUp() override {
    ClockZone::SetUp();
    SetNow(Local(2025, 6, 1, 8));
    exe = dir.File("host");
    qx::platform::testing::SetExecutablePath(exe.c_str());
    ASSERT_EQ(1, IniCacheStartup());
    ASSERT_EQ(0, VThreadSemCreate(&g_called, 0));
    g_calls.clear();
  }
  void TearDown() override {
    while (SchedulerIsSchedulerRunning() == 1) SchedulerShutdown();
    IniCacheCleanup();
    VThreadSemDelete(g_called);
    g_called = nullptr;
    qx::platform::testing::SetExecutablePath(nullptr);
    ClockZone::TearDown();
  }
  static CBaseResult Schedule(const char* key, std::vector<symbolic_time_rep> rules) {
    ListOfTimes times;
    for (const symbolic_time_rep& r : rules) (void)times.AddInOrder(&r);
    return SchedulerAdd(key, times);
  }
  // Moves the clock and lets the scheduler thread see it.
  static void Advance(time_t to) {
    SetNow(to);
    VThreadSemUp(qx::sched::Service().wakeUp);
  }
  // Waits for the next callback (bounded only against a hang).
  static bool NextCall() { return VThreadSemTimeoutDown(g_called, 20000) == 0; }
  static std::vector<std::string> Calls() {
    std::lock_guard<std::mutex> guard(g_mutex);
    return g_calls;
  }
  std::string FileValue(const char* key) const {
    char text[256];
    xGetPrivateProfileString("Scheduler", key, "<missing>", text, sizeof text, dir.File("scheduler.ini").c_str());
    return text;
  }
  static std::string Next(const char* key) {
    ListOfTimes out;
    if (SchedulerGetTimes(key, out) == nullptr) return "<none>";
    return Show(out.Get(0)->time);
  }

  qx::test::TempDir dir;
  std::string exe;
};

TEST_F(Service, StartsAreCountedAndCallsWhileStoppedChangeNothing) {
  ListOfTimes times;
  EXPECT_EQ(CBR_INVALID_PARAMETER, SchedulerAdd("m:f", times));
  EXPECT_EQ(CBR_INVALID_PARAMETER, SchedulerRemove("m:f", times));
  EXPECT_EQ(nullptr, SchedulerGetTimes("m:f", times));
  EXPECT_EQ(0, SchedulerAddFunction("m", "f", CallbackA));
  EXPECT_EQ(0, SchedulerRemoveFunction("m:f"));
  EXPECT_EQ(0, SchedulerRemoveAllPluginFunctions("m:"));
  EXPECT_EQ(0, SchedulerShutdown());
  EXPECT_EQ(0, SchedulerIsSchedulerRunning());

  ASSERT_EQ(0, SchedulerStartup());
  ASSERT_EQ(0, SchedulerStartup());
  EXPECT_EQ(0, SchedulerShutdown());
  EXPECT_EQ(1, SchedulerIsSchedulerRunning());
  EXPECT_EQ(0, SchedulerShutdown());
  EXPECT_EQ(0, SchedulerIsSchedulerRunning());
  // A new start works like the first.
  ASSERT_EQ(0, SchedulerStartup());
  EXPECT_EQ(1, SchedulerAddFunction("m", "f", CallbackA));
}

TEST_F(Service, ADueOneShotRunsOnceWithNoArgumentAndLeavesTheFile) {
  ASSERT_EQ(0, SchedulerStartup());
  ASSERT_EQ(1, SchedulerAddFunction("M", "F", CallbackA));
  const time_t due = Local(2025, 6, 1, 8, 0, 10);
  ASSERT_EQ(CBR_SUCCESS, Schedule("m:f", {Rule(due)}));
  EXPECT_EQ(std::to_string(due), FileValue("m:f.0_time"));

  Advance(due);
  ASSERT_TRUE(NextCall());
  EXPECT_EQ(std::vector<std::string>{"A null"}, Calls());
  SchedulerShutdown();
  EXPECT_EQ("<missing>", FileValue("FunctionList"));
}

TEST_F(Service, ADailyRuleRunsAndMovesOnWithItsArgument) {
  ASSERT_EQ(0, SchedulerStartup());
  ASSERT_EQ(1, SchedulerAddFunction("m", "f(Report.txt)", CallbackA));
  const time_t nine = Local(2025, 6, 1, 9);
  ASSERT_EQ(CBR_SUCCESS, Schedule("M:F(Report.txt)", {Rule(nine, 1, 9)}));

  Advance(nine);
  ASSERT_TRUE(NextCall());
  // The key was folded, and so is the argument it carries.
  EXPECT_EQ(std::vector<std::string>{"A(report.txt)@09:00:00"}, Calls());
  EXPECT_EQ("2025-06-02 09:00:00", Next("m:f(report.txt)"));
  SchedulerShutdown();
  EXPECT_EQ(std::to_string(Local(2025, 6, 2, 9)), FileValue("m:f(report.txt).0_time"));
}

TEST_F(Service, ADueKeyWithoutACallbackMovesOnWithoutACall) {
  ASSERT_EQ(0, SchedulerStartup());
  ASSERT_EQ(1, SchedulerAddFunction("m", "later", CallbackB));
  const time_t nine = Local(2025, 6, 1, 9);
  ASSERT_EQ(CBR_SUCCESS, Schedule("m:nobody", {Rule(nine, 1, 9)}));
  ASSERT_EQ(CBR_SUCCESS, Schedule("m:later", {Rule(nine + 60)}));
  Advance(nine + 60);
  ASSERT_TRUE(NextCall());
  EXPECT_EQ(std::vector<std::string>{"B null"}, Calls());
  EXPECT_EQ("2025-06-02 09:00:00", Next("m:nobody"));
}

TEST_F(Service, RegistrationsAreUniqueAndRemovedByPrefixInAnyCase) {
  ASSERT_EQ(0, SchedulerStartup());
  EXPECT_EQ(1, SchedulerAddFunction("Plug", "one", CallbackA));
  EXPECT_EQ(0, SchedulerAddFunction("plug", "ONE", CallbackB));
  for (const char* f : {"two", "three(x)", "four"}) EXPECT_EQ(1, SchedulerAddFunction("plug", f, CallbackA));
  EXPECT_EQ(1, SchedulerAddFunction("other", "one", CallbackB));
  EXPECT_EQ(1, SchedulerAddFunction("plugged", "one", CallbackB));
  EXPECT_EQ(0, SchedulerRemoveAllPluginFunctions(nullptr));

  EXPECT_EQ(1, SchedulerRemoveAllPluginFunctions("PLUG:"));
  EXPECT_EQ(0, SchedulerRemoveAllPluginFunctions("plug:"));
  EXPECT_EQ(0, SchedulerRemoveFunction("plug", "two"));
  EXPECT_EQ(1, SchedulerRemoveFunction("OTHER:ONE"));
  EXPECT_EQ(1, SchedulerRemoveFunction("plugged", "one"));
  EXPECT_EQ(0, SchedulerRemoveFunction(nullptr));
}

TEST_F(Service, TheScheduleSurvivesARestartAndRunsAgain) {
  ASSERT_EQ(0, SchedulerStartup());
  const time_t nine = Local(2025, 6, 1, 9);
  ASSERT_EQ(CBR_SUCCESS, Schedule("m:f(x)", {Rule(nine, 1, 9), Rule(nine + 3600)}));
  ASSERT_EQ(0, SchedulerShutdown());

  ASSERT_EQ(0, SchedulerStartup());
  ListOfTimes out;
  ASSERT_NE(nullptr, SchedulerGetTimes("m:f(x)", out));
  EXPECT_EQ(2, out.Size());
  ASSERT_EQ(1, SchedulerAddFunction("m", "f(x)", CallbackB));
  Advance(nine);
  ASSERT_TRUE(NextCall());
  EXPECT_EQ(std::vector<std::string>{"B(x)@09:00:00"}, Calls());
  ASSERT_NE(nullptr, SchedulerGetTimes("m:f(x)", out));
  ASSERT_EQ(CBR_SUCCESS, SchedulerRemove("m:f(x)", out));
  EXPECT_EQ("<none>", Next("m:f(x)"));
}

TEST_F(Service, FunctionsDueTogetherAllRun) {
  ASSERT_EQ(0, SchedulerStartup());
  ASSERT_EQ(1, SchedulerAddFunction("m", "a", CallbackA));
  ASSERT_EQ(1, SchedulerAddFunction("m", "b", CallbackB));
  const time_t nine = Local(2025, 6, 1, 9);
  ASSERT_EQ(CBR_SUCCESS, Schedule("m:a", {Rule(nine)}));
  ASSERT_EQ(CBR_SUCCESS, Schedule("m:b", {Rule(nine)}));
  Advance(nine + 5);
  ASSERT_TRUE(NextCall());
  ASSERT_TRUE(NextCall());
  std::vector<std::string> calls = Calls();
  std::sort(calls.begin(), calls.end());
  EXPECT_EQ((std::vector<std::string>{"A null", "B null"}), calls);
}

// What the callback of each key receives: the text after the first '(',
// without the last character, at most 1023 characters.
std::mutex g_argMutex;
std::vector<std::string> g_args;
void TakeArgument(void* data) {
  CallBlock* block = static_cast<CallBlock*>(data);
  {
    std::lock_guard<std::mutex> guard(g_argMutex);
    g_args.push_back(block == nullptr ? "<null>" : block->argument);
  }
  delete block;
  VThreadSemUp(g_called);
}

TEST_F(Service, TheArgumentIsTheKeysTextInParentheses) {
  const std::string longText(1500, 'a');
  struct Case {
    std::string function;
    std::string argument;
  };
  const std::vector<Case> cases = {
      {"f(x)", "x"},           {"f()", ""},   {"f(", ""},     {"f", "<null>"},
      {"f(a(b))", "a(b)"},     {"f(abc", "ab"},  // the last character goes, whatever it is
      {"f(" + longText + ")", std::string(1023, 'a')},
  };
  ASSERT_EQ(0, SchedulerStartup());
  const time_t nine = Local(2025, 6, 1, 9);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.function.substr(0, 20));
    g_args.clear();
    ASSERT_EQ(1, SchedulerAddFunction("m", c.function.c_str(), TakeArgument));
    ASSERT_EQ(CBR_SUCCESS, Schedule(("m:" + c.function).c_str(), {Rule(nine)}));
    Advance(nine);
    ASSERT_TRUE(NextCall());
    std::lock_guard<std::mutex> guard(g_argMutex);
    ASSERT_EQ(1u, g_args.size());
    EXPECT_EQ(c.argument, g_args[0]);
  }
}

// The callback holds shut-down until it has finished.
std::atomic<int> g_finished{0};
VThreadSemHandle g_release = nullptr;
void Slow(void*) {
  VThreadSemUp(g_called);
  VThreadSemDown(g_release);
  VThreadDelay(20);
  g_finished = 1;
}

TEST_F(Service, ShutDownWaitsForARunningCallback) {
  ASSERT_EQ(0, VThreadSemCreate(&g_release, 0));
  g_finished = 0;
  ASSERT_EQ(0, SchedulerStartup());
  ASSERT_EQ(1, SchedulerAddFunction("m", "slow", Slow));
  ASSERT_EQ(CBR_SUCCESS, Schedule("m:slow", {Rule(Local(2025, 6, 1, 8))}));
  ASSERT_TRUE(NextCall());
  VThreadSemUp(g_release);
  EXPECT_EQ(0, SchedulerShutdown());
  EXPECT_EQ(1, g_finished.load());
  VThreadSemDelete(g_release);
}

// The real clock: a job due every second, added late in a second, is
// started early in each following second, not a second after the last
// start, which would carry the lateness on and let it grow with each run.
std::atomic<int> g_ticks{0};
std::atomic<int64_t> g_leastLateMs{0};
void Tick(void* data) {
  auto* block = static_cast<CallBlock*>(data);
  const int64_t late = qx::platform::NowMs() - static_cast<int64_t>(block->runtime) * 1000;
  delete block;
  // The first run is the one due when the job was added. The least late of
  // the others is judged, so one stall of a loaded machine is not a failure;
  // runs that keep the first one's lateness are late every time.
  if (g_ticks.fetch_add(1) > 0 && late < g_leastLateMs.load()) g_leastLateMs = late;
  VThreadSemUp(g_called);
}

TEST_F(Service, AJobDueEverySecondStartsAtTheStartOfEachSecond) {
  qx::platform::testing::SetClock(nullptr, nullptr);
  g_ticks = 0;
  g_leastLateMs = INT64_MAX;
  ASSERT_EQ(0, SchedulerStartup());
  ASSERT_EQ(1, SchedulerAddFunction("m", "tick(x)", Tick));
  VThreadDelay(static_cast<int>(1800 - qx::platform::NowMs() % 1000));  // 800 ms into a second
  symbolic_time_rep everySecond;
  everySecond.time = qx::platform::Now();
  everySecond.delay = 1;
  ASSERT_EQ(CBR_SUCCESS, Schedule("m:tick(x)", {everySecond}));
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(NextCall());
  SchedulerShutdown();
  EXPECT_LT(g_leastLateMs.load(), 500) << "the runs kept the lateness of the first one";
}

// A registration that memory refused leaves the table working: later
// registrations, removals and lookups are never refused for it.
TEST_F(Service, AFailedRegistrationLeavesTheTableWorking) {
  ASSERT_EQ(0, SchedulerStartup());
  void (*callback)(void*) = [](void*) {};
  // The table keeps its buckets once made: make these keys' first.
  for (const char* f : {"f", "g"}) ASSERT_EQ(1, SchedulerAddFunction("m", f, callback));
  ASSERT_EQ(1, SchedulerRemoveFunction("m:f"));
  ASSERT_EQ(1, SchedulerRemoveFunction("m:g"));
  qx::test::SweepAllocationFailures([&](qx::test::Sweep& s) {
    if (SchedulerAddFunction("m", "f", callback) == 0)
      s.Expect(s.failed() && SchedulerAddFunction("m", "f", callback) == 1, "registered on a second try");
    // A duplicate's copy is made, then dropped; refused either way.
    s.Expect(SchedulerAddFunction("m", "f", callback) == 0, "a key registers once");
    if (s.failed())
      s.Expect(SchedulerAddFunction("m", "g", callback) == 1 && SchedulerRemoveFunction("m:g") == 1, "working");
    const bool spent = s.failed();
    if (SchedulerRemoveFunction("m:f") == 0) s.Expect(!spent && SchedulerRemoveFunction("m:f") == 1, "removed");
  });
}

// Memory that runs out while the schedule is read or written never costs
// the file a function: the start fails instead, or the save is made again
// or not at all.
TEST_F(Service, RunningOutOfMemoryNeverLosesAFunctionFromTheFile) {
  ASSERT_EQ(0, SchedulerStartup());
  for (const char* key : {"m:one", "m:two"}) ASSERT_EQ(CBR_SUCCESS, Schedule(key, {Rule(Local(2025, 7, 1, 9))}));
  SchedulerShutdown();
  _IniCleanup();
  const std::string file = dir.File("scheduler.ini");
  const std::string schedule = qx::test::ReadFile(file);
  qx::test::SweepAllocationFailures([&](qx::test::Sweep& s) {
    ASSERT_TRUE(qx::test::WriteFile(file, schedule));
    if (SchedulerStartup() != 0) s.Expect(SchedulerStartup() == 0, "the next start works");
    SchedulerShutdown();
    s.Expect(qx::test::ReadFile(file).find("FunctionList=m:two.0|m:one.0\r\n") != std::string::npos,
             "both functions kept");
    _IniCleanup();
  });
}

TEST_F(Service, AFailedStartLeavesNothingBehindAndTheNextOneWorks) {
  // The settings cache keeps its file table once made; make it first.
  ASSERT_EQ(0, SchedulerStartup());
  SchedulerShutdown();
  _IniCleanup();
  ListOfTimes times;
  symbolic_time_rep rule;
  rule.time = Local(2025, 7, 1, 9);
  ASSERT_EQ(CBR_SUCCESS, times.AddTime(rule));
  const std::string file = dir.File("scheduler.ini");
  qx::test::SweepAllocationFailures([&](qx::test::Sweep& s) {
    unlink(file.c_str());
    if (SchedulerStartup() != 0) {
      s.Expect(SchedulerIsSchedulerRunning() == 0, "stopped after a failed start");
      s.Expect(SchedulerStartup() == 0, "the next start works");
    }
    s.Expect(SchedulerIsSchedulerRunning() == 1, "running");
    // A start that reports success saves what is scheduled afterwards.
    const bool spent = s.failed();
    const CBaseResult added = SchedulerAdd("m:f", times);
    SchedulerShutdown();
    if (spent) s.Expect(added == CBR_SUCCESS && FileValue("FunctionList") == "m:f.0", "saved");
    _IniCleanup();  // the cache's copy of the file is not the service's
  });
}

}  // namespace
