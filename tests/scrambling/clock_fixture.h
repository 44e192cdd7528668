// tests/scrambling/clock_fixture.h — a wall clock and tick count the test
// sets, so keys are known in advance.
#pragma once

#include <gtest/gtest.h>

#include "platform/clock.h"

namespace qx::test {

class FixedClock : public ::testing::Test {
 public:
  static inline time_t now = 1700000000;
  static inline uint32_t ticks = 0x12345678u;

 protected:
  void SetUp() override {
    now = 1700000000;
    ticks = 0x12345678u;
    platform::testing::SetClock([]() noexcept { return now; }, []() noexcept { return ticks; });
  }
  void TearDown() override { platform::testing::SetClock(nullptr, nullptr); }

  /// The key a cypher made now gets.
  static uint32_t KeyNow() {
    return (static_cast<uint32_t>(now >> 8) & 0xFFFFFFu) | (ticks & 0xFFu) << 24;
  }
};

}  // namespace qx::test
