// tests/strings/utf8_paths_test.cpp — the UTF-8 coder's vector path against
// its scalar path and against a unit-by-unit reference written here, on
// texts built to cut the 32-byte / 16-unit blocks at every place: same result,
// same bytes in the whole destination (nothing past the result touched).
#include <qxcommon/strings.h>

#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "strings/utf8_paths.h"

namespace {

constexpr unsigned short kUnitMark = 0xBEEF;
constexpr unsigned char kByteMark = 0x5A;

// Each unit goes out only when it lies below the capacity; failure leaves
// the units before it.
int ReferenceDecode(unsigned short* dst, const unsigned char* src, size_t n, unsigned cap) {
  size_t i = 0, o = 0;
  auto cont = [&](size_t k) { return i + k < n && (src[i + k] & 0xC0) == 0x80; };
  while (i < n && src[i] != 0) {
    const unsigned a = src[i];
    unsigned unit;
    if (a < 0x80) {
      unit = a;
      i += 1;
    } else if (a >= 0xC0 && a < 0xE0 && cont(1)) {
      unit = (a & 0x1Fu) << 6 | (src[i + 1] & 0x3Fu);
      i += 2;
    } else if (a >= 0xE0 && a < 0xF0 && cont(1) && cont(2)) {
      unit = (a & 0x0Fu) << 12 | (src[i + 1] & 0x3Fu) << 6 | (src[i + 2] & 0x3Fu);
      i += 3;
    } else {
      return -1;
    }
    if (o >= cap) return -1;
    dst[o++] = static_cast<unsigned short>(unit);
  }
  if (o >= cap) return -1;
  dst[o] = 0;
  return 0;
}

int ReferenceEncode(unsigned char* dst, const unsigned short* src, size_t n, unsigned cap) {
  size_t o = 0;
  for (size_t i = 0; i < n && src[i] != 0; ++i) {
    const unsigned u = src[i];
    unsigned char form[3];
    size_t len;
    if (u < 0x80) {
      form[0] = static_cast<unsigned char>(u);
      len = 1;
    } else if (u < 0x800) {
      form[0] = static_cast<unsigned char>(0xC0 | u >> 6);
      form[1] = static_cast<unsigned char>(0x80 | (u & 0x3F));
      len = 2;
    } else {
      form[0] = static_cast<unsigned char>(0xE0 | u >> 12);
      form[1] = static_cast<unsigned char>(0x80 | (u >> 6 & 0x3F));
      form[2] = static_cast<unsigned char>(0x80 | (u & 0x3F));
      len = 3;
    }
    if (o + len > cap) return -1;
    memcpy(dst + o, form, len);
    o += len;
  }
  if (o >= cap) return -1;
  dst[o] = 0;
  return 0;
}

class Utf8Paths : public testing::Test {
 protected:
  void TearDown() override { qx::UtfVectorPath(true); }

  // Decodes `text` (no NUL after it: an exact-size copy, so ASan sees any
  // read past the count) by count, and NUL-terminated by -1, on both paths,
  // at every `stride`th capacity from `phase` (and the last ones always) up
  // to one past the roomy one.
  static void CheckDecode(const std::string& text, unsigned stride = 1, unsigned phase = 0) {
    const size_t n = text.size();
    std::unique_ptr<char[]> exact(new char[n == 0 ? 1 : n]);
    memcpy(exact.get(), text.data(), n);
    std::unique_ptr<char[]> terminated(new char[n + 1]);
    memcpy(terminated.get(), text.data(), n);
    terminated[n] = '\0';
    const size_t nul = strlen(terminated.get());
    for (unsigned cap = 0; cap <= n + 2; ++cap) {
      if (cap % stride != phase % stride && cap + 3 < n) continue;
      for (int by_count = 0; by_count < 2; ++by_count) {
        const char* src = by_count ? exact.get() : terminated.get();
        const int count = by_count ? static_cast<int>(n) : -1;
        std::vector<unsigned short> want(cap, kUnitMark);
        const int want_rc = ReferenceDecode(want.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                            by_count ? n : nul, cap);
        for (const bool vector : {true, false}) {
          qx::UtfVectorPath(vector);
          std::unique_ptr<unsigned short[]> got(new unsigned short[cap == 0 ? 1 : cap]);
          for (unsigned k = 0; k < cap; ++k) got[k] = kUnitMark;
          const int rc = xUTF8ToUnicode(got.get(), src, cap, count);
          ASSERT_EQ(want_rc, rc) << "cap " << cap << " count " << count << (vector ? " vector" : " scalar");
          ASSERT_EQ(0, cap == 0 ? 0 : memcmp(want.data(), got.get(), cap * sizeof(unsigned short)))
              << "cap " << cap << " count " << count << (vector ? " vector" : " scalar");
        }
      }
    }
  }

  static void CheckEncode(const std::vector<unsigned short>& units, unsigned stride = 1, unsigned phase = 0) {
    const size_t n = units.size();
    std::unique_ptr<unsigned short[]> exact(new unsigned short[n == 0 ? 1 : n]);
    if (n != 0) memcpy(exact.get(), units.data(), n * sizeof(unsigned short));
    std::unique_ptr<unsigned short[]> terminated(new unsigned short[n + 1]);
    if (n != 0) memcpy(terminated.get(), units.data(), n * sizeof(unsigned short));
    terminated[n] = 0;
    for (unsigned cap = 0; cap <= 3 * n + 2; ++cap) {
      if (cap % stride != phase % stride && cap + 3 < 3 * n) continue;
      for (int by_count = 0; by_count < 2; ++by_count) {
        const unsigned short* src = by_count ? exact.get() : terminated.get();
        const int count = by_count ? static_cast<int>(n) : -1;
        std::vector<unsigned char> want(cap, kByteMark);
        const int want_rc = ReferenceEncode(want.data(), terminated.get(), n, cap);
        for (const bool vector : {true, false}) {
          qx::UtfVectorPath(vector);
          std::unique_ptr<char[]> got(new char[cap == 0 ? 1 : cap]);
          memset(got.get(), kByteMark, cap);
          const int rc = xUnicodeToUTF8(got.get(), src, cap, count);
          ASSERT_EQ(want_rc, rc) << "cap " << cap << " count " << count << (vector ? " vector" : " scalar");
          ASSERT_EQ(0, cap == 0 ? 0 : memcmp(want.data(), got.get(), cap))
              << "cap " << cap << " count " << count << (vector ? " vector" : " scalar");
        }
      }
    }
  }
};

// Sound forms of one to three bytes, overlong and surrogate ones included.
const char* const kForms[] = {"a", " ", "\x7F", "\xC3\xA9", "\xC2\x80", "\xDF\xBF", "\xC1\x81", "\xC0\x80",
                              "\xE2\x82\xAC", "\xE6\x97\xA5", "\xEF\xBF\xBF", "\xED\xA0\xBD", "\xE0\x80\x80"};
// What breaks a text: a stray continuation, a four-byte lead, 0xFF, a lead
// cut by a following lead or ASCII byte, a NUL.
const char* const kFaults[] = {"\x80", "\xBF", "\xF0\x9F\x98\x80", "\xFF", "\xC3", "\xE2\x82", "\xE2", "\0"};

// Whole forms, at least `bytes` of them.
std::string Repeat(const char* form, size_t bytes) {
  std::string s;
  while (s.size() < bytes) s += form;
  return s;
}

std::string Fault(size_t k) {
  return *kFaults[k] == '\0' ? std::string(1, '\0') : std::string(kFaults[k]);
}

TEST_F(Utf8Paths, DecodeFaultAtEveryPlaceOfTheBlocks) {
  // Runs of each form in turn, with a fault (or a shorter form) put at every
  // offset across three blocks, so every block edge meets it.
  for (const char* form : kForms) {
    SCOPED_TRACE(testing::Message() << "form " << testing::PrintToString(std::string(form)));
    for (size_t at = 0; at <= 72; ++at) {
      // Exactly `at` bytes of sound text before the fault.
      const size_t odd = at % strlen(form);
      const std::string before = std::string(odd, 'x') + Repeat(form, at - odd);
      for (size_t k = 0; k < sizeof kFaults / sizeof kFaults[0]; ++k) {
        const std::string fault = Fault(k);
        const std::string text = before + fault + Repeat(form, 48);
        SCOPED_TRACE(testing::Message() << "at " << at << " fault " << testing::PrintToString(fault));
        // Every fourth capacity, a different one at each offset.
        ASSERT_NO_FATAL_FAILURE(CheckDecode(text, 4, static_cast<unsigned>(at + k)));
      }
      // A sound text of this form cut at every length (sequences cut by the
      // count or the NUL included).
      ASSERT_NO_FATAL_FAILURE(CheckDecode(Repeat(form, 100).substr(0, at + 24), 3, static_cast<unsigned>(at)));
    }
  }
}

TEST_F(Utf8Paths, DecodeRandomMixes) {
  std::mt19937 rng(21);
  for (int round = 0; round < 1500; ++round) {
    std::string text;
    const size_t len = rng() % 130;
    // Mostly sound forms of one script, with other forms and rare faults.
    const size_t main = rng() % (sizeof kForms / sizeof kForms[0]);
    while (text.size() < len) {
      const unsigned pick = rng() % 64;
      if (pick == 0) {
        text += Fault(rng() % (sizeof kFaults / sizeof kFaults[0]));
      } else if (pick < 12) {
        text += kForms[rng() % (sizeof kForms / sizeof kForms[0])];
      } else {
        text += kForms[main];
      }
    }
    if (round % 8 == 0) {
      for (char& c : text) {
        if (rng() % 4 == 0) c = static_cast<char>(rng());
      }
    }
    SCOPED_TRACE(testing::Message() << "round " << round << " " << testing::PrintToString(text));
    ASSERT_NO_FATAL_FAILURE(CheckDecode(text));
  }
}

TEST_F(Utf8Paths, EncodeEveryMixAcrossTheBlocks) {
  // One, two and three-byte units, surrogates, 0xFFFF, and a 0 unit, each
  // placed at every offset of a run of the others.
  const unsigned short kinds[] = {'a', 0x7F, 0x80, 0xE9, 0x7FF, 0x800, 0x65E5, 0xD83D, 0xDE00, 0xFFFF};
  for (const unsigned short base : kinds) {
    for (const unsigned short odd : {static_cast<unsigned short>('z'), static_cast<unsigned short>(0x3A9),
                                     static_cast<unsigned short>(0x20AC), static_cast<unsigned short>(0)}) {
      for (size_t at = 0; at <= 40; ++at) {
        std::vector<unsigned short> units(50, base);
        units[at] = odd;
        SCOPED_TRACE(testing::Message() << std::hex << "base " << base << " odd " << odd << std::dec << " at " << at);
        ASSERT_NO_FATAL_FAILURE(CheckEncode(units, 4, static_cast<unsigned>(at)));
        units.resize(at);
        ASSERT_NO_FATAL_FAILURE(CheckEncode(units, 4, static_cast<unsigned>(at + 1)));
      }
    }
  }
}

TEST_F(Utf8Paths, EncodeRandomMixes) {
  std::mt19937 rng(16);
  for (int round = 0; round < 800; ++round) {
    std::vector<unsigned short> units(rng() % 72);
    const unsigned spread = 1u << (7 + rng() % 10);  // mostly one range: below 0x80 ... any unit
    for (auto& u : units) {
      u = static_cast<unsigned short>(rng() % 16 == 0 ? rng() : rng() % spread);
      if (u == 0 && rng() % 4 != 0) u = 'x';
    }
    SCOPED_TRACE(testing::Message() << "round " << round);
    ASSERT_NO_FATAL_FAILURE(CheckEncode(units));
  }
}

}  // namespace
