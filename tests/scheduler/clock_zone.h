// tests/scheduler/clock_zone.h — a fixed "now" and a POSIX time zone for
// scheduler tests, so calendar results do not depend on the day the tests
// run or on the installed zone data.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <atomic>
#include <string>

#include "platform/clock.h"

namespace qx::test {

inline constexpr const char* kCentralEurope = "CET-1CEST,M3.5.0,M10.5.0/3";
inline constexpr const char* kUsEastern = "EST5EDT,M3.2.0,M11.1.0";

inline std::atomic<time_t> g_now{0};

/// Sets TZ (re-read at once) and replaces the wall clock by g_now.
class ClockZone : public ::testing::Test {
 public:
  void SetUp() override { UseZone(kCentralEurope); }
  void TearDown() override {
    qx::platform::testing::SetClock(nullptr, nullptr);
    unsetenv("TZ");
    tzset();
  }

  void UseZone(const char* tz) {
    setenv("TZ", tz, 1);
    tzset();
    // The tick count stays the system's: the pool sizes itself by it.
    qx::platform::testing::SetClock([]() noexcept { return g_now.load(); }, nullptr);
  }
  static void SetNow(time_t t) { g_now = t; }

  /// The local moment y-m-d h:mi:s (daylight saving decided by the zone).
  static time_t Local(int y, int m, int d, int h = 0, int mi = 0, int s = 0) {
    struct tm t = {};
    t.tm_year = y - 1900;
    t.tm_mon = m - 1;
    t.tm_mday = d;
    t.tm_hour = h;
    t.tm_min = mi;
    t.tm_sec = s;
    t.tm_isdst = -1;
    return mktime(&t);
  }
  /// "YYYY-MM-DD HH:MM:SS" in local time.
  static std::string Show(time_t t) {
    struct tm b = {};
    if (localtime_r(&t, &b) == nullptr) return "unconvertible";
    char text[64];
    snprintf(text, sizeof text, "%04lld-%02d-%02d %02d:%02d:%02d", 1900LL + b.tm_year, b.tm_mon + 1,
             b.tm_mday, b.tm_hour, b.tm_min, b.tm_sec);
    return text;
  }
};

}  // namespace qx::test
