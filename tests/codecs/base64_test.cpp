// tests/codecs/base64_test.cpp
#include <qxcommon/codecs.h>

#include <gtest/gtest.h>

#include <string.h>

#include <random>
#include <string>

#include "codecs/base64_seam.h"
#include "codecs/guarded.h"
#include "support/process.h"

namespace {

using qx::test::Guarded;

std::string Encode(const std::string& text) {
  std::string out(4 * (text.size() / 3 + 1) + 1, '#');
  EXPECT_EQ(0, EncodeBase64(text.c_str(), out.data(), static_cast<unsigned int>(out.size())));
  return out.c_str();
}

std::string Decode(const std::string& text) {
  std::string out(text.size() + 1, '#');
  EXPECT_EQ(0, DecodeBase64(text.c_str(), out.data(), static_cast<unsigned int>(out.size())));
  return out.c_str();
}

// NUL-free bytes of every other value, so the text codec sees all of them.
std::string RandomText(std::mt19937& rng, size_t n) {
  std::uniform_int_distribution<int> byte(1, 255);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(byte(rng));
  return s;
}

// Each of the coder's paths (scalar, 16 lanes, 32 lanes) must give the same
// results; the processor decides which of them the default takes.
class Base64Lanes : public testing::TestWithParam<int> {
 protected:
  void SetUp() override { qx::codecs::testing::LimitBase64Vectors(GetParam()); }
  void TearDown() override { qx::codecs::testing::LimitBase64Vectors(32); }
};
INSTANTIATE_TEST_SUITE_P(Paths, Base64Lanes, testing::Values(0, 16, 32));

TEST(Base64, KnownAnswers) {
  struct Row { const char* text; const char* base64; };
  const Row rows[] = {
      {"", ""}, {"M", "TQ=="}, {"Ma", "TWE="}, {"Man", "TWFu"},
      {"\xFF\xFE\xFD", "//79"},  // bytes with the top bit set stay inside the alphabet
      {"\xE9t\xE9", "6XTp"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.base64);
    EXPECT_EQ(r.base64, Encode(r.text));
    EXPECT_EQ(r.text, Decode(r.base64));
  }
}

TEST(Base64, MalformedInputDecodesWithoutComplaint) {
  struct Row { const char* base64; const char* text; };
  const Row rows[] = {
      {"TQ", "M"},          // no padding: the complete pair stays
      {"TWE", "Ma"},
      {"T", ""},            // a lone character makes no byte
      {"TWFuT", "Man"},
      {"AAAA", ""},         // the first decoded byte is 0
      {"TQBB", "M"},        // the text ends at the first decoded 0
      {"TQ==TWFu", "M"},    // decoding ends at the first pad
      {"TWE=TWFu", "Ma"},
      {"==", "\xB6"},       // "=" where data belong counts as "t"
      {"t", ""},
      {"TW\nFu", "MkE"},  // a line break is not skipped: it counts as "t"
      {"\x80\xFF", "\xB6"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.base64);
    EXPECT_EQ(r.text, Decode(r.base64));
  }
}

TEST(Base64, ResultThatDoesNotFitLeavesOutUntouched) {
  struct Row { bool encode; const char* in; unsigned size; int rc; };
  const Row rows[] = {
      {false, "TWFu", 3, -1}, {false, "TWFu", 4, 0},
      {true, "Man", 4, -1},   {true, "Man", 5, 0},
      {true, "", 1, 0},       {false, "", 1, 0},
      {true, "M", 0, -1},     {false, "TQ==", 0, -1},  // size 0 is a failure, not a silent success
      // The decoder's first bound says "may not fit", the exact count says it does.
      {false, "TQ==", 2, 0},  {false, "TWFuTQ==", 5, 0}, {false, "TWFuTQ==", 4, -1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << (r.encode ? "encode " : "decode ") << r.in << " size " << r.size);
    Guarded out(r.size);
    const int rc = r.encode ? EncodeBase64(r.in, out.data(), r.size) : DecodeBase64(r.in, out.data(), r.size);
    EXPECT_EQ(r.rc, rc);
    EXPECT_TRUE(out.GuardsIntact());
    if (rc == -1) {
      EXPECT_EQ(std::string(r.size, Guarded::kFill), out.Bytes());
    } else {
      // The text, then NULs to the end of the buffer.
      const std::string text = out.Bytes().c_str();
      EXPECT_EQ(std::string(r.size - text.size(), '\0'), out.Bytes().substr(text.size()));
    }
  }
}

TEST(Base64, NullPointersAreFailures) {
  char out[8] = "x";
  EXPECT_EQ(-1, EncodeBase64(nullptr, out, sizeof out));
  EXPECT_EQ(-1, DecodeBase64(nullptr, out, sizeof out));
  EXPECT_EQ(-1, EncodeBase64("M", nullptr, sizeof out));
  EXPECT_EQ(-1, DecodeBase64("TQ==", nullptr, sizeof out));
  EXPECT_STREQ("x", out);
}

TEST_P(Base64Lanes, AgreesWithCoreutils) {
  std::mt19937 rng(7);
  for (size_t n : {1u, 2u, 3u, 4u, 57u, 58u, 59u, 1000u, 4099u}) {
    SCOPED_TRACE(testing::Message() << n << " bytes");
    const std::string text = RandomText(rng, n);
    const auto enc = qx::test::RunProcess({"/usr/bin/base64", "-w", "0"}, text);
    ASSERT_EQ(0, enc.exit_code) << enc.err;
    const std::string ours = Encode(text);
    EXPECT_EQ(enc.out, ours);
    const auto dec = qx::test::RunProcess({"/usr/bin/base64", "-d"}, ours);
    ASSERT_EQ(0, dec.exit_code) << dec.err;
    EXPECT_EQ(dec.out, Decode(ours));
  }
}

// A plain reading of the decoding rules, one group at a time.
std::string ModelDecode(const std::string& s) {
  static const char a[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  auto v = [](char c) -> unsigned {
    const char* p = c == '\0' ? nullptr : strchr(a, c);
    return p == nullptr ? 45u : static_cast<unsigned>(p - a);
  };
  std::string out;
  for (size_t i = 0; i + 1 < s.size(); i += 4) {
    unsigned char b = static_cast<unsigned char>(v(s[i]) << 2 | v(s[i + 1]) >> 4);
    if (b == 0) break;
    out += static_cast<char>(b);
    if (i + 2 >= s.size() || s[i + 2] == '=') break;
    b = static_cast<unsigned char>(v(s[i + 1]) << 4 | v(s[i + 2]) >> 2);
    if (b == 0) break;
    out += static_cast<char>(b);
    if (i + 3 >= s.size() || s[i + 3] == '=') break;
    b = static_cast<unsigned char>(v(s[i + 2]) << 6 | v(s[i + 3]));
    if (b == 0) break;
    out += static_cast<char>(b);
  }
  return out;
}

// The wide paths against the scalar one, byte for byte over the whole
// buffer (result, NUL, cleared rest) and its guards: every length up to a
// few blocks of each width, buffers from too small to roomy, and Base64
// with a stray pad, foreign character or "A" run (a 0 byte) dropped in.
// The wide decoders write ahead of their verdict; this is where a write
// past the buffer or a stale byte left behind would show.
TEST(Base64, WidePathsMatchTheScalarPathByteForByte) {
  struct Outcome {
    int rc;
    std::string bytes;
    bool guards;
  };
  const auto run = [](int lanes, bool encode, const std::string& in, size_t size) {
    qx::codecs::testing::LimitBase64Vectors(lanes);
    Guarded out(size);
    const unsigned n = static_cast<unsigned>(size);
    const int rc = encode ? EncodeBase64(in.c_str(), out.data(), n) : DecodeBase64(in.c_str(), out.data(), n);
    qx::codecs::testing::LimitBase64Vectors(32);
    return Outcome{rc, out.Bytes(), out.GuardsIntact()};
  };
  std::mt19937 rng(23);
  const char* const stray[] = {"=", "\n", "\xE9", "AAAA", "==", "-"};
  for (size_t n = 0; n <= 400; ++n) {
    const std::string text = RandomText(rng, n);
    std::string b64 = Encode(text);
    if (n % 3 == 1 && !b64.empty()) {
      const char* d = stray[rng() % 6];
      b64.replace(rng() % b64.size(), strlen(d), d);
    }
    const size_t enc_need = (n + 2) / 3 * 4 + 1;
    for (size_t size : {enc_need - 1, enc_need, enc_need + 1 + rng() % 64}) {
      const Outcome scalar = run(0, true, text, size);
      for (int lanes : {16, 32}) {
        const Outcome wide = run(lanes, true, text, size);
        ASSERT_TRUE(wide.guards) << "encode " << n << " bytes into " << size << ", " << lanes << " lanes";
        ASSERT_EQ(scalar.rc, wide.rc) << "encode " << n << " bytes into " << size;
        ASSERT_EQ(scalar.bytes, wide.bytes) << "encode " << n << " bytes into " << size << ", " << lanes << " lanes";
      }
    }
    const size_t dec_need = ModelDecode(b64).size() + 1;
    for (size_t size : {dec_need - 1, dec_need, dec_need + 1 + rng() % 64}) {
      if (size == 0) continue;
      const Outcome scalar = run(0, false, b64, size);
      for (int lanes : {16, 32}) {
        const Outcome wide = run(lanes, false, b64, size);
        ASSERT_TRUE(wide.guards) << "decode " << b64 << " into " << size << ", " << lanes << " lanes";
        ASSERT_EQ(scalar.rc, wide.rc) << "decode " << b64 << " into " << size;
        ASSERT_EQ(scalar.bytes, wide.bytes) << "decode " << b64 << " into " << size << ", " << lanes << " lanes";
      }
    }
  }
}

// Long inputs go through the wide path in blocks; a character that ends or
// changes the decoding must be honoured wherever it falls in a block.

TEST_P(Base64Lanes, DisruptionAtEveryPositionOfALongText) {
  std::mt19937 rng(13);
  const std::string clean = Encode(RandomText(rng, 150));  // 200 characters
  const char* const disruptions[] = {"=", "\n", "t", "\xE9", "AA", "A", "==", "/+"};
  for (const char* d : disruptions) {
    for (size_t at = 0; at < clean.size(); ++at) {
      std::string text = clean;
      text.replace(at, strlen(d), d);
      text.resize(clean.size());
      ASSERT_EQ(ModelDecode(text), Decode(text)) << "\"" << d << "\" at " << at;
      // Cut short at every length, too.
      const std::string cut = clean.substr(0, at);
      ASSERT_EQ(ModelDecode(cut), Decode(cut)) << "cut at " << at;
    }
  }
}

// Every byte value inside a block of a long text, at each place of a group.
TEST_P(Base64Lanes, EveryByteValueInsideALongText) {
  std::mt19937 rng(17);
  const std::string clean = Encode(RandomText(rng, 150));
  for (int c = 1; c < 256; ++c) {
    for (size_t at : {16u, 17u, 18u, 19u, 47u}) {
      std::string text = clean;
      text[at] = static_cast<char>(c);
      ASSERT_EQ(ModelDecode(text), Decode(text)) << "byte " << c << " at " << at;
    }
  }
}

TEST_P(Base64Lanes, RoundTripsRandomText) {
  std::mt19937 rng(11);
  for (size_t n = 0; n < 200; ++n) {
    const std::string text = RandomText(rng, n);
    ASSERT_EQ(text, Decode(Encode(text))) << n << " bytes";
  }
}

}  // namespace
