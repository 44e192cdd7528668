// tests/scheduler/kill_test.cpp — a host killed at any moment of its
// schedule writes leaves scheduler.ini holding one whole schedule.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>

#include "support/tempdir.h"

extern char** environ;

namespace {

// The [scheduler] section of `text` as key -> value.
std::map<std::string, std::string> Section(const std::string& text) {
  std::map<std::string, std::string> keys;
  std::istringstream in(text);
  std::string line;
  bool inside = false;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line[0] == '[') {
      inside = line == "[scheduler]";
      continue;
    }
    const size_t eq = line.find('=');
    if (inside && eq != std::string::npos) keys[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return keys;
}

// The functions of a whole schedule the child writes: f0..fk while it adds,
// fk..f9 while it removes, each with its three rules and all nine keys of
// each. Empty when the text is not such a schedule.
std::string Check(const std::string& text, int* functions) {
  const auto keys = Section(text);
  *functions = 0;
  if (keys.count("FunctionList") == 0) return keys.empty() ? "" : "keys without a list";
  std::map<int, int> rules;
  std::istringstream list(keys.at("FunctionList"));
  std::string entry;
  while (std::getline(list, entry, '|')) {
    int f = -1, r = -1;
    if (sscanf(entry.c_str(), "f%d.%d", &f, &r) != 2) return "odd entry " + entry;
    for (const char* field : {"time", "delay", "RDOW", "RDOM", "RDAY", "RDOY", "SDAY", "SHOUR", "EOM"})
      if (keys.count(entry + "_" + field) == 0) return entry + " lacks " + field;
    ++rules[f];
  }
  if (keys.size() != 1 + 9 * 3 * rules.size()) return "stray keys";
  for (const auto& [f, n] : rules)
    if (n != 3) return "a function with " + std::to_string(n) + " rules";
  const int first = rules.begin()->first, last = rules.rbegin()->first;
  if (last - first + 1 != static_cast<int>(rules.size()) || (first != 0 && last != 9)) return "a gap";
  *functions = static_cast<int>(rules.size());
  return "";
}

TEST(KilledHost, LeavesTheScheduleBeforeOrAfterAChange) {
  qx::test::TempDir dir;
  const std::string file = dir.File("scheduler.ini");
  std::mt19937 random(12345);
  int sawSchedules = 0;
  for (int round = 0; round < 30; ++round) {
    // Each child starts from no schedule, so each file is one child's.
    unlink(file.c_str());
    pid_t child = 0;
    std::string program = SCHED_CHILD, where = dir.path();
    char* argv[] = {program.data(), where.data(), nullptr};
    ASSERT_EQ(0, posix_spawn(&child, program.c_str(), nullptr, nullptr, argv, environ));
    const long ms = 20 + static_cast<long>(random() % 100);
    struct timespec pause = {0, ms * 1000000L};
    nanosleep(&pause, nullptr);
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended by itself: " << status;

    int functions = 0;
    const std::string problem = Check(qx::test::ReadFile(file), &functions);
    ASSERT_EQ("", problem) << "after round " << round << ":\n" << qx::test::ReadFile(file);
    if (functions > 0) ++sawSchedules;
  }
  EXPECT_GT(sawSchedules, 0);  // the kills did land while schedules were stored
}

}  // namespace
