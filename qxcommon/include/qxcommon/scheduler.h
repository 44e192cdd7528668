// qxcommon/include/qxcommon/scheduler.h
//
// The persistent scheduler's building blocks:
//   symbolic_time_rep        one run-time rule: the next due moment and how
//                            the one after it is derived
//   ListOfTimes              every rule of one scheduled function, earliest
//                            first
//   __list_of_runtimes_item  a scheduled function: its key and its rules
//   __SortedListOfRuntimes   every scheduled function, the one due first at
//                            the head
//   CallBlock                what a callback with an argument receives
//   Scheduler                the engine: the run-time list and the pool that
//                            runs the callbacks
//
// Moments are seconds since 1970-01-01 00:00:00 UTC in a 64-bit time_t, so
// dates after January 2038 are ordinary dates. Calendar arithmetic happens in
// the process's local time zone (TZ), with mktime and xLocaltime.
#pragma once

#include <qxcommon/containers.h>
#include <qxcommon/frame.h>
#include <qxcommon/strings.h>
#include <stdint.h>
#include <time.h>

#ifdef __cplusplus

#include <new>

class CThreadPool;

// --- Symbolic times ------------------------------------------------------------

/// One run-time rule. Plain data, copied field by field.
///
/// The repeat flags rday, rdow, rdom and rdoy are meant to be 0 or 1 with at
/// most one set, and a non-zero delay excludes all of them (IsNice tells).
/// Stepping tests each flag for the value 1, in the order rday, rdom, rdow,
/// rdoy; the past-moment test of AddTime counts any non-zero value as
/// repeating.
class QX_API symbolic_time_rep {
 public:
  /// time 0, delay 0, no repeat flag, sday 1, shour 0, eom 0.
  symbolic_time_rep() noexcept
      : time(0), delay(0), rdow(0), rdom(0), rday(0), rdoy(0), sday(1), shour(0), eom(0) {}
  symbolic_time_rep(const symbolic_time_rep&) noexcept = default;
  /// Copies all nine fields.
  symbolic_time_rep& operator=(const symbolic_time_rep&) noexcept = default;

  time_t time;    ///< next due moment; 0: not set (AddTime fills in now)
  int32_t delay;  ///< non-zero: periodic, due again `delay` seconds after each recalculation
  int32_t rdow;   ///< 1: every 7 days
  int32_t rdom;   ///< 1: every month, on day sday (or the month's last day, see eom)
  int32_t rday;   ///< 1: every day
  int32_t rdoy;   ///< 1: every year; a yearly rule on 29 February falls on 1 March from its
                  ///< first step on, leap years included
  int32_t sday;   ///< day of the month of a monthly rule, 1 to 31; stepping reads values
                  ///< below 1 as 1 and above 31 as 31 (the stored value stays)
  int32_t shour;  ///< local hour of a calendar rule, 0 to 23, restored before every step;
                  ///< any other value (-1: not given) keeps the current occurrence's hour
  int32_t eom;    ///< 1: a monthly rule on a month's last day stays on the last day
};

/// Every rule of one scheduled function, as owned copies sorted by `time`
/// (equal moments keep the order the sorted list's binary insertion gives).
///
/// "Now" is the library's wall clock. A rule is stepped from its old due
/// moment to its first occurrence after now, so a rule that lay weeks in the
/// past lands on a calendar occurrence, not on a moment relative to now. A
/// step that cannot be converted (mktime fails) or that would not move the
/// moment forward drops the rule: no input makes a step loop or go back.
///
/// State: a copy that cannot be allocated is CBR_ERROR, recorded (see
/// CBaseList).
/// Thread safety: none; the scheduler reaches a function's list only under
/// its lock, other users serialise their own access.
class QX_API ListOfTimes : public CSortedBaseList {
 public:
  /// An empty list.
  ListOfTimes() noexcept;
  /// A deep copy of `other`.
  ListOfTimes(const ListOfTimes& other) noexcept;
  /// Frees every stored rule.
  ~ListOfTimes() override;
  /// Deep copy: every rule copied; on allocation failure the state is
  /// CBR_ERROR and the list holds the rules copied so far.
  ListOfTimes& operator=(const ListOfTimes& other) noexcept;

  // --- Adding --------------------------------------------------------------------

  /// Inserts a copy of `rule` in order and returns the insertion's result.
  /// A `time` of 0 becomes now, written into `rule` too. A rule due before now
  /// that repeats (any flag or delay non-zero) is inserted and then stepped
  /// to its next occurrence (RecalculateSymtime); a one-shot rule due before
  /// now gives CBR_INVALID_PARAMETER and the list stays as it was.
  CBaseResult AddTime(symbolic_time_rep& rule) noexcept;
  /// Adds a weekly rule. `when` holds the first date from which the rule may
  /// run, the local time of day at which it runs, and in tm_wday the weekday
  /// wanted (0 Sunday .. 6 Saturday; other values are taken modulo 7). The
  /// rule falls on the first such weekday on or after the date, at that
  /// time of day, also across a daylight-saving change; `when` is left
  /// holding that occurrence. CBR_INVALID_PARAMETER when the date cannot be
  /// converted (nothing added); otherwise AddTime's result.
  CBaseResult AddWeekly(struct tm& when) noexcept;
  /// 1 when the rule is consistent: a non-zero delay with no repeat flag, or
  /// at most one repeat flag non-zero; else 0. The list is not changed.
  int IsNice(symbolic_time_rep& rule) noexcept;

  // --- Reading and stepping -------------------------------------------------------

  /// The stored rule at `index` (0 = earliest), null when there is none. The
  /// list owns it; a caller may read it but must not change its `time`,
  /// which decides its place in the list.
  symbolic_time_rep* Get(int index) const noexcept {
    return static_cast<symbolic_time_rep*>(const_cast<void*>(CBaseList::Get(index)));
  }
  /// Moves the earliest rule on to its first occurrence after now: a delay
  /// rule to now + delay, a calendar rule by its steps. A one-shot rule, a
  /// rule whose next moment cannot be converted and a rule that would not
  /// move forward are dropped. An empty list is left alone.
  void RecalculateSymtime() noexcept;

  // --- Month ends ------------------------------------------------------------------

  /// 1 when `date`'s tm_mday is (at least) the last day of month tm_mon of
  /// year tm_year + 1900, else 0 (also for null). A tm_mon outside 0..11 is
  /// taken as a 31-day month.
  int isEndOfMonth(struct tm* date) noexcept;
  /// The number of days of the month after `date`'s tm_mon, in the same
  /// year number: 28 or 29 after January, 30 after March, May, August and
  /// October, otherwise 31 (December gives January's 31). 0 for null.
  int getLastDayOfMonth(struct tm* date) noexcept;
  /// Sets `date`'s tm_mday to the day on which the monthly `rule` falls in
  /// the month after `date`'s month: that month's last day when `date` is a
  /// month end and the rule's eom is set, otherwise the smaller of that
  /// month's length and the rule's sday (read within 1..31). The caller
  /// advances tm_mon afterwards. Null is ignored.
  void handle_monthly_snap_back(struct tm* date, symbolic_time_rep rule) noexcept;

 private:
  void* CopyData(const void* data) override;
  void FreeData(void* data) override;
};

// --- Run-time list -------------------------------------------------------------

/// One scheduled function: its key (lower case) and its rules, never empty
/// while the item is in the run-time list.
struct QX_API __list_of_runtimes_item {
  /// An empty name and an empty list.
  __list_of_runtimes_item() noexcept;
  /// Deep copy of `other` (default construction, then assignment).
  __list_of_runtimes_item(const __list_of_runtimes_item& other) noexcept;
  ~__list_of_runtimes_item();
  /// Copies the name and every rule. When memory runs out, the rules' list
  /// records CBR_ERROR (and the name may be left as it was).
  __list_of_runtimes_item& operator=(const __list_of_runtimes_item& other) noexcept;

  CCString name;
  ListOfTimes times;
};

/// Every scheduled function, ordered by the moment its earliest rule is due
/// (equal moments keep binary-insertion order). Items are owned copies.
/// Thread safety: none; the scheduler changes it only under its lock.
class QX_API __SortedListOfRuntimes : public CSortedBaseList {
 public:
  /// An empty list.
  __SortedListOfRuntimes() noexcept;
  /// Frees every item.
  ~__SortedListOfRuntimes() override;
  /// A deep copy of `other`.
  __SortedListOfRuntimes(const __SortedListOfRuntimes& other) noexcept;
  /// Deep copy of every item; on allocation failure the state is CBR_ERROR
  /// and the list holds the items copied so far.
  __SortedListOfRuntimes& operator=(const __SortedListOfRuntimes& other) noexcept;

  /// Inserts a copy of `item` in order. CBR_INVALID_PARAMETER for an item
  /// without rules; CBR_ERROR when the copy cannot be made whole.
  CBaseResult AddTime(__list_of_runtimes_item& item) noexcept;
  /// The item at `index` (0 = due first), the list's own; null when none.
  __list_of_runtimes_item* Get(int index) const noexcept {
    return static_cast<__list_of_runtimes_item*>(const_cast<void*>(CBaseList::Get(index)));
  }
  /// The first item whose name equals `key` folded to lower case (A-Z
  /// only); null when none or for a null key.
  __list_of_runtimes_item* FindTime(const char* key) const noexcept;
  /// The same search; the item's index, -1 when none or for a null key.
  int FindTimeIndex(const char* key) const noexcept;

 private:
  void* CopyData(const void* data) override;
  void FreeData(void* data) override;
};

// --- Call block ------------------------------------------------------------------

/// What a callback whose key carries an argument receives as its data
/// pointer. It belongs to the callback, which releases it with
/// `delete static_cast<CallBlock*>(data)`.
struct CallBlock {
  time_t runtime;       ///< the due moment for which the callback was started
  char argument[1024];  ///< the argument text, at most 1023 characters, zero-terminated

  /// Allocated only by the library (through its allocator); null when
  /// memory cannot be obtained.
  QX_API static void* operator new(size_t size, const std::nothrow_t&) noexcept;
  /// Releases a block made by the library; null is ignored.
  QX_API static void operator delete(void* block) noexcept;
  QX_API static void operator delete(void* block, const std::nothrow_t&) noexcept;
};

// --- Engine ----------------------------------------------------------------------

/// The scheduler engine: the run-time list and a pool of up to 8 workers for
/// the callbacks. Its lock, wake-up semaphore and file belong to the
/// scheduler service: until the service has made its lock, Add and Remove
/// return CBR_NOT_FOUND and RemoveAll and RecalculateRuntime do nothing.
/// Thread safety: Add, Remove, RemoveAll and RecalculateRuntime lock
/// themselves; GetNextRuntime, GetNextFunction and Get do not, and their
/// callers hold the scheduler lock. Callbacks run on pool workers, outside
/// the lock, several at once.
class QX_API Scheduler {
 public:
  /// Makes the pool and an empty run-time list; either pointer stays null
  /// when memory runs out (the service then refuses to start).
  Scheduler() noexcept;
  /// Destroys the pool (waiting for running callbacks; queued ones are not
  /// started), then the list.
  ~Scheduler();
  Scheduler(const Scheduler&) = delete;  // owns its pool and list
  Scheduler& operator=(const Scheduler&) = delete;

  // --- Scheduling ---------------------------------------------------------------

  /// Schedules `times` for the function `key` (compared in lower case).
  /// A new key is stored with a copy of `times` as given (a passed one-shot
  /// moment is then due at once); for a known key each rule goes through
  /// ListOfTimes::AddTime (a passed one-shot moment is left out, a stale
  /// repeating rule is moved on). Either way a rule equal in all nine fields
  /// to one the function already has is skipped, so a function never runs
  /// twice for one moment (rules that differ but coincide, such as a daily
  /// and a weekly rule at one hour, still give one run each).
  /// Keys that could not survive the scheduler file are refused with
  /// CBR_INVALID_PARAMETER: an empty key, one holding CR, LF, '|' or '=',
  /// and one beginning with ';', '#', ':', '[', a space or a tab.
  /// CBR_INVALID_PARAMETER for a null key or empty `times`; CBR_NOT_FOUND
  /// before the service's lock exists; CBR_ERROR when memory runs out (the
  /// function then stays as it was); otherwise the insertion's result.
  /// Wakes the scheduler thread.
  CBaseResult Add(const char* key, ListOfTimes& times) noexcept;
  /// With `times` null: unschedules the function. Otherwise removes, for
  /// each rule of `times`, the function's first rule with the same `time`
  /// (rules that match nothing are skipped); a function left without rules
  /// is unscheduled. CBR_NOT_FOUND for an unknown key or before the lock
  /// exists; CBR_INVALID_PARAMETER for a null key. Wakes the thread.
  CBaseResult Remove(const char* key, ListOfTimes* times) noexcept;
  /// Empties the run-time list under the lock; nothing before the lock
  /// exists. No wake-up.
  void RemoveAll() noexcept;
  /// Raises the wake-up semaphore once (nothing before it exists).
  void WakeUp() noexcept;

  // --- The next function ----------------------------------------------------------

  /// The due moment of the first function; 0 when nothing is scheduled.
  long GetNextRuntime() noexcept;
  /// The key of the first function (the list's own text); null when none.
  const char* GetNextFunction() noexcept;
  /// Moves the first function on to its next occurrence (unscheduling it
  /// when it has none) and then saves the schedule. Nothing before the lock
  /// exists or when nothing is scheduled.
  void RecalculateRuntime() noexcept;
  /// Hands `callback` to the pool. With an `argument`, the callback gets a
  /// CallBlock (runtime and the argument's first 1023 characters) that it
  /// owns; without one, or when no block can be allocated, it gets null.
  /// When the pool refuses the job the block is released here, and so is the
  /// block of a job still queued when the engine is destroyed. Returns at
  /// once.
  void Run(void (*callback)(void*), long runtime, const char* argument) noexcept;
  /// The function `key` (folded to lower case), the list's own item; null
  /// when not scheduled or for a null key.
  __list_of_runtimes_item* Get(const char* key) noexcept;

  // --- The scheduler file ---------------------------------------------------------
  // Section "Scheduler" of an INI file (<qxcommon/config.h>): "FunctionList"
  // names every stored rule as "<key>.<index>" joined with '|', and each
  // rule has the keys "<entry>_time", "_delay", "_RDOW", "_RDOM", "_RDAY",
  // "_RDOY", "_SDAY", "_SHOUR" and "_EOM", all decimal integers ("time" in
  // as many digits as the 64-bit moment needs). One scheduler per directory:
  // two processes sharing a file overwrite each other's schedule.

  /// Replaces the whole section by the run-time list, under the scheduler
  /// lock, in one replacement of the file (a kill leaves the old schedule or
  /// the new one, never part of either; so does a lack of memory, which
  /// leaves the old one). Nothing before the lock exists or for a null or
  /// empty path; write failures are not reported.
  void WriteToFile(const char* path) noexcept;
  /// Appends the rules of the function `key` to the file's "FunctionList"
  /// and writes their keys (entering the lock itself; nothing before the
  /// lock exists or when the key is not scheduled).
  void WriteFunctToFile(const CCString& key, const char* path) noexcept;
  /// Schedules every complete entry of the file through Add: an entry
  /// lacking one of time, delay, RDOW, RDOY, RDAY, RDOM is skipped; a
  /// missing SDAY, SHOUR or EOM is derived from the local date of `time`
  /// (files written before those keys existed). The key is the entry name
  /// up to its last '.', so keys holding '.' survive. Passed one-shot
  /// moments are dropped, stale repeating rules move on. A missing file or
  /// "FunctionList" schedules nothing.
  void ReadFromFile(const char* path) noexcept;

  CThreadPool* pool;
  __SortedListOfRuntimes* runtimes;
};

// --- The scheduler service --------------------------------------------------------
// One per process: the engine, a thread that sleeps until the next due
// moment and starts the function due then, the table of callbacks the host
// and its plug-ins register, and the schedule kept in "scheduler.ini" in the
// executable's directory (read at start-up, rewritten after every change and
// every run). Callbacks are bound by key, never loaded: a key is
// "module:function" in lower case (A-Z folded), optionally with an argument
// "module:function(text)". A due key with nothing registered under it is
// moved on to its next occurrence without a call, so occurrences that fall
// due before the host registers again after a start-up are consumed.
//
// Callbacks run on up to 8 pool workers, never under the scheduler lock,
// with the CallBlock as their argument when the key carries one (the
// callback releases it), else null.
//
// Thread safety: SchedulerStartup and SchedulerShutdown are called from one
// host thread at a time, and no host thread may call the others while a
// shut-down runs (callbacks may). Everything else may be called from any
// thread and from callbacks. The host calls SchedulerShutdown before the
// settings cache goes (IniCacheCleanup) and before unloading the library.

QX_BEGIN_EXTERN_C

/// Starts the service, or counts one more start when it runs. 0 on success;
/// -1 when the executable's directory cannot be found, the engine, its
/// pool, the callback table, the semaphore, the lock or the thread cannot be
/// made, or memory runs out while the schedule file is read (the file is
/// left as it is, never saved back short of a function); nothing made by
/// the failing attempt is kept but the engine and the table, which the next
/// attempt uses. The thread starts only once the
/// schedule file has been loaded.
QX_API int SchedulerStartup(void);
/// Counts one start off; the last one writes the file, ends the thread,
/// waits for running callbacks (queued ones are dropped, their occurrence
/// already consumed) and destroys everything. Always 0.
QX_API int SchedulerShutdown(void);
/// 1 while started, else 0.
QX_API int SchedulerIsSchedulerRunning(void);
/// Registers `callback` under "module:function" folded to lower case. 1 when
/// registered; 0 when the service is not running, any argument is null, or
/// the key is registered already.
QX_API int SchedulerAddFunction(const char* module, const char* function, void (*callback)(void*));
/// Removes every registration whose key begins with `prefix` (folded to
/// lower case). 1 when the last removal succeeded; 0 when none matched, a
/// removal failed, the prefix is null or the service is not running.
QX_API int SchedulerRemoveAllPluginFunctions(const char* prefix);

// --- Scheduled events in words ---------------------------------------------------------
// Month names "January" .. "December", weekday names "Sunday" .. "Saturday",
// kinds "Yearly", "Monthly", "Daily", "Weekly"; all compared without regard
// to case (A-Z only) and written exactly so.

/// Schedules one event under `key` with SchedulerAdd: the local moment
/// `year`-`month`-`day` `hour`:`minute`:00 (numbers in decimal), once, or,
/// when `recurring` is "true", every year, month, day or week as `kind`
/// says. A weekly event runs on `weekday` (may be null: the date's own
/// weekday), from the first such day on or after the date. A monthly event
/// on a month's last day stays on the last day; "April 31" is 1 May.
/// Results: 0 scheduled, and also 0 with nothing scheduled for a one-shot
/// date that has passed or a recurring event of an unknown kind; 2 the
/// service is not running, refused the key, or memory ran out (nothing
/// scheduled); 5 a null argument (other than
/// `weekday`), an unknown month name, a day outside 1..31, an hour outside
/// 0..23, a minute outside 0..59, a year before 1970 or a date the calendar
/// cannot convert.
QX_API int AddScheduledEvent(const char* key, const char* month, const char* day, const char* hour,
                             const char* minute, const char* year, const char* weekday,
                             const char* recurring, const char* kind);

QX_END_EXTERN_C

/// Removes the registration "module:function" (lower case). 1 when one was
/// removed; 0 when none was, an argument is null or the service is not
/// running.
QX_API int SchedulerRemoveFunction(const char* module, const char* function);
/// Removes the registration `key` (folded to lower case); results as above.
QX_API int SchedulerRemoveFunction(const char* key);
/// Schedules `times` for `key` (Scheduler::Add: the key folded, refused
/// when it could not survive the file) and rewrites the file whatever the
/// result. CBR_INVALID_PARAMETER when the service is not running or `key`
/// is null; otherwise Add's result.
QX_API CBaseResult SchedulerAdd(const char* key, ListOfTimes& times);
/// Removes `times` from `key`'s rules (Scheduler::Remove; a function left
/// without rules is unscheduled) and rewrites the file. Results as
/// SchedulerAdd, with Remove's result.
QX_API CBaseResult SchedulerRemove(const char* key, ListOfTimes& times);
/// `out` = the rules of `key`, copied in one hold of the scheduler lock;
/// returns &out. Null when the service is not running, `key` is null, the
/// key is not scheduled or the copy could not be made.
QX_API ListOfTimes* SchedulerGetTimes(const char* key, ListOfTimes& out);

/// The results of GetScheduledEventTimes.
enum Result {
  SCHED_EVENT_OK = 0,           ///< every time listed
  SCHED_EVENT_NOT_RUNNING = 2,  ///< the scheduler service is not running
  SCHED_EVENT_UNUSABLE = 5,     ///< a missing argument, or a time that cannot be told in words
  SCHED_EVENT_UNREADABLE = 8,   ///< a time record could not be read or listed (memory)
};

/// Appends one entry per scheduled time of `key`, earliest first, to each
/// list (the lists are not emptied first; each Add splits at ';', so a
/// formatted text holding ';' gives several entries): the day of the month,
/// the month name, the hour (0..23), the minute in two digits, the
/// four-digit year, the weekday name, "TRUE" or "FALSE", the kind ("Daily",
/// "Weekly", "Monthly", "Yearly"; "FALSE" for a one-shot time), and the
/// local moment formatted with `format1` and `format2` (strftime
/// conversions, UTF-8) in the language `locale` (<qxcommon/locale.h>),
/// each at most 511 bytes — a text that does not fit is an empty entry.
/// SCHED_EVENT_UNUSABLE for a null or empty key, format or locale, and
/// after appending "Not supported" to `kinds` for an interval time (the
/// lists keep what was appended before); an unknown key appends nothing and
/// gives SCHED_EVENT_OK. When memory runs out while the times are copied or
/// an entry appended, the result is SCHED_EVENT_UNREADABLE (the lists keep
/// what was appended before), never SCHED_EVENT_OK with entries missing.
QX_API Result GetScheduledEventTimes(const char* key, CCDelimitedStringList& months,
                                     CCDelimitedStringList& days, CCDelimitedStringList& hours,
                                     CCDelimitedStringList& minutes, CCDelimitedStringList& years,
                                     CCDelimitedStringList& weekdays, CCDelimitedStringList& recurring,
                                     CCDelimitedStringList& kinds, CCDelimitedStringList& formatted1,
                                     CCDelimitedStringList& formatted2, const char* format1,
                                     const char* format2, const char* locale);

#endif  // __cplusplus
