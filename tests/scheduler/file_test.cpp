// tests/scheduler/file_test.cpp — the schedule in scheduler.ini: the exact
// layout written, old and hostile files read, keys that must not be stored.
#include <gtest/gtest.h>

#include <qxcommon/config.h>
#include <qxcommon/scheduler.h>
#include <qxcommon/threads.h>

#include <string>
#include <vector>

#include "clock_zone.h"
#include "scheduler/service.h"
#include "support/tempdir.h"

namespace {

using qx::sched::Service;

// Takes schedules through scheduler.ini in both directions and compares the text of the file with
// what the engine holds. Schedule(key, rules) fills the engine, WriteToFile stores it and Value
// reads single keys back; the other way, Hand replaces the file with given text, Reload makes the
// engine read it and Schedule() prints the result. The fixture starts the settings cache and
// creates the lock and semaphore before it makes the engine. The clock stands at 07:00 on 1 March
// 2025, before the moments used here.
symbolic_time_rep Rule(time_t due, int rday = 0, int shour = 0) {
  symbolic_time_rep r;
  r.time = due;
  r.rday = rday;
  r.shour = shour;
  return r;
}

class File : public qx::test::ClockZone {
 protected:
  void SetUp() override {
    ClockZone::SetUp();
    SetNow(Local(2025, 3, 1, 7));
    ASSERT_EQ(1, IniCacheStartup());
    ASSERT_EQ(0, VThreadCritSecCreate(&Service().lock));
    ASSERT_EQ(0, VThreadSemCreate(&Service().wakeUp, 0));
    engine = new Scheduler();
    path = dir.File("scheduler.ini");
  }
  void TearDown() override {
    // The engine goes first, while the lock, the semaphore and the settings cache it was made with
    // still exist.
    delete engine;
    VThreadCritSecDelete(Service().lock);
    VThreadSemDelete(Service().wakeUp);
    Service() = qx::sched::ServiceObjects();
    IniCacheCleanup();
    ClockZone::TearDown();
  }
  // A failed ASSERT leaves only this helper; the calling test is marked as failed but runs on.
  void Schedule(const char* key, std::vector<symbolic_time_rep> rules) {
    ListOfTimes times;
    for (symbolic_time_rep& r : rules) ASSERT_EQ(CBR_SUCCESS, times.AddTime(r));
    ASSERT_EQ(CBR_SUCCESS, engine->Add(key, times));
  }
  // The schedule as "key@due,due;key@due", in run-time order.
  std::string Schedule() const {
    std::string s;
    for (int i = 0; i < engine->runtimes->Size(); ++i) {
      const __list_of_runtimes_item* item = engine->runtimes->Get(i);
      if (i > 0) s += ";";
      s += static_cast<const char*>(item->name);
      s += "@";
      for (int j = 0; j < item->times.Size(); ++j)
        s += (j > 0 ? "," : "") + Show(item->times.Get(j)->time).substr(5, 11);
    }
    return s;
  }
  // Returns "<missing>" for an absent key, which keeps it apart from a key with an empty value.
  // Text beyond the buffer is cut.
  std::string Value(const char* key) const {
    char text[2048];
    xGetPrivateProfileString("Scheduler", key, "<missing>", text, sizeof text, path.c_str());
    return text;
  }
  void Reload() {
    // Emptied first, so that whatever is found afterwards came from the file and not from memory.
    engine->RemoveAll();
    engine->ReadFromFile(path.c_str());
  }
  void Hand(const std::string& text) { ASSERT_TRUE(qx::test::WriteFile(path, "[Scheduler]\r\n" + text)); }

  qx::test::TempDir dir;
  Scheduler* engine = nullptr;
  std::string path;
};

TEST_F(File, WritesEveryRuleUnderItsEntryInRunTimeOrder) {
  Schedule("a", {Rule(Local(2025, 3, 1, 9)), Rule(Local(2025, 3, 1, 10), 1, 10)});
  Schedule("b", {Rule(Local(2025, 3, 1, 8))});
  engine->WriteToFile(path.c_str());

  // b is due at 08:00 and so comes before a at 09:00. The number after the dot counts the rules of
  // one function and starts again at 0 for the next.
  EXPECT_EQ("b.0|a.0|a.1", Value("FunctionList"));
  char names[4096];
  // A null key asks for the names of all keys in the section, each ended by a zero byte; the loop
  // below steps over one name and its zero at a time.
  const unsigned long used = xGetPrivateProfileString("Scheduler", nullptr, "", names, sizeof names, path.c_str());
  int keys = 0;
  for (unsigned long i = 0; i < used; i += strlen(names + i) + 1) ++keys;
  // FunctionList itself, plus nine fields for each of the three rules.
  EXPECT_EQ(1 + 27, keys);
  EXPECT_EQ(std::to_string(Local(2025, 3, 1, 10)), Value("a.1_time"));
  // SDAY is 1 although Rule sets no day of the month; the due moment falls on the 1st.
  const std::vector<std::pair<const char*, const char*>> fields = {
      {"a.1_delay", "0"}, {"a.1_RDOW", "0"}, {"a.1_RDOM", "0"}, {"a.1_RDAY", "1"},
      {"a.1_RDOY", "0"},  {"a.1_SDAY", "1"}, {"a.1_SHOUR", "10"}, {"a.1_EOM", "0"}};
  for (const auto& [key, value] : fields) EXPECT_EQ(value, Value(key)) << key;

  Reload();
  EXPECT_EQ("b@03-01 08:00;a@03-01 09:00,03-01 10:00", Schedule());
}

TEST_F(File, MomentsBeyond2038AreWrittenInFullAndReadBack) {
  // Far above 2147483647, the largest signed 32-bit number, so any narrowing on the way out or
  // back would change it.
  const time_t far = Local(2100, 6, 1, 12);
  Schedule("far", {Rule(far)});
  engine->WriteToFile(path.c_str());
  EXPECT_EQ(std::to_string(static_cast<long long>(far)), Value("far.0_time"));
  Reload();
  ASSERT_NE(nullptr, engine->Get("far"));
  EXPECT_EQ(far, engine->Get("far")->times.Get(0)->time);
}

TEST_F(File, AnEmptyScheduleLeavesNoSection) {
  Schedule("a", {Rule(Local(2025, 3, 1, 9))});
  engine->WriteToFile(path.c_str());
  engine->RemoveAll();
  // The second write has to take away what the first one stored, the section header included.
  engine->WriteToFile(path.c_str());
  EXPECT_EQ(std::string::npos, qx::test::ReadFile(path).find("[scheduler]"));
  Reload();
  EXPECT_EQ("", Schedule());
}

TEST_F(File, WriteFunctToFileAppendsToTheFilesList) {
  Schedule("a", {Rule(Local(2025, 3, 1, 9))});
  Schedule("b", {Rule(Local(2025, 3, 1, 8))});
  engine->WriteFunctToFile(CCString("a"), path.c_str());
  engine->WriteFunctToFile(CCString("b"), path.c_str());
  engine->WriteFunctToFile(CCString("unknown"), path.c_str());
  // Entries stand in the order of the calls, so a is first although b is due earlier, unlike the
  // run-time order of WriteToFile. The unknown key adds nothing.
  EXPECT_EQ("a.0|b.0", Value("FunctionList"));
}

TEST_F(File, OldEntriesDeriveDayHourAndMonthEndFromTheMoment) {
  const time_t march15 = Local(2025, 3, 15, 10);
  const time_t march31 = Local(2025, 3, 31, 10);
  // Neither entry has SDAY or SHOUR, and only the second has EOM, so the missing values must come
  // from the due moment: 15 March 10:00 gives day 15, hour 10 and no month end.
  Hand("FunctionList=old.0|end.0\r\n"
       "old.0_time=" + std::to_string(march15) + "\r\nold.0_delay=0\r\nold.0_RDOW=0\r\n"
       "old.0_RDOM=1\r\nold.0_RDAY=0\r\nold.0_RDOY=0\r\n"
       "end.0_time=" + std::to_string(march31) + "\r\nend.0_delay=0\r\nend.0_RDOW=0\r\n"
       "end.0_RDOM=1\r\nend.0_RDAY=0\r\nend.0_RDOY=0\r\nend.0_EOM=7\r\n");
  Reload();
  const symbolic_time_rep* old = engine->Get("old")->times.Get(0);
  EXPECT_EQ(15, old->sday);
  EXPECT_EQ(10, old->shour);
  EXPECT_EQ(0, old->eom);
  // An explicit EOM other than 1 is 0, even on a month's last day.
  EXPECT_EQ(0, engine->Get("end")->times.Get(0)->eom);

  // The same entry without its EOM line: 31 March is the last day of its month, so the flag is now
  // derived as 1.
  Hand("FunctionList=end.0\r\nend.0_time=" + std::to_string(march31) +
       "\r\nend.0_delay=0\r\nend.0_RDOW=0\r\nend.0_RDOM=1\r\nend.0_RDAY=0\r\nend.0_RDOY=0\r\n");
  Reload();
  EXPECT_EQ(1, engine->Get("end")->times.Get(0)->eom);
  // SHOUR=-1 is written for a rule with no hour to restore, and is no
  // missing key: it reads back as it was, so the file stays the same.
  Hand("FunctionList=nohour.0\r\nnohour.0_time=" + std::to_string(march15) +
       "\r\nnohour.0_delay=0\r\nnohour.0_RDOW=1\r\nnohour.0_RDOM=0\r\nnohour.0_RDAY=0\r\n"
       "nohour.0_RDOY=0\r\nnohour.0_SDAY=15\r\nnohour.0_SHOUR=-1\r\nnohour.0_EOM=0\r\n");
  Reload();
  EXPECT_EQ(-1, engine->Get("nohour")->times.Get(0)->shour);
  engine->WriteToFile(path.c_str());
  EXPECT_EQ("-1", Value("nohour.0_SHOUR"));
}

// Entries that must not reach the run-time list, and keys that must come
// back whole.
TEST_F(File, ReadsOnlyCompleteEntriesUnderTheirWholeKey) {
  // Writes the six keys an entry needs and leaves out SDAY, SHOUR and EOM, which may be missing.
  // Without RDAY the entry is incomplete and must be skipped.
  auto entry = [&](const std::string& name, time_t due, bool withRday = true) {
    std::string s = name + "_time=" + std::to_string(due) + "\r\n" + name + "_delay=0\r\n" + name +
                    "_RDOW=0\r\n" + name + "_RDOM=0\r\n" + name + "_RDOY=0\r\n";
    if (withRday) s += name + "_RDAY=1\r\n";
    return s;
  };
  const time_t nine_am = Local(2025, 3, 1, 9);
  // Besides two good rules for x, the list holds an entry lacking a key, one with nothing before
  // the dot, a name with dots of its own, two empty entries and one without a dot.
  Hand("FunctionList=x.0|x.1|norday.0|.0|my.plugin:f(report.txt).0|||nodot\r\n" +
       entry("x.0", nine_am) + entry("x.1", Local(2025, 3, 1, 10)) + entry("norday.0", nine_am, false) +
       entry(".0", nine_am) + entry("my.plugin:f(report.txt).0", nine_am) + entry("nodot", nine_am));
  Reload();
  EXPECT_EQ(2, engine->Get("x")->times.Size());
  EXPECT_EQ(nullptr, engine->Get("norday"));
  // Only the last dot and the number after it are cut off; the dots inside the name belong to the
  // key.
  EXPECT_NE(nullptr, engine->Get("my.plugin:f(report.txt)"));
  EXPECT_NE(nullptr, engine->Get("nodot"));
  // x with its two rules, the plugin key and nodot; the others must leave no item behind.
  EXPECT_EQ(3, engine->runtimes->Size());
  for (int i = 0; i < engine->runtimes->Size(); ++i)
    EXPECT_STRNE("", engine->runtimes->Get(i)->name);
}

TEST_F(File, NumbersAreReadInTheirWholeRange) {
  struct Case {
    const char* text;
    time_t expected;  // -1: the entry is skipped
  };
  const std::vector<Case> cases = {
      {"99999999999", 99999999999},        // beyond 32 bits, kept whole
      {"0x7fffffff", 2147483647},          // the cache's own hexadecimal reading
      {"+4102444800", 4102444800},
      {"99999999999999999999999", INT64_MAX},  // saturates, never wraps
      {"later", -1},
      {"", -1},
      {"-1", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Only the time varies. The remaining fields are valid, so a skipped entry can be put down to
    // its time alone.
    Hand(std::string("FunctionList=n.0\r\nn.0_time=") + c.text +
         "\r\nn.0_delay=0\r\nn.0_RDOW=0\r\nn.0_RDOM=0\r\nn.0_RDAY=0\r\nn.0_RDOY=0\r\n");
    Reload();
    const __list_of_runtimes_item* item = engine->Get("n");
    if (c.expected == -1) {
      EXPECT_EQ(nullptr, item);
    } else {
      ASSERT_NE(nullptr, item);
      // Holds for INT64_MAX as well, a moment whose year does not fit struct tm: the entry is kept
      // although no calendar date can be made from it.
      EXPECT_EQ(c.expected, item->times.Get(0)->time);
    }
  }
}

TEST_F(File, KeysThatCannotSurviveTheFileAreRefused) {
  // A '|' would split FunctionList, '=' would end the key name, and a line break would end the
  // line. The other characters are tried in first place; a ':' further inside is accepted, as the
  // keys below show.
  for (const char* key : {"", "a|b", "a=b", "a\rb", "a\nb", ";a", "#a", ":a", "[a", " a", "\ta"}) {
    ListOfTimes times;
    symbolic_time_rep r = Rule(Local(2025, 3, 1, 9));
    ASSERT_EQ(CBR_SUCCESS, times.AddTime(r));
    EXPECT_EQ(CBR_INVALID_PARAMETER, engine->Add(key, times)) << key;
  }
  EXPECT_EQ(0, engine->runtimes->Size());
  // Everything else goes through the file and back under the same key.
  const std::string longKey(300, 'k');
  for (const std::string& key : {std::string("m.o.d:f(a.b).x"), std::string("ümlaut:f"), longKey}) {
    Schedule(key.c_str(), {Rule(Local(2025, 3, 1, 9))});
  }
  engine->WriteToFile(path.c_str());
  Reload();
  EXPECT_NE(nullptr, engine->Get("m.o.d:f(a.b).x"));
  EXPECT_NE(nullptr, engine->Get("ümlaut:f"));
  EXPECT_NE(nullptr, engine->Get(longKey.c_str()));
}

}  // namespace
