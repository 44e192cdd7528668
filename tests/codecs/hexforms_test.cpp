// tests/codecs/hexforms_test.cpp — bytes as hexadecimal text and back.
#include <gtest/gtest.h>
#include <qxcommon/codecs.h>
#include <stdio.h>
#include <stdlib.h>

#include <memory>
#include <string>
#include <vector>

#include "guarded.h"

namespace {

using qx::test::Guarded;

// Checks the conversion of bytes to hexadecimal text and back, from whole buffers down to a single
// digit. Asciify output is compared with snprintf and then fed to Binify, so the two directions
// vouch for each other over all byte values. The tables for Binify and TOHEX also pin down what is
// left in the output when the text is bad.
TEST(Asciify, UpperCaseHighNibbleFirst) {
  const unsigned char bytes[] = {0x00, 0xAB};
  // Two digits for each of the 2 bytes plus the terminator make exactly 5.
  Guarded out(5);
  Asciify(out.data(), bytes, 2);
  EXPECT_EQ(std::string("00AB\0", 5), out.Bytes());
  // A count of 0 still writes the terminator, over the '0' left by the previous call.
  Asciify(out.data(), bytes, 0);
  EXPECT_EQ('\0', out.data()[0]);
  EXPECT_TRUE(out.GuardsIntact());

  Guarded untouched(5);
  Asciify(untouched.data(), nullptr, 2);
  Asciify(nullptr, bytes, 2);
  EXPECT_EQ("#####", untouched.Bytes());
}

TEST(Asciify, EveryByteRoundTripsThroughBinify) {
  unsigned char all[256];
  for (int i = 0; i < 256; ++i) all[i] = static_cast<unsigned char>(i);
  char text[513];
  Asciify(text, all, 256);
  for (int i = 0; i < 256; ++i) {
    char expect[3];
    snprintf(expect, sizeof expect, "%02X", i);
    ASSERT_EQ(std::string(expect), std::string(text + 2 * i, 2)) << i;
  }
  unsigned char back[256] = {};
  // The count covers the 512 digits and leaves out the NUL at text[512].
  EXPECT_EQ(back, Binify(back, text, 512));
  EXPECT_EQ(0, memcmp(all, back, 256));
}

TEST(Binify, DecodesPairsAndRejectsBadText) {
  struct Row { const char* text; size_t n; bool ok; std::vector<unsigned char> decoded; };
  const Row rows[] = {
      {"0aFF", 4, true, {0x0A, 0xFF}},
      {"0aFF", 2, true, {0x0A}},
      {"", 0, true, {}},
      {"0g", 2, false, {}},
      {"g0", 2, false, {}},
      {"0aF", 3, false, {0x0A}},       // odd count: the pairs are decoded, the last is not
      {"1234", 5, false, {0x12, 0x34}},
      {"ab", 4, false, {0xAB}},        // the NUL of a short text stops it
      {"a", 2, false, {}},
      {" 1", 2, false, {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.text << " n=" << r.n);
    // The text is copied to a block of its exact size, so a read past its NUL
    // is a sanitizer finding.
    const size_t len = strlen(r.text) + 1;
    std::unique_ptr<char[]> text(new char[len]);
    memcpy(text.get(), r.text, len);
    unsigned char out[8];
    memset(out, 0xEE, sizeof out);
    unsigned char* res = Binify(out, text.get(), r.n);
    EXPECT_EQ(r.ok ? out : nullptr, res);
    EXPECT_EQ(r.decoded, std::vector<unsigned char>(out, out + r.decoded.size()));
    // The byte after the expected ones must keep its 0xEE fill. This shows that a pair such as
    // "0g" stores nothing, not even the value of its good first digit.
    EXPECT_EQ(0xEE, out[r.decoded.size()]);
  }
  unsigned char out[2];
  EXPECT_EQ(nullptr, Binify(nullptr, "00", 2));
  EXPECT_EQ(nullptr, Binify(out, nullptr, 2));
}

TEST(TOHEX, DecodesExactlyTwoDigits) {
  struct Row { const char* text; int ok; unsigned char value; };
  const Row rows[] = {
      {"1f", 1, 0x1F}, {"A0x", 1, 0xA0}, {"00", 1, 0x00}, {"fF", 1, 0xFF},
      {"g1", 0, 0x00}, {"1", 0, 0x01}, {"", 0, 0x00}, {"1g", 0, 0x01},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    // A start value that no row expects, so the 0x00 for "g1" proves that the output was cleared.
    // For "1g" the first digit is already stored when the second one fails, which leaves 0x01.
    unsigned char out = 0x77;
    EXPECT_EQ(r.ok, TOHEX(r.text, &out));
    // For an empty text only the return value is checked, not what becomes of the output.
    if (*r.text != '\0') {
      EXPECT_EQ(r.value, out);  // set to 0 first, then filled in digit by digit
    }
  }
  EXPECT_EQ(0, TOHEX(nullptr, nullptr));
  EXPECT_EQ(0, TOHEX("12", nullptr));
}

TEST(A2I, ValueOfHexDigitsZeroForTheRest) {
  for (int c = 0; c < 256; ++c) {
    const char text[2] = {static_cast<char>(c), '\0'};
    char* end = nullptr;
    const long v = strtol(text, &end, 16);
    // strtol moves end past the character only if it is a digit in base 16. For a lone sign, a
    // blank or the NUL it converts nothing, and 0 is expected. Values from 128 up become negative
    // where char is signed.
    EXPECT_EQ(end == text + 1 ? v : 0, A2I(text[0])) << c;
  }
}

}  // namespace
