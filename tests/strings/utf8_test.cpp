// tests/strings/utf8_test.cpp — the library's own UTF-8 coder.
#include <qxcommon/strings.h>

#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <vector>

namespace {

// The form each 16-bit unit must be encoded as, computed independently of the
// coder from the code-point ranges.
std::vector<unsigned char> Expected(unsigned u) {
  if (u < 0x80) return {static_cast<unsigned char>(u)};
  // Dividing by 64 and taking the remainder splits off the low six bits. For 0xE9 (233), 233 / 64
  // is 3 and 233 % 64 is 41, which gives 0xC3 0xA9.
  if (u < 0x800) return {static_cast<unsigned char>(0xC0 + u / 64), static_cast<unsigned char>(0x80 + u % 64)};
  // Surrogates take this branch like every other unit from 0x800 up. For 0x20AC (8364) the parts
  // are 2, 130 % 64 = 2 and 44, giving 0xE2 0x82 0xAC.
  return {static_cast<unsigned char>(0xE0 + u / 4096), static_cast<unsigned char>(0x80 + u / 64 % 64),
          static_cast<unsigned char>(0x80 + u % 64)};
}

// Starts at 1 because a zero unit ends a text read with count -1, so it has no encoded form to
// compare.
TEST(Utf8, EveryUnitEncodesAndDecodesBack) {
  for (unsigned u = 1; u <= 0xFFFF; ++u) {
    const unsigned short src[2] = {static_cast<unsigned short>(u), 0};
    const std::vector<unsigned char> want = Expected(u);
    // Room for the longest form, three bytes, and its NUL. The non-zero fill lets the terminator
    // check below show that the coder itself wrote the zero.
    char bytes[4] = {1, 1, 1, 1};
    // Exactly the room the form and the NUL need, and one byte less.
    ASSERT_EQ(-1, xUnicodeToUTF8(bytes, src, static_cast<unsigned>(want.size()), -1)) << std::hex << u;
    // The capacity includes the NUL: 0x20AC is refused with 3 and accepted with 4.
    ASSERT_EQ(0, xUnicodeToUTF8(bytes, src, static_cast<unsigned>(want.size() + 1), -1)) << std::hex << u;
    ASSERT_EQ(0, memcmp(bytes, want.data(), want.size())) << std::hex << u;
    ASSERT_EQ('\0', bytes[want.size()]);
    unsigned short back[2] = {0xAAAA, 0xAAAA};
    // A capacity of 2 is exactly one unit and its terminator.
    ASSERT_EQ(0, xUTF8ToUnicode(back, bytes, 2, -1)) << std::hex << u;
    ASSERT_EQ(u, back[0]);
    ASSERT_EQ(0, back[1]);
  }
}

// Decodes exactly `n` bytes from an exact-size heap copy (no NUL after them),
// so ASan catches any read outside the count.
int DecodeExact(const unsigned char* bytes, size_t n, unsigned short* out, unsigned cap) {
  std::unique_ptr<char[]> exact(new char[n == 0 ? 1 : n]);
  memcpy(exact.get(), bytes, n);
  // The bytes have no terminator, so the count alone must stop the decoder.
  return xUTF8ToUnicode(out, exact.get(), cap, static_cast<int>(n));
}

// Tries each single byte and each pair, but triples only behind a three-byte lead and a valid
// second byte: 16 * 64 * 256 = 262144 of them. Overlong forms and encoded surrogates are expected
// to decode.
TEST(Utf8, EveryOneToThreeByteSequence) {
  // The reference verdict per sequence, from the form table.
  auto cont = [](unsigned b) { return (b & 0xC0) == 0x80; };
  unsigned short out[4];
  for (unsigned a = 0; a < 256; ++a) {
    const unsigned char one[1] = {static_cast<unsigned char>(a)};
    const int rc = DecodeExact(one, 1, out, 4);
    if (a < 0x80) {
      ASSERT_EQ(0, rc) << a;
      ASSERT_EQ(a, out[0]);
      // A zero byte ends the text, so its terminator lands in out[0]; another ASCII byte is stored
      // first and the terminator follows in out[1].
      ASSERT_EQ(0, out[a == 0 ? 0 : 1]);
    } else {
      ASSERT_EQ(-1, rc) << a;  // a continuation, a cut sequence, or an unsupported lead
    }
    for (unsigned b = 0; b < 256; ++b) {
      const unsigned char two[2] = {static_cast<unsigned char>(a), static_cast<unsigned char>(b)};
      const int rc2 = DecodeExact(two, 2, out, 4);
      if (a >= 0xC0 && a < 0xE0) {
        if (cont(b)) {
          ASSERT_EQ(0, rc2);
          // 0xC3 0xA9 gives 3 << 6 | 0x29 = 0xE9. The overlong 0xC1 0x81 passes too, as 0x41.
          ASSERT_EQ((a & 0x1F) << 6 | (b & 0x3F), out[0]);
          ASSERT_EQ(0, out[1]);
        } else {
          ASSERT_EQ(-1, rc2) << a << " " << b;
        }
      } else if (a >= 0xE0 && a < 0xF0) {
        ASSERT_EQ(-1, rc2) << a << " " << b;  // cut by the count
        if (!cont(b)) continue;
        for (unsigned c = 0; c < 256; ++c) {
          const unsigned char three[3] = {static_cast<unsigned char>(a), static_cast<unsigned char>(b),
                                          static_cast<unsigned char>(c)};
          const int rc3 = DecodeExact(three, 3, out, 4);
          if (cont(c)) {
            ASSERT_EQ(0, rc3);
            // 0xE2 0x82 0xAC gives 0x2000 | 0x80 | 0x2C = 0x20AC.
            ASSERT_EQ((a & 0x0F) << 12 | (b & 0x3F) << 6 | (c & 0x3F), out[0]);
          } else {
            ASSERT_EQ(-1, rc3);
          }
        }
      }
    }
  }
}

TEST(Utf8, DecodeCases) {
  // A successful row lists its terminating 0 in `units`. A failing row lists just the units
  // expected to remain in the output, and an empty list compares none.
  struct Row { const char* what; const char* src; int count; unsigned cap; int rc; std::vector<unsigned short> units; };
  const Row rows[] = {
      {"ascii, e-acute, euro", "A\xC3\xA9\xE2\x82\xAC", -1, 8, 0, {0x41, 0xE9, 0x20AC, 0}},
      {"four-byte lead", "\xF0\x9F\x98\x80", -1, 8, -1, {}},
      {"lone continuation", "\x80", -1, 8, -1, {}},
      {"NUL continuation", "\xC3", -1, 8, -1, {}},
      {"overlong A", "\xC1\x81", -1, 8, 0, {0x41, 0}},
      {"encoded surrogate", "\xED\xA0\xBD", -1, 8, 0, {0xD83D, 0}},
      {"count cuts", "abcdef", 3, 8, 0, {'a', 'b', 'c', 0}},
      {"NUL ends early", "ab\0cd", 5, 8, 0, {'a', 'b', 0}},
      {"room for one", "a", -1, 2, 0, {'a', 0}},
      {"no room for two", "ab", -1, 2, -1, {'a'}},
      {"no room at all", "", -1, 0, -1, {}},
      {"empty", "", -1, 1, 0, {0}},
      {"count zero", "abc", 0, 1, 0, {0}},
      {"units before a failure stay", "ab\xFF", -1, 8, -1, {'a', 'b'}},
      {"long ascii run", "abcdefghijklmnopqrstuvwxyz", -1, 27, 0,
       {'a','b','c','d','e','f','g','h','i','j','k','l','m','n','o','p','q','r','s','t','u','v','w','x','y','z',0}},
      {"long ascii run, one unit short", "abcdefghijklmnopqrstuvwxyz", -1, 26, -1, {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    unsigned short out[32];
    // The fill marks untouched units, which the capacity check below relies on.
    for (auto& u : out) u = 0xBEEF;
    EXPECT_EQ(r.rc, xUTF8ToUnicode(out, r.src, r.cap, r.count));
    for (size_t i = 0; i < r.units.size(); ++i) EXPECT_EQ(r.units[i], out[i]) << i;
    // For a failing row the unit just past the capacity must still hold the fill: "ab" with
    // capacity 2 may not touch out[2]. The bound on `cap` keeps the index inside `out`.
    if (r.rc == -1 && r.cap < 32) {
      EXPECT_EQ(0xBEEF, out[r.cap]) << "wrote beyond the capacity";
    }
  }
  unsigned short out[4];
  // A null destination or source is expected to return 0, not -1.
  EXPECT_EQ(0, xUTF8ToUnicode(nullptr, "a", 4, -1));
  EXPECT_EQ(0, xUTF8ToUnicode(out, nullptr, 4, -1));
}

TEST(Utf8, EncodeCases) {
  // A null `bytes` marks a row whose output is not compared. The capacity counts bytes including
  // the NUL, so the surrogate pair, three bytes for each half, needs 7.
  struct Row { const char* what; std::vector<unsigned short> src; int count; unsigned cap; int rc; const char* bytes; };
  const Row rows[] = {
      {"euro needs four", {0x20AC, 0}, -1, 4, 0, "\xE2\x82\xAC"},
      {"euro in three fails", {0x20AC, 0}, -1, 3, -1, nullptr},
      {"surrogate pair, six bytes", {0xD83D, 0xDE00, 0}, -1, 7, 0, "\xED\xA0\xBD\xED\xB8\x80"},
      {"lone low surrogate", {0xDC00, 0}, -1, 4, 0, "\xED\xB0\x80"},
      {"0xFFFF", {0xFFFF, 0}, -1, 4, 0, "\xEF\xBF\xBF"},
      {"count cuts", {'a', 'b', 'c', 'd', 'e', 'f', 0}, 3, 8, 0, "abc"},
      {"zero unit ends early", {'a', 0, 'b', 0}, 3, 8, 0, "a"},
      {"no room for the NUL", {'a', 'b', 0}, -1, 2, -1, nullptr},
      {"capacity zero", {0}, -1, 0, -1, nullptr},
      {"ascii run", {'a','b','c','d','e','f','g','h','i', 0}, -1, 10, 0, "abcdefghi"},
      {"ascii run without room", {'a','b','c','d','e','f','g','h','i', 0}, -1, 9, -1, nullptr},
      {"mixed run", {'a','b',0xE9,'d','e','f','g', 0x7FF, 0}, -1, 12, 0, "ab\xC3\xA9" "defg\xDF\xBF"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    char out[32];
    memset(out, 0x55, sizeof out);
    EXPECT_EQ(r.rc, xUnicodeToUTF8(out, r.src.data(), r.cap, r.count));
    if (r.bytes != nullptr) {
      // The string comparison reads up to the NUL, so it covers the terminator as well as the
      // bytes.
      EXPECT_STREQ(r.bytes, out);
    }
    // Unlike the decode table, this guard also runs for the rows that succeed.
    if (r.cap < 32) {
      EXPECT_EQ(0x55, out[r.cap]) << "wrote beyond the capacity";
    }
  }
  char out[4];
  const unsigned short a[2] = {'a', 0};
  EXPECT_EQ(0, xUnicodeToUTF8(nullptr, a, 4, -1));
  EXPECT_EQ(0, xUnicodeToUTF8(out, nullptr, 4, -1));
}

}  // namespace
