// fuzz/symtime_fuzz.cpp — rules from arbitrary fields, added and stepped at
// an arbitrary "now" in one of a few time zones.
//
// Input: a zone byte, eight bytes of now, then records of 40 bytes: the
// due moment (a mode byte and eight bytes: near now, in the far past or
// future, or taken as it stands), eight fields of one selector byte and
// four value bytes each (small values around the meaningful ranges, or
// any 32-bit value).
//
// Properties: every call returns (the fuzzer's time-out catches a step that
// loops); the list stays in due order; after every AddTime nothing in the
// list lies before now; serving the earliest rule takes exactly that one
// rule off the due set (dropped, or moved strictly after now).
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <qxcommon/scheduler.h>

#include "platform/clock.h"
#include "support/fuzz_check.h"

namespace {

time_t g_now = 0;

const char* const kZones[] = {
    "CET-1CEST,M3.5.0,M10.5.0/3",
    "EST5EDT,M3.2.0,M11.1.0",
    "<+1030>-10:30<+11>-11,M10.1.0,M4.1.0",  // a half-hour change
    "UTC0",
};

class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}
  bool More() const { return p_ < end_; }
  uint8_t Byte() { return p_ < end_ ? *p_++ : 0; }
  uint64_t U64() {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v = v << 8 | Byte();
    return v;
  }
  uint32_t U32() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = v << 8 | Byte();
    return v;
  }

 private:
  const uint8_t* p_;
  const uint8_t* end_;
};

int32_t Field(Reader& in) {
  const uint8_t selector = in.Byte();
  const uint32_t raw = in.U32();
  if (selector < 200) return static_cast<int32_t>(raw % 40) - 4;  // -4 .. 35
  if (selector < 230) return static_cast<int32_t>(raw % 3);
  int32_t v;
  memcpy(&v, &raw, sizeof v);
  return v;
}

time_t Moment(Reader& in, time_t now) {
  const uint8_t mode = in.Byte();
  const uint64_t raw = in.U64();
  int64_t v;
  memcpy(&v, &raw, sizeof v);
  switch (mode % 4) {
    case 0:
      return now + static_cast<int32_t>(raw);  // within 68 years of now
    case 1:
      return now - static_cast<time_t>(raw % (1ULL << 40));  // back to about 33000 BC
    case 2:
      return static_cast<time_t>(raw % (1ULL << 44)) - (1LL << 43);
    default:
      return static_cast<time_t>(v);
  }
}

bool Sorted(const ListOfTimes& list) {
  for (int i = 1; i < list.Size(); ++i)
    if (list.Get(i - 1)->time > list.Get(i)->time) return false;
  return true;
}

int DueCount(const ListOfTimes& list, time_t now) {
  int n = 0;
  for (int i = 0; i < list.Size(); ++i) n += list.Get(i)->time <= now ? 1 : 0;
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  Reader in(data, size);
  setenv("TZ", kZones[in.Byte() % 4], 1);
  tzset();
  // Now lies between 1970 and about 2250.
  g_now = static_cast<time_t>(in.U64() % (1ULL << 33));
  qx::platform::testing::SetClock([]() noexcept { return g_now; }, nullptr);

  ListOfTimes list;
  for (int records = 0; in.More() && records < 32; ++records) {
    symbolic_time_rep rule;
    rule.time = Moment(in, g_now);
    rule.delay = Field(in);
    rule.rdow = Field(in);
    rule.rdom = Field(in);
    rule.rday = Field(in);
    rule.rdoy = Field(in);
    rule.sday = Field(in);
    rule.shour = Field(in);
    rule.eom = Field(in);
    const int before = list.Size();
    const CBaseResult result = list.AddTime(rule);
    QX_FUZZ_CHECK(result == CBR_SUCCESS || result == CBR_INVALID_PARAMETER);
    QX_FUZZ_CHECK(list.Size() <= before + 1);
    QX_FUZZ_CHECK(Sorted(list));
    QX_FUZZ_CHECK(list.Size() == 0 || list.Get(0)->time >= g_now);
  }

  // Serve the earliest rule a few times, as the scheduler does when it is due.
  for (int round = 0; round < 8 && list.Size() > 0; ++round) {
    if (list.Get(0)->time > g_now) g_now = list.Get(0)->time;
    const int stored = list.Size();
    const int due = DueCount(list, g_now);
    list.RecalculateSymtime();
    QX_FUZZ_CHECK(Sorted(list));
    QX_FUZZ_CHECK(list.Size() <= stored);
    QX_FUZZ_CHECK(DueCount(list, g_now) == due - 1);
  }
  qx::platform::testing::SetClock(nullptr, nullptr);
  return 0;
}
