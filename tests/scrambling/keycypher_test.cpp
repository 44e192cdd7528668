// tests/scrambling/keycypher_test.cpp
#include <qxcommon/scrambling.h>

#include <gtest/gtest.h>

#include <string.h>

#include <random>
#include <vector>

#include "scrambling/clock_fixture.h"

namespace {

using KeyCypher = qx::test::FixedClock;

std::vector<unsigned char> Bytes(const char* s) { return {s, s + strlen(s)}; }

TEST_F(KeyCypher, RecordLayoutAndKnownAnswer) {
  unsigned char cypher[16];
  memset(cypher, 0xAA, sizeof cypher);
  const unsigned char units[] = {0, 'a', 0, 'b', 0, 'c'};  // "abc" as a text payload
  MakeKeyCypher(units, sizeof units, cypher, sizeof cypher);
  const unsigned char expected[16] = {0xF1, 0x53, 0x65, 0x78, 6, 0, 0xEB, 0x51, 0x88, 0x13, 0x78, 0xB2, 0, 0, 0, 0};
  EXPECT_EQ(0, memcmp(expected, cypher, sizeof cypher));
  EXPECT_EQ(12, KeyCypherSizeOf(cypher));
  EXPECT_EQ(0x786553F1u, KeyNow());
}

TEST_F(KeyCypher, EncryptTwiceRestores) {
  char data[] = "secret\0\0";
  EXPECT_EQ(data + 6, encrEncrypt(0x1234, data, 6));
  EXPECT_STRNE("secret", data);
  EXPECT_EQ(data + 6, encrEncrypt(0x1234, data, 6));
  EXPECT_STREQ("secret", data);
  EXPECT_EQ(data, encrEncrypt(1, data, 0));
  EXPECT_EQ(data, encrEncrypt(1, data, -5));
  EXPECT_EQ(nullptr, encrEncrypt(1, nullptr, 3));
}

TEST_F(KeyCypher, DecryptNeedsTheTwoZeroEndAtLength) {
  struct Row { std::vector<char> bytes; int length; bool ok; };
  const Row rows[] = {
      {{'a', 'b', 0, 0}, 2, true},
      {{'a', 0, 0, 0}, 2, false},     // the pair starts at 1
      {{0, 0, 'a', 0, 0}, 3, false},  // a pair of the data's own
      {{'a', 'b', 0, 'c'}, 2, false}, // one zero only
      {{0, 0}, 0, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "length " << r.length);
    std::vector<char> copy = r.bytes;
    char* rc = encrDecrypt(77, copy.data(), r.length);
    EXPECT_EQ(r.ok ? copy.data() + r.length : nullptr, rc);
    if (!r.ok) {
      EXPECT_EQ(r.bytes, copy);
    }
  }
  // Nothing is read beyond length + 2: ASan watches this exact-size block.
  std::vector<char> full(2050, 'x');
  EXPECT_EQ(nullptr, encrDecrypt(1, full.data(), 2048));
  EXPECT_EQ(nullptr, encrDecrypt(1, nullptr, 0));
  EXPECT_EQ(nullptr, encrDecrypt(1, full.data(), -1));
}

TEST_F(KeyCypher, KeyAge) {
  const long key = static_cast<long>(KeyNow());
  EXPECT_EQ(1, encrIsKeyAged(key, 0));
  EXPECT_EQ(1, encrIsKeyAged(key, -10));
  EXPECT_EQ(0, encrIsKeyAged(key, 3600));
  now += 3600 + 256;  // the key keeps time to 256 seconds
  EXPECT_EQ(1, encrIsKeyAged(key, 3600));
  now -= 2 * 3600;    // the clock went back: a key from the future is never aged
  EXPECT_EQ(0, encrIsKeyAged(key, 0));
  EXPECT_EQ(0, encrIsKeyAged(key, -100000));
  // Only bits 0-23 carry time; the tick byte does not change the age.
  now = 1700000000;
  EXPECT_EQ(encrIsKeyAged(key & 0xFFFFFF, 0), encrIsKeyAged(key, 0));
}

TEST_F(KeyCypher, GoodPasswordWantsExactlyTheStoredBytes) {
  unsigned char cypher[64];
  const auto pw = Bytes("P@ssw0rd!x");
  MakeKeyCypher(pw.data(), static_cast<unsigned>(pw.size()), cypher, sizeof cypher);
  EXPECT_EQ(1, GoodPassword(pw.data(), static_cast<unsigned>(pw.size()), cypher));
  auto changed = pw;
  changed[3] ^= 1;
  EXPECT_EQ(0, GoodPassword(changed.data(), static_cast<unsigned>(changed.size()), cypher));
  auto longer = pw;
  longer.push_back('y');
  EXPECT_EQ(0, GoodPassword(longer.data(), static_cast<unsigned>(longer.size()), cypher));
  EXPECT_EQ(0, GoodPassword(pw.data(), static_cast<unsigned>(pw.size() - 1), cypher));
  EXPECT_EQ(0, GoodPassword(nullptr, 3, cypher));
  EXPECT_EQ(0, GoodPassword(pw.data(), 3, nullptr));
}

TEST_F(KeyCypher, GoodPasswordAtTheLongestStoredLength) {
  // 2044 bytes is the most the comparison takes; a longer password with the
  // same first 2044 bytes must not pass.
  std::vector<unsigned char> pw(2045);
  std::mt19937 rng(1);
  for (auto& b : pw) b = static_cast<unsigned char>(rng());
  std::vector<unsigned char> cypher(2044 + 8);
  MakeKeyCypher(pw.data(), 2044, cypher.data(), static_cast<unsigned>(cypher.size()));
  ASSERT_EQ(2044 + 6, KeyCypherSizeOf(cypher.data()));
  EXPECT_EQ(1, GoodPassword(pw.data(), 2044, cypher.data()));
  EXPECT_EQ(0, GoodPassword(pw.data(), 2045, cypher.data()));
}

TEST_F(KeyCypher, SmallAndHugeSizes) {
  const auto data = Bytes("abcdefghijklmnop");
  for (unsigned size = 0; size <= 12; ++size) {
    SCOPED_TRACE(testing::Message() << "size " << size);
    std::vector<unsigned char> cypher(size + 4, 0xAA);
    MakeKeyCypher(data.data(), static_cast<unsigned>(data.size()), cypher.data(), size);
    if (size <= 4) {
      EXPECT_EQ(std::vector<unsigned char>(size + 4, 0xAA), cypher);
      continue;
    }
    // The count is never stale: every byte after the key is rewritten.
    for (unsigned i = 4; i < size; ++i) {
      if (size >= 9 && i < size - 2) continue;  // the count and the data bytes
      EXPECT_EQ(0, cypher[i]) << i;
    }
    for (unsigned i = size; i < size + 4; ++i) EXPECT_EQ(0xAA, cypher[i]) << "beyond the buffer";
    if (size >= 6) {
      EXPECT_EQ(static_cast<int>(size >= 8 ? size - 8 : 0) + 6, KeyCypherSizeOf(cypher.data()));
    }
  }
  // A length near 2^32 is clamped like any other, never wrapped.
  std::vector<unsigned char> eight(data.begin(), data.begin() + 8), cypher(16);
  MakeKeyCypher(eight.data(), 0xFFFFFFFEu, cypher.data(), 16);
  EXPECT_EQ(8 + 6, KeyCypherSizeOf(cypher.data()));
  // At most 32767 bytes, so n never reads as negative.
  std::vector<unsigned char> big(40000, 'z'), bigcypher(40008);
  MakeKeyCypher(big.data(), 40000, bigcypher.data(), 40008);
  EXPECT_EQ(32767 + 6, KeyCypherSizeOf(bigcypher.data()));
  EXPECT_EQ(0, GoodPassword(big.data(), 32767, bigcypher.data()));  // beyond what is compared
  cypher.assign(16, 0xAA);
  MakeKeyCypher(nullptr, 1, cypher.data(), 16);
  EXPECT_EQ(std::vector<unsigned char>(16, 0xAA), cypher);
}

TEST_F(KeyCypher, NegativeCountIsNotAKeyCypher) {
  unsigned char cypher[16] = {1, 2, 3, 4, 0xFE, 0xFF, 0, 0};
  EXPECT_EQ(0, KeyCypherSizeOf(cypher));
  EXPECT_EQ(0, GoodPassword(reinterpret_cast<const unsigned char*>(""), 0, cypher));
  char text[64] = "stale";
  KeyCypherStringOf(cypher, text, sizeof text);
  EXPECT_STREQ("", text);
  EXPECT_EQ(0, KeyCypherSizeOf(nullptr));
}

}  // namespace
