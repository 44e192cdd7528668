// tests/scrambling/cypherstring_test.cpp
#include <qxcommon/scrambling.h>

#include <gtest/gtest.h>

#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "codecs/guarded.h"
#include "scrambling/clock_fixture.h"

namespace {

using CypherString = qx::test::FixedClock;
using qx::test::Guarded;

std::string MakeStr(const std::string& text, size_t size = 8192) {
  std::string out(size, '#');
  MakeKeyCypherStr(text.c_str(), out.data(), static_cast<unsigned>(out.size()));
  return out.c_str();
}

std::string Password(const std::string& text, size_t size = 4096) {
  std::string out(size, '#');
  GetPasswordFromKeyCypherStr(text.c_str(), out.data(), static_cast<unsigned>(out.size()));
  return out.c_str();
}

TEST_F(CypherString, KnownAnswerAndRoundTrip) {
  const std::string s = MakeStr("abc");
  EXPECT_EQ("786553F10006EB51881378B2", s);  // key, n = 6, three scrambled units
  EXPECT_EQ(1, StrIsKeyCypher(s.c_str()));
  EXPECT_EQ("abc", Password(s));
  std::string lower = s;
  for (char& c : lower) c = static_cast<char>(tolower(c));
  EXPECT_EQ("abc", Password(lower));  // digits are read in either case
}

TEST(StrIsKeyCypher, Forms) {
  struct Row { const char* text; int rc; };
  const Row rows[] = {
      {"000000000000", 1},        // n = 0
      {"00000000000", 0},         // 11 digits
      {"0000000000000", 0},       // 13 digits
      {"00000000000141", 1},      // n = 1 and one data byte
      {"00000000000241", 0},      // n = 2 but one data byte
      {"0000000000g0", 0},
      {"00000000000g41", 0},
      {"abcdefAB0000", 1},        // digits in either case
      {"00000000FFFE0000", 0},    // n = -2: a plain text, not a key cypher
      {"000000008000", 0},        // n = -32768
      {"000000007FFF", 0},        // n = 32767 without its data
      {"0000000000001234", 1},    // n = 0 accepts any data digits
      {"", 0},
  };
  for (const Row& r : rows) EXPECT_EQ(r.rc, StrIsKeyCypher(r.text)) << r.text;
  EXPECT_EQ(0, StrIsKeyCypher(nullptr));
}

TEST_F(CypherString, PlainTextPassesThrough) {
  EXPECT_EQ("plain text", Password("plain text"));
  EXPECT_EQ("00000000FFFE0000", Password("00000000FFFE0000"));
  EXPECT_EQ("plai", Password("plain text", 5));  // cut to size - 1
  std::string out(16, '#');
  GetStringFromKeyCypherStr("plain", out.data(), 16);
  EXPECT_STREQ("plain", out.c_str());
  EXPECT_EQ(std::string(10, '\0'), out.substr(6));  // out was cleared first
}

TEST_F(CypherString, StringThatDoesNotFitGivesEmptyNotHex) {
  const std::string s = MakeStr("abc");  // a record of 12 bytes
  for (unsigned size : {1u, 6u, 11u}) {
    SCOPED_TRACE(testing::Message() << "size " << size);
    Guarded out(size);
    GetPasswordFromKeyCypherStr(s.c_str(), out.data(), size);
    EXPECT_EQ(std::string(size, '\0'), out.Bytes());
    EXPECT_TRUE(out.GuardsIntact());
  }
  EXPECT_EQ("abc", Password(s, 12));
  Guarded none(0);
  GetPasswordFromKeyCypherStr(s.c_str(), none.data(), 0);
  EXPECT_TRUE(none.GuardsIntact());
}

TEST_F(CypherString, EveryKeyRecoversTheText) {
  // Scrambled data end in a zero, or hold two adjacent zeros, for about one
  // key in 256; reading back must not depend on that.
  int refused_by_decrypt = 0;
  for (uint32_t k = 0; k < 4096; ++k) {
    now = static_cast<time_t>(k) << 8;
    ticks = k * 2654435761u;
    for (const char* pw : {"abc", "secret123", "P@ssw0rd!x"}) {
      const std::string s = MakeStr(pw);
      ASSERT_EQ(pw, Password(s)) << s;
      unsigned char rec[2050] = {};
      ASSERT_EQ(1, KeyCypherValueOf(s.c_str(), rec, 2048));
      const int n = KeyCypherSizeOf(rec) - 6;
      const uint32_t key32 = uint32_t{rec[0]} | uint32_t{rec[1]} << 8 | uint32_t{rec[2]} << 16 | uint32_t{rec[3]} << 24;
      const long key = static_cast<long>(key32);
      if (encrDecrypt(key, reinterpret_cast<char*>(rec + 6), n) == nullptr) ++refused_by_decrypt;
    }
  }
  EXPECT_GT(refused_by_decrypt, 0) << "no key exercised the case";
}

TEST_F(CypherString, RoundTripsRandomTexts) {
  std::mt19937 rng(9);
  std::uniform_int_distribution<int> byte(1, 255), len(0, 1100);
  for (int i = 0; i < 200; ++i) {
    ticks = static_cast<uint32_t>(rng());
    std::string text(static_cast<size_t>(len(rng)), '\0');
    for (char& c : text) c = static_cast<char>(byte(rng));
    const std::string s = MakeStr(text);
    const size_t kept = text.size() < 1020 ? text.size() : 1020;  // the record holds 1020 characters
    ASSERT_EQ(12 + 4 * kept, s.size());
    ASSERT_EQ(text.substr(0, kept), Password(s));
  }
}

TEST_F(CypherString, MakeOutputSizes) {
  // "abc" needs 24 digits and a NUL.
  struct Row { unsigned size; bool written; };
  const Row rows[] = {{25, true}, {24, false}, {13, false}, {12, false}, {1, false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "size " << r.size);
    Guarded out(r.size);
    MakeKeyCypherStr("abc", out.data(), r.size);
    EXPECT_EQ(r.written ? "786553F10006EB51881378B2" : "", std::string(out.data()));
    EXPECT_TRUE(out.GuardsIntact());
  }
  Guarded none(0);
  MakeKeyCypherStr("abc", none.data(), 0);
  EXPECT_TRUE(none.GuardsIntact());
  MakeKeyCypherStr(nullptr, none.data(), 0);
  // A text beyond 2047 characters is taken in part, never overrun.
  EXPECT_EQ(12u + 4 * 1020, MakeStr(std::string(5000, 'q')).size());
}

TEST_F(CypherString, KeyCypherStringOfSizes) {
  unsigned char cypher[16];
  const unsigned char data[] = {0xAB, 0xCD};
  MakeKeyCypher(data, 2, cypher, sizeof cypher);
  struct Row { unsigned size; const char* text; };
  const Row rows[] = {{17, "786553F10002"}, {16, ""}, {13, ""}, {12, ""}};  // 2n + 12 = 16
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "size " << r.size);
    Guarded out(r.size);
    KeyCypherStringOf(cypher, out.data(), r.size);
    EXPECT_EQ(0, strncmp(r.text, out.data(), strlen(r.text)));
    EXPECT_EQ(r.size == 17 ? 16u : 0u, strlen(out.data()));
    EXPECT_TRUE(out.GuardsIntact());
  }
  // Through the string form and back, the record is the same.
  char text[17];
  KeyCypherStringOf(cypher, text, sizeof text);
  unsigned char back[16];
  memset(back, 0, sizeof back);
  EXPECT_EQ(1, KeyCypherValueOf(text, back, sizeof back));
  EXPECT_EQ(0, memcmp(cypher, back, 8));
  EXPECT_EQ(-1, KeyCypherValueOf(text, back, 7));   // the record needs 8
  EXPECT_EQ(-1, KeyCypherValueOf(text, back, 5));
  EXPECT_EQ(-1, KeyCypherValueOf("zz", back, 16));
  EXPECT_EQ(-1, KeyCypherValueOf(nullptr, back, 16));
  EXPECT_EQ(-1, KeyCypherValueOf(text, nullptr, 16));
}

TEST_F(CypherString, LongestRecordsStayInTheirBuffers) {
  // n = 2041 and 2042 fill the 2048-byte working record with no zero pair
  // left inside it; reading them must stay in bounds.
  std::mt19937 rng(4);
  for (int n : {2040, 2041, 2042, 2043}) {
    SCOPED_TRACE(testing::Message() << "n " << n);
    char head[13];
    snprintf(head, sizeof head, "0000ABCD%04X", static_cast<unsigned>(n));
    std::string s = head;
    for (int i = 0; i < n; ++i) s += "11";
    Guarded out(4096);
    GetPasswordFromKeyCypherStr(s.c_str(), out.data(), 4096);
    EXPECT_TRUE(out.GuardsIntact());
    if (n + 6 <= 2048) {
      EXPECT_LE(strlen(out.data()), static_cast<size_t>(n / 2));
    } else {
      EXPECT_STREQ("", out.data());  // a real key cypher, too big for the record
    }
    Guarded raw(4096);
    GetStringFromKeyCypherStr(s.c_str(), raw.data(), 4096);
    EXPECT_TRUE(raw.GuardsIntact());
  }
}

TEST_F(CypherString, StringPayloadIsTheRawBytes) {
  unsigned char rec[32];
  const unsigned char data[] = {'h', 'i', 0xE9};
  MakeKeyCypher(data, 3, rec, sizeof rec);
  char text[64];
  KeyCypherStringOf(rec, text, sizeof text);
  char out[16];
  GetStringFromKeyCypherStr(text, out, sizeof out);
  EXPECT_STREQ("hi\xE9", out);
  // A text payload starts with the zero high byte of its first unit.
  const std::string s = MakeStr("abc");
  GetStringFromKeyCypherStr(s.c_str(), out, sizeof out);
  EXPECT_STREQ("", out);
  // Characters from 0x80 up are sign-extended units and come back unchanged.
  EXPECT_EQ("\xE9t\xE9", Password(MakeStr("\xE9t\xE9")));
  unsigned char units[8] = {};
  ASSERT_EQ(1, KeyCypherValueOf(MakeStr("\xE9").c_str(), units, sizeof units));
  encrEncrypt(static_cast<long>(KeyNow()), reinterpret_cast<char*>(units + 6), 2);
  EXPECT_EQ(0xFF, units[6]);
  EXPECT_EQ(0xE9, units[7]);
}

}  // namespace
