// qxcommon/scheduler/listoftimes.cpp — the rules of one scheduled function:
// owned copies in due order, adding, weekly rules and the consistency test.
#include <qxcommon/scheduler.h>
#include <qxcommon/system.h>
#include <string.h>

#include "frame/memory.h"
#include "platform/clock.h"

namespace {

// Earliest first. A null record (which the list never stores, but a
// comparison must not trust that) sorts as equal.
int CompareRules(const void* a, const void* b) {
  if (a == nullptr || b == nullptr) return 0;
  const time_t ta = static_cast<const symbolic_time_rep*>(a)->time;
  const time_t tb = static_cast<const symbolic_time_rep*>(b)->time;
  return ta < tb ? -1 : (ta > tb ? 1 : 0);
}

}  // namespace

ListOfTimes::ListOfTimes() noexcept : CSortedBaseList(CompareRules, 0) {}

ListOfTimes::ListOfTimes(const ListOfTimes& other) noexcept : CSortedBaseList(CompareRules, 0) {
  *this = other;
}

ListOfTimes::~ListOfTimes() { RemoveAll(); }

ListOfTimes& ListOfTimes::operator=(const ListOfTimes& other) noexcept {
  if (this != &other) {
    RemoveAll();
    Copy(other);
    SetCompare(CompareRules);
  }
  return *this;
}

void* ListOfTimes::CopyData(const void* data) {
  if (data == nullptr) return nullptr;
  return qx::New<symbolic_time_rep>(*static_cast<const symbolic_time_rep*>(data));
}

void ListOfTimes::FreeData(void* data) { qx::Delete(static_cast<symbolic_time_rep*>(data)); }

CBaseResult ListOfTimes::AddTime(symbolic_time_rep& rule) noexcept {
  const time_t now = qx::platform::Now();
  if (rule.time == 0) {
    rule.time = now;
    return AddInOrder(&rule);
  }
  if (rule.time < now) {
    if (rule.rday == 0 && rule.rdom == 0 && rule.rdow == 0 && rule.rdoy == 0 && rule.delay == 0)
      return CBR_INVALID_PARAMETER;  // a one-shot moment that has passed
    const CBaseResult result = AddInOrder(&rule);
    // The earliest rule is stepped: this one, unless an even older stale
    // rule was already waiting (which then moves on first).
    if (result == CBR_SUCCESS) RecalculateSymtime();
    return result;
  }
  return AddInOrder(&rule);
}

CBaseResult ListOfTimes::AddWeekly(struct tm& when) noexcept {
  const int wanted = ((when.tm_wday % 7) + 7) % 7;
  const time_t start = mktime(&when);
  if (start == static_cast<time_t>(-1)) return CBR_INVALID_PARAMETER;
  if (xLocaltime(&start, &when) == nullptr) return CBR_INVALID_PARAMETER;
  // The hour is the one of the normalised start: the days added below may
  // cross a daylight-saving change, and the rule keeps its wall-clock hour.
  const int hour = when.tm_hour;
  when.tm_mday += (wanted + 7 - when.tm_wday) % 7;
  when.tm_isdst = -1;
  const time_t first = mktime(&when);
  if (first == static_cast<time_t>(-1)) return CBR_INVALID_PARAMETER;
  symbolic_time_rep rule;
  rule.rdow = 1;
  rule.time = first;
  rule.shour = hour;
  return AddTime(rule);
}

int ListOfTimes::IsNice(symbolic_time_rep& rule) noexcept {
  const int flags = (rule.rday != 0) + (rule.rdom != 0) + (rule.rdow != 0) + (rule.rdoy != 0);
  if (rule.delay != 0 && flags != 0) return 0;
  return flags <= 1 ? 1 : 0;
}
