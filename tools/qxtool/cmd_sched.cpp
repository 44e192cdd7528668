// tools/qxtool/cmd_sched.cpp — `qxtool sched add|list|remove|run`: the
// persistent schedule kept in scheduler.ini next to qxtool itself.
#include <errno.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <array>
#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <qxcommon/config.h>
#include <qxcommon/files.h>
#include <qxcommon/scheduler.h>
#include <qxcommon/system.h>
#include <qxcommon/threads.h>

#include "command.h"

namespace qxtool {
namespace {

// The service for the length of one sub-command (the library itself, the
// settings cache with it, is started around every command).
class Service {
 public:
  Service() : ok_(SchedulerStartup() == 0) {}
  // Stops only what was started, on whichever return path the sub-command takes.
  ~Service() {
    if (ok_) SchedulerShutdown();
  }
  // A copy would shut the scheduler down a second time.
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;
  bool ok() const { return ok_; }

 private:
  bool ok_;
};

// Empty when the module directory cannot be found; ScheduledKeys then returns no keys.
std::string SchedulerFile() {
  char dir[4096];
  if (xGetModuleDirectory(nullptr, dir, sizeof dir) == 0) return "";
  CCString path(dir);
  xMergePath(path, "scheduler.ini");
  return static_cast<const char*>(path);
}

// Every scheduled key, in the file's order (the service keeps the file
// current after each change).
std::vector<std::string> ScheduledKeys() {
  std::vector<std::string> keys;
  CCString list;
  const std::string file = SchedulerFile();
  if (file.empty() || xGetPrivateProfileCCString("Scheduler", "FunctionList", "", list, file.c_str()) == 0)
    return keys;
  // A key may stand in the list several times; the set lets through its first occurrence, and the
  // vector keeps the order.
  std::set<std::string> seen;
  std::string all = static_cast<const char*>(list);
  size_t start = 0;
  // With `<=` an empty piece after a final '|' is visited too and dropped as an empty key.
  // "a:b.1|a:b.2|c:d.1" gives "a:b" and "c:d".
  while (start <= all.size()) {
    size_t bar = all.find('|', start);
    if (bar == std::string::npos) bar = all.size();
    const std::string entry = all.substr(start, bar - start);
    // The last dot is the one that counts, as the key may hold dots itself: "m:f(x.y).3" gives
    // "m:f(x.y)".
    const size_t dot = entry.rfind('.');
    const std::string key = dot == std::string::npos ? entry : entry.substr(0, dot);
    if (!key.empty() && seen.insert(key).second) keys.push_back(key);
    start = bar + 1;
  }
  return keys;
}

std::string Moment(time_t t) {
  struct tm local = {};
  // The text stays "?" when the time cannot be converted to local time.
  char text[64] = "?";
  if (localtime_r(&t, &local) != nullptr) strftime(text, sizeof text, "%a %Y-%m-%d %H:%M:%S", &local);
  return text;
}

std::string Kind(const symbolic_time_rep& r) {
  // The first match wins, so a delay in seconds takes precedence over the calendar flags: a delay
  // of 90 reads "every 90 s".
  if (r.delay != 0) return "every " + std::to_string(r.delay) + " s";
  if (r.rday == 1) return "daily";
  if (r.rdow == 1) return "weekly";
  if (r.rdom == 1) return r.eom == 1 ? "monthly (month end)" : "monthly on day " + std::to_string(r.sday);
  if (r.rdoy == 1) return "yearly";
  return "once";
}

// Accepts plain decimal digits up to `max`; "5s", "-5" and " 5" are refused. `out` is written only
// on success, so the caller's -1 for "not given" survives a failure.
bool ParseCount(const std::string& text, long max, long* out) {
  if (text.empty() || text[0] < '0' || text[0] > '9') return false;
  errno = 0;
  char* end = nullptr;
  const long v = strtol(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || v > max) return false;
  *out = v;
  return true;
}

// A negative `in` and an `every` that is not positive mean "not given"; RunAdd calls this with at
// least one of them set.
int AddBySeconds(const Command& self, const std::string& key, long in, long every) {
  symbolic_time_rep rule;
  // `--every 60` alone first falls due 60 seconds from now; with `--in 10` it first falls due
  // after 10 seconds and then every 60.
  rule.time = time(nullptr) + (every > 0 && in < 0 ? every : in);
  // Fits in 32 bits because RunAdd caps the interval at 0x7FFFFFFF. Zero means no repetition.
  rule.delay = static_cast<int32_t>(every > 0 ? every : 0);
  ListOfTimes times;
  if (times.AddInOrder(&rule) != CBR_SUCCESS) return Failure(self, "out of memory");
  const CBaseResult r = SchedulerAdd(key.c_str(), times);
  if (r == CBR_INVALID_PARAMETER) return Failure(self, "the key '" + key + "' cannot be stored");
  if (r != CBR_SUCCESS) return Failure(self, "the scheduler refused '" + key + "'");
  return kSuccess;
}

// Sorts the options into two forms, seconds (--in, --every with a number) and a calendar date, and
// refuses a mix with a date, weekday or named kind. The service is started only once the form is
// known to be complete.
int RunAdd(const Command& self, const Args& args) {
  if (args.empty() || args[0].rfind("--", 0) == 0) return UsageError(self, "missing the KEY");
  const std::string key = args[0];
  std::map<std::string, std::string> words;
  // -1 stands for "not given", which keeps `--in 0`, due at once, distinct from no --in.
  long in = -1, every = -1;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    static const std::set<std::string> known = {"--month", "--day",     "--hour", "--minute",
                                                "--year",  "--weekday", "--every", "--in"};
    if (known.count(a) == 0) return UsageError(self, "unknown option '" + a + "'");
    if (i + 1 >= args.size()) return UsageError(self, a + " needs a value");
    // The next word is taken as the value whatever it looks like, even if it begins with "--".
    const std::string& v = args[++i];
    if (a == "--in") {
      // The limit is 100 years of 366 days, 3162240000 seconds; the L keeps the product from being
      // computed as an int.
      if (!ParseCount(v, 100L * 366 * 86400, &in)) return UsageError(self, "--in needs a number of seconds");
    } else if (a == "--every" && v[0] >= '0' && v[0] <= '9') {
      if (!ParseCount(v, 0x7FFFFFFF, &every) || every == 0)
        return UsageError(self, "--every needs a kind or a positive number of seconds");
    } else {
      // Stored without the leading "--". An option given twice keeps its last value.
      words[a.substr(2)] = v;
    }
  }
  const bool calendar = words.count("month") + words.count("day") + words.count("year") > 0;
  if (in >= 0 || every > 0) {
    if (calendar || words.count("weekday") > 0 || words.count("every") > 0)
      return UsageError(self, "--in and --every SECONDS do not go with a date");
    Service service;
    if (!service.ok()) return Failure(self, "the scheduler could not start");
    return AddBySeconds(self, key, in, every);
  }
  // A weekday does not stand in for any of these three; hour and minute default to 0, which is
  // midnight.
  for (const char* needed : {"month", "day", "year"})
    if (words.count(needed) == 0) return UsageError(self, std::string("missing --") + needed);
  const std::string hour = words.count("hour") ? words["hour"] : "0";
  const std::string minute = words.count("minute") ? words["minute"] : "0";
  const bool recurring = words.count("every") > 0;
  const std::string kind = recurring ? words["every"] : "";
  // Stays alive to the end of the function, as the calls below all need the running scheduler.
  Service service;
  if (!service.ok()) return Failure(self, "the scheduler could not start");
  ListOfTimes before;
  // A null result means the key has no times yet, so it counts as 0.
  const int had = SchedulerGetTimes(key.c_str(), before) == nullptr ? 0 : before.Size();
  const int r = AddScheduledEvent(key.c_str(), words["month"].c_str(), words["day"].c_str(), hour.c_str(),
                                  minute.c_str(), words["year"].c_str(),
                                  words.count("weekday") ? words["weekday"].c_str() : nullptr,
                                  recurring ? "true" : "false", kind.c_str());
  if (r == 5) return Failure(self, "not a usable date: check the month name and the numbers");
  if (r != 0) return Failure(self, "the scheduler refused the key '" + key + "'");
  ListOfTimes after;
  const int has = SchedulerGetTimes(key.c_str(), after) == nullptr ? 0 : after.Size();
  // A result of 0 does not show that a moment was added, so the key's number of times before and
  // after is compared: the same number means nothing was scheduled.
  if (has == had) return Failure(self, "nothing to schedule: the date has passed or the kind is unknown");
  return kSuccess;
}

int RunList(const Command& self, const Args& args) {
  if (!args.empty()) return UsageError(self, "list takes no arguments");
  Service service;
  if (!service.ok()) return Failure(self, "the scheduler could not start");
  for (const std::string& key : ScheduledKeys()) {
    ListOfTimes times;
    // A key without times is left out, heading included.
    if (SchedulerGetTimes(key.c_str(), times) == nullptr) continue;
    printf("%s\n", key.c_str());
    for (int i = 0; i < times.Size(); ++i) {
      const symbolic_time_rep* r = times.Get(i);
      printf("  %s  %s\n", Moment(r->time).c_str(), Kind(*r).c_str());
    }
  }
  return kSuccess;
}

int RunRemove(const Command& self, const Args& args) {
  if (args.size() != 1) return UsageError(self, "remove takes one KEY");
  Service service;
  if (!service.ok()) return Failure(self, "the scheduler could not start");
  ListOfTimes times;
  if (SchedulerGetTimes(args[0].c_str(), times) == nullptr) return Failure(self, "'" + args[0] + "' is not scheduled");
  // All the key's times, fetched just above, are handed to the removal, so the key goes as a
  // whole.
  if (SchedulerRemove(args[0].c_str(), times) != CBR_SUCCESS) return Failure(self, "could not remove '" + args[0] + "'");
  return kSuccess;
}

// --- run: one printing callback per key -------------------------------------------
// A callback learns nothing but its call block, so each key gets its own
// entry point, which knows the key by its slot.

constexpr int kSlots = 64;
// Each entry is filled before its function is registered, so a callback finds its key in place.
std::string g_slotKeys[kSlots];
// Keeps the parts of one line together when several callbacks print at the same time.
std::mutex g_print;
// Atomic because callbacks raise it while the loop in RunRun reads it.
std::atomic<long> g_calls{0};
std::atomic<int> g_stop{0};
// Raised once per call by Print, to wake the loop in RunRun before its timeout.
VThreadSemHandle g_called = nullptr;

// The common body of all slots. It takes ownership of the call block, which may be null when there
// is no argument, and deletes it after printing.
void Print(int slot, void* data) {
  CallBlock* block = static_cast<CallBlock*>(data);
  {
    std::lock_guard<std::mutex> guard(g_print);
    const time_t now = time(nullptr);
    printf("%s  %s", Moment(now).c_str(), g_slotKeys[slot].c_str());
    if (block != nullptr) printf("  argument \"%s\"", block->argument);
    printf("\n");
    // Flushed line by line, so that a pipe or log file shows each call as it happens.
    fflush(stdout);
  }
  delete block;
  ++g_calls;
  // Comes after the count is raised, so that the woken loop already sees the new number.
  VThreadSemUp(g_called);
}

// The number is part of the function's type, so each instance is a plain function pointer that
// still knows its slot.
template <int N>
void Slot(void* data) {
  Print(N, data);
}

// Expands the sequence 0 to N-1 into a table of function pointers, so that a slot number known
// only at run time can pick its instance: entry 5 is Slot<5>.
template <int... N>
constexpr auto MakeSlots(std::integer_sequence<int, N...>) {
  return std::array<void (*)(void*), sizeof...(N)>{&Slot<N>...};
}
const auto kSlotFunctions = MakeSlots(std::make_integer_sequence<int, kSlots>{});

// Does no more than set the flag, because very little may be called from a signal handler; the
// loop in RunRun does the rest.
void OnSignal(int) { g_stop = 1; }

int RunRun(const Command& self, const Args& args) {
  // A negative count means no limit. `--count 0` ends the loop before its first wait.
  long count = -1;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] != "--count") return UsageError(self, "unexpected argument '" + args[i] + "'");
    if (i + 1 >= args.size() || !ParseCount(args[i + 1], 0x7FFFFFFF, &count))
      return UsageError(self, "--count needs a number of calls");
    ++i;
  }
  Service service;
  if (!service.ok()) return Failure(self, "the scheduler could not start");
  // Must exist before the first function is registered, because a callback may come at once and
  // raises it.
  if (VThreadSemCreate(&g_called, 0) != 0) return Failure(self, "out of resources");
  int slot = 0;
  for (const std::string& key : ScheduledKeys()) {
    // Splits at the first colon, so an argument with colons in it stays whole: "m:f(a:b)" gives
    // "m" and "f(a:b)".
    const size_t colon = key.find(':');
    if (colon == std::string::npos) {
      fprintf(stderr, "qxtool sched: '%s' is not MODULE:FUNCTION, it runs nothing\n", key.c_str());
      continue;
    }
    // The table has one function per slot, so keys beyond the 64th cannot be given one.
    if (slot == kSlots) {
      fprintf(stderr, "qxtool sched: more than %d keys; '%s' and later run nothing\n", kSlots, key.c_str());
      break;
    }
    // Written before the registration below, since the key may fall due immediately. If the
    // registration is refused, `slot` stays where it is and the next key overwrites the entry.
    g_slotKeys[slot] = key;
    if (SchedulerAddFunction(key.substr(0, colon).c_str(), key.substr(colon + 1).c_str(),
                             kSlotFunctions[static_cast<size_t>(slot)]) == 1)
      ++slot;
  }
  struct sigaction on {};
  on.sa_handler = OnSignal;
  sigaction(SIGINT, &on, nullptr);
  sigaction(SIGTERM, &on, nullptr);
  fprintf(stderr, "qxtool sched: running %d key(s); interrupt to stop\n", slot);
  // The signal handler does not raise the semaphore, so the 200 ms timeout bounds how long a
  // request to stop may go unnoticed. A finished call wakes the loop sooner, to compare the count.
  while (g_stop.load() == 0 && (count < 0 || g_calls.load() < count)) {
    (void)VThreadSemTimeoutDown(g_called, 200);
  }
  return kSuccess;
}

int RunSched(const Command& self, const Args& args) {
  if (args.empty()) return UsageError(self, "missing the action: add, list, remove or run");
  // Drops the action word, so each sub-command finds its own first argument at index 0.
  const Args rest(args.begin() + 1, args.end());
  if (args[0] == "add") return RunAdd(self, rest);
  if (args[0] == "list") return RunList(self, rest);
  if (args[0] == "remove") return RunRemove(self, rest);
  if (args[0] == "run") return RunRun(self, rest);
  return UsageError(self, "unknown action '" + args[0] + "' (add, list, remove or run)");
}

const Registration reg{
    {"sched", "keep a persistent schedule and run it",
     "add KEY OPTIONS... | list | remove KEY | run [--count N]",
     "The schedule lives in scheduler.ini in qxtool's own directory and survives\n"
     "restarts. A KEY is MODULE:FUNCTION, optionally with an argument:\n"
     "MODULE:FUNCTION(TEXT); keys are kept in lower case.\n\n"
     "  add KEY --month NAME --day D --year Y [--hour H] [--minute M]\n"
     "          [--every Yearly|Monthly|Daily|Weekly] [--weekday NAME]\n"
     "              schedule a calendar event (month and weekday names in\n"
     "              English, any case); without --every it runs once\n"
     "  add KEY --in SECONDS | --every SECONDS\n"
     "              once, SECONDS from now; or every SECONDS\n"
     "  list        every key with its next moments\n"
     "  remove KEY  unschedule KEY\n"
     "  run [--count N]\n"
     "              run the schedule in the foreground, printing each key (and\n"
     "              its argument) as it falls due, until interrupted or N calls\n\n"
     "Occurrences that fall due while no `run` is active are consumed without a\n"
     "call the next time the schedule is loaded. One schedule per directory.\n\n"
     "Exit status: 0 done; 1 the date is unusable, the key is unknown or cannot\n"
     "be stored, or the scheduler could not start; 2 on a usage error.",
     &RunSched}};

}  // namespace
}  // namespace qxtool
