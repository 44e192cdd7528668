// tests/codecs/numbers_test.cpp — the sign- and prefix-aware parsers.
#include <gtest/gtest.h>
#include <qxcommon/codecs.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>

namespace {

TEST(SafeAtoi, Values) {
  struct Row { const char* text; int32_t value; };
  const Row rows[] = {
      {"-12", -12}, {"+7", 7}, {"0", 0}, {"007", 7}, {"12abc", 12}, {"1 2", 1},
      {"0x1F", 31}, {"0X1f", 31}, {"0x", 0}, {"0xg", 0}, {"0x10g", 16},
      // what has no number where one is expected
      {"", 0}, {"abc", 0}, {" 5", 0}, {"\t5", 0}, {"-", 0}, {"+", 0},
      {"-0x10", 0}, {"+0x10", 0},      // a sign in front of the prefix: decimal 0
      // after the sign, decimal text reads as atoi reads it
      {"- 5", -5}, {"-+5", -5}, {"+-5", -5}, {"--5", 5}, {"-\n7", -7},
      // decimal text saturates at the 32-bit bounds
      {"2147483647", INT32_MAX}, {"2147483648", INT32_MAX}, {"99999999999", INT32_MAX},
      {"-2147483648", INT32_MIN}, {"-2147483649", INT32_MIN}, {"--2147483648", INT32_MAX},
      {"-99999999999999999999999999999999", INT32_MIN},
      {"000000000000000000000000000000000000000042", 42},
      // hexadecimal text keeps its low 32 bits, after what "%x" accepts
      {"0xFFFFFFFF", -1}, {"0x80000000", INT32_MIN}, {"0x7fffffff", INT32_MAX},
      {"0x123456789", 0x23456789}, {"0xFFFFFFFFFFFFFFFF00000005", 5},
      {"0x 1f", 31}, {"0x-1", -1}, {"0x+10", 16}, {"0x0x10", 16}, {"0x0xg", 0}, {"0x-", 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::PrintToString(r.text));
    EXPECT_EQ(r.value, Safe_atoi(r.text));
    EXPECT_EQ(static_cast<long>(r.value), Safe_atol(r.text));
  }
  EXPECT_EQ(0, Safe_atoi(nullptr));
  EXPECT_EQ(0L, Safe_atol(nullptr));
}

// Within the 32-bit range the parsers agree with the runtime's own
// conversions, which are well defined there.
TEST(SafeAtoi, AgreesWithTheRuntimeInRange) {
  const int64_t edges[] = {INT32_MIN, INT32_MIN + 1, -65536, -1, 0, 1, 255, 65535, INT32_MAX - 1, INT32_MAX};
  auto check = [](int64_t v) {
    char text[32];
    snprintf(text, sizeof text, "%lld", static_cast<long long>(v));
    ASSERT_EQ(atoi(text), Safe_atoi(text)) << text;
    ASSERT_EQ(atol(text), Safe_atol(text)) << text;
    if (v >= 0) {
      snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(v));
      unsigned int x = 0;
      ASSERT_EQ(1, sscanf(text + 2, "%x", &x));
      ASSERT_EQ(static_cast<int32_t>(x), Safe_atoi(text)) << text;
    }
  };
  for (int64_t v : edges) check(v);
  for (int64_t v = -1000; v <= 1000; ++v) check(v);
  for (int64_t v = 1; v < INT32_MAX / 7; v *= 7) {
    check(v);
    check(-v);
  }
}

}  // namespace
