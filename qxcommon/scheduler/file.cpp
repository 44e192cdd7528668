// qxcommon/scheduler/file.cpp — the schedule in its settings file.
//
// A rewrite is many single-key changes; made one by one, each would replace
// the file, and a kill between them would leave part of the schedule. So
// disk access is switched off around the rewrite: the changes collect in the
// cache and reach the disk in one atomic replacement of the file.
#include <qxcommon/codecs.h>
#include <qxcommon/config.h>
#include <qxcommon/scheduler.h>
#include <qxcommon/system.h>
#include <qxcommon/threads.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>

#include "frame/memory.h"
#include "scheduler/keys.h"
#include "scheduler/monthend.h"
#include "scheduler/service.h"

namespace {

constexpr const char* kSection = "Scheduler";
constexpr const char* kList = "FunctionList";
constexpr const char* kAbsent = "__invalid_value__";

class Locked {
 public:
  explicit Locked(VThreadCritSecHandle lock) noexcept : lock_(lock) { VThreadCritSecEnter(lock_); }
  ~Locked() { VThreadCritSecLeave(lock_); }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;

 private:
  VThreadCritSecHandle lock_;
};

// "<entry>_<suffix>" into `out`; false when it does not fit (keys are
// bounded by what the run-time list holds, so this is memory, not policy).
bool FieldKey(const CCString& entry, const char* suffix, CCString& out) noexcept {
  return out.Copy(entry) == 0 && out.Concat("_") == 0 && out.Concat(suffix) == 0;
}

void WriteNumber(const CCString& entry, const char* suffix, long long value,
                 const char* path) noexcept {
  CCString key;
  if (!FieldKey(entry, suffix, key)) return;
  char text[32];
  snprintf(text, sizeof text, "%lld", value);
  (void)xWritePrivateProfileString(kSection, key, text, path);
}

// The stored value, read as the settings cache reads numbers but in 64
// bits: after an optional sign, decimal digits (saturating at the 64-bit
// range), or "0x" and hexadecimal digits taken as the 32-bit pattern the
// cache's own reader gives. -1 when the key is missing or the value does
// not start with a digit or sign; `present`, when given, tells a key that
// holds -1 (or no number) from a missing one.
long long ReadNumber(const CCString& entry, const char* suffix, const char* path,
                     bool* present = nullptr) noexcept {
  if (present != nullptr) *present = false;
  CCString key;
  if (!FieldKey(entry, suffix, key)) return -1;
  char text[64];
  (void)xGetPrivateProfileString(kSection, key, "", text, sizeof text, path);
  if (present != nullptr) *present = text[0] != '\0';
  const char* p = text;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  if (*p < '0' || *p > '9') return -1;
  if (!negative && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) return Safe_atoi(text);
  unsigned long long magnitude = 0;
  const unsigned long long limit = negative ? 9223372036854775808ULL : 9223372036854775807ULL;
  for (; *p >= '0' && *p <= '9'; ++p) {
    const unsigned digit = static_cast<unsigned>(*p - '0');
    if (magnitude > (limit - digit) / 10) {
      magnitude = limit;
      break;
    }
    magnitude = magnitude * 10 + digit;
  }
  if (!negative) return static_cast<long long>(magnitude);
  return magnitude == 9223372036854775808ULL ? INT64_MIN : -static_cast<long long>(magnitude);
}

int32_t Clamp32(long long v) noexcept {
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// Writes the nine keys of every rule of `item` and appends its entry names
// to `names`.
void WriteEntries(const __list_of_runtimes_item& item, CCDelimitedStringList& names,
                  const char* path) noexcept {
  for (int i = 0;; ++i) {
    const symbolic_time_rep* rule = item.times.Get(i);
    if (rule == nullptr) break;
    char index[16];
    snprintf(index, sizeof index, ".%d", i);
    CCString entry;
    if (entry.Copy(item.name) != 0 || entry.Concat(index) != 0) continue;
    (void)names.AddTail(static_cast<const char*>(entry));
    WriteNumber(entry, "time", static_cast<long long>(rule->time), path);
    WriteNumber(entry, "delay", rule->delay, path);
    WriteNumber(entry, "RDOW", rule->rdow, path);
    WriteNumber(entry, "RDOM", rule->rdom, path);
    WriteNumber(entry, "RDAY", rule->rday, path);
    WriteNumber(entry, "RDOY", rule->rdoy, path);
    WriteNumber(entry, "SDAY", rule->sday, path);
    WriteNumber(entry, "SHOUR", rule->shour, path);
    WriteNumber(entry, "EOM", rule->eom == 1 ? 1 : 0, path);
  }
}

void WriteList(CCDelimitedStringList& names, const char* path) noexcept {
  if (names.Size() == 0) return;
  const char* joined = names.GetDelimitedList("|");
  if (joined != nullptr) (void)xWritePrivateProfileString(kSection, kList, joined, path);
}

// The list as the file holds it, appended to `names`.
void ReadList(CCDelimitedStringList& names, const char* path) noexcept {
  CCString value;
  if (xGetPrivateProfileCCString(kSection, kList, kAbsent, value, path) == 0) return;
  if (strcasecmp(value, kAbsent) == 0) return;
  (void)names.Add(static_cast<const char*>(value), "|");
}

bool UsablePath(const char* path) noexcept { return path != nullptr && *path != '\0'; }

}  // namespace

void Scheduler::WriteToFile(const char* path) noexcept {
  VThreadCritSecHandle lock = qx::sched::Service().lock;
  if (lock == nullptr || !UsablePath(path)) return;
  Locked held(lock);
  (void)_IniDiskAccess(path, 0);
  // The section is rebuilt among changes collected while disk access is off
  // and goes out in one replacement of the file. A pass that memory cut
  // short is made again (its deletion of the section voids what it wrote
  // before); a schedule that cannot be collected whole is not written at
  // all, so the file keeps the old one rather than losing functions.
  for (int attempt = 0; attempt < 3; ++attempt) {
    const unsigned long failures = qx::FailuresOnThisThread();
    (void)xWritePrivateProfileString(kSection, nullptr, nullptr, path);
    CCDelimitedStringList names;
    for (int i = 0; runtimes != nullptr && i < runtimes->Size(); ++i) {
      const __list_of_runtimes_item* item = runtimes->Get(i);
      if (item != nullptr) WriteEntries(*item, names, path);
    }
    WriteList(names, path);
    if (qx::FailuresOnThisThread() == failures) {
      (void)_IniDiskAccess(path, 1);
      return;
    }
  }
}

void Scheduler::WriteFunctToFile(const CCString& key, const char* path) noexcept {
  VThreadCritSecHandle lock = qx::sched::Service().lock;
  if (lock == nullptr || !UsablePath(path)) return;
  Locked held(lock);
  const __list_of_runtimes_item* item = Get(key);
  if (item == nullptr) return;
  CCDelimitedStringList names;
  ReadList(names, path);
  WriteEntries(*item, names, path);
  WriteList(names, path);
}

namespace {

// One entry of the file, as read.
struct Entry {
  bool complete = false;
  symbolic_time_rep rule;
};

// The entry's rule; false when one of the six keys every entry has is
// missing.
bool ReadEntry(const char* name, const char* path, symbolic_time_rep& rule) noexcept {
  CCString entry;
  if (entry.Copy(name) != 0) return false;
  const long long time = ReadNumber(entry, "time", path);
  const long long delay = ReadNumber(entry, "delay", path);
  const long long rdow = ReadNumber(entry, "RDOW", path);
  const long long rdoy = ReadNumber(entry, "RDOY", path);
  const long long rday = ReadNumber(entry, "RDAY", path);
  const long long rdom = ReadNumber(entry, "RDOM", path);
  if (time == -1 || delay == -1 || rdow == -1 || rdoy == -1 || rday == -1 || rdom == -1) return false;
  rule.time = static_cast<time_t>(time);
  rule.delay = Clamp32(delay);
  rule.rdow = Clamp32(rdow);
  rule.rdoy = Clamp32(rdoy);
  rule.rday = Clamp32(rday);
  rule.rdom = Clamp32(rdom);
  // Files written before these keys existed: derive them from the moment.
  struct tm local = {};
  const bool converted = xLocaltime(&rule.time, &local) != nullptr;
  const long long sday = ReadNumber(entry, "SDAY", path);
  bool hasShour = false;
  const long long shour = ReadNumber(entry, "SHOUR", path, &hasShour);
  const long long eom = ReadNumber(entry, "EOM", path);
  rule.sday = sday != -1 ? Clamp32(sday) : (converted ? local.tm_mday : 1);
  // A rule whose moment had no local hour is written with SHOUR=-1 (no hour
  // to restore); that stays, or the schedule would change each time it is
  // read and written.
  rule.shour = hasShour ? Clamp32(shour) : (converted ? local.tm_hour : -1);
  if (eom != -1)
    rule.eom = eom == 1 ? 1 : 0;
  else
    rule.eom = converted ? qx::sched::IsMonthEnd(local) : 0;
  return true;
}

// The function key of an entry name: up to its last '.' (the writer always
// appends ".<index>"), folded.
bool KeyOf(const char* name, CCString& key) noexcept {
  const char* dot = strrchr(name, '.');
  const size_t length = dot == nullptr ? strlen(name) : static_cast<size_t>(dot - name);
  CCString raw;
  return raw.NCopy(name, static_cast<unsigned int>(length)) == 0 && qx::sched::FoldKey(raw, key);
}

}  // namespace

// Rules and functions due at the same moment keep the order the file gives
// them, so a schedule read and written again is written alike: sorted
// insertion puts a newcomer before its equals, so each function's rules are
// inserted last entry first, and the functions last one first.
void Scheduler::ReadFromFile(const char* path) noexcept {
  if (!UsablePath(path)) return;
  CCDelimitedStringList names;
  ReadList(names, path);
  const int count = names.Size();
  if (count == 0) return;
  Entry* entries = qx::NewArray<Entry>(static_cast<size_t>(count));
  if (entries == nullptr) return;
  CCStringList keys;  // entries[i]'s key at index i ("" when unusable)
  CCStringList order;  // each key once, in order of first appearance
  for (int n = 0; n < count; ++n) {
    const char* name = names.Get(n);
    CCString key;
    if (name != nullptr && *name != '\0' && KeyOf(name, key) && ReadEntry(name, path, entries[n].rule))
      entries[n].complete = true;
    if (!entries[n].complete) key = "";
    (void)keys.AddTail(static_cast<const char*>(key));
    if (entries[n].complete && order.Find(key) < 0) (void)order.AddTail(static_cast<const char*>(key));
  }
  for (int k = order.Size() - 1; k >= 0; --k) {
    const char* key = order.Get(k);
    if (key == nullptr) continue;
    ListOfTimes times;
    for (int n = count - 1; n >= 0; --n) {
      const char* own = keys.Get(n);
      if (!entries[n].complete || own == nullptr || strcmp(own, key) != 0) continue;
      symbolic_time_rep rule = entries[n].rule;
      (void)times.AddTime(rule);  // a passed one-shot moment stays out
    }
    if (times.GetState() != CBR_SUCCESS) times.SetState(CBR_SUCCESS);
    if (times.Size() > 0) (void)Add(key, times);
  }
  qx::DeleteArray(entries, static_cast<size_t>(count));
}
