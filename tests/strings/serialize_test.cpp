// tests/strings/serialize_test.cpp — string records in an archive.
#include <qxcommon/files.h>
#include <qxcommon/strings.h>

#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "strings/wide.h"
#include "support/sweep.h"
#include "support/tempdir.h"

namespace {

using qx::Wide;
using qx::test::ReadFile;
using qx::test::TempDir;
using qx::test::WriteFile;

// Taking ints allows values above 0x7F in the list, and appending one at a time keeps embedded
// zeros, which a string literal would end at.
std::string Bytes(std::initializer_list<int> b) {
  std::string s;
  for (int x : b) s.push_back(static_cast<char>(x));
  return s;
}

// Reaches the representation, to check the invariants after a load.
template <class Base, class Unit>
class Sound : public Base {
 public:
  // Two rules must hold: the stored length equals the distance to the first zero unit, and a
  // nonzero capacity exceeds the length, so "abc" needs at least 4. A capacity of 0 is exempt from
  // the second.
  static ::testing::AssertionResult Check(const Base& b) {
    const Sound& s = static_cast<const Sound&>(b);
    const Unit* p = s.buffer;
    size_t n = 0;
    while (p[n] != 0) ++n;
    if (n != s.length) return ::testing::AssertionFailure() << "length " << s.length << " text " << n;
    if (s.capacity != 0 && s.length >= s.capacity) return ::testing::AssertionFailure() << "capacity";
    return ::testing::AssertionSuccess();
  }
};

// Returns the file's bytes, so Serialize's own result goes out through the pointer. The checks are
// EXPECT because googletest's ASSERT macros need a function returning void.
template <class S>
std::string Store(const TempDir& dir, S& s, int* result) {
  const std::string path = dir.File("s.bin");
  DFile f;
  EXPECT_EQ(1, f.Open(path.c_str(), "wb"));
  DArchive ar(&f, DArchive::Store, 0);
  *result = s.Serialize(ar);
  // The file is closed before it is read back, so that the image is complete.
  EXPECT_EQ(1, f.Close());
  return ReadFile(path);
}

// Puts the given bytes in a file and loads s from its start; s keeps whatever text the caller gave
// it, which lets the tests see whether a load changed it.
template <class S>
int Load(const TempDir& dir, const std::string& bytes, S& s) {
  const std::string path = dir.File("l.bin");
  EXPECT_TRUE(WriteFile(path, bytes));
  DFile f;
  EXPECT_EQ(1, f.Open(path.c_str(), "rb"));
  DArchive ar(&f, DArchive::Load, 0);
  return s.Serialize(ar);
}

TEST(StringSerialize, RecordImages) {
  TempDir dir;
  int r = 0;
  CCStringSerialize abc("abc");
  EXPECT_EQ(Bytes({4, 0, 0, 0, 'a', 'b', 'c', 0}), Store(dir, abc, &r));
  EXPECT_EQ(1, r);
  CCStringSerialize empty;
  EXPECT_EQ(Bytes({1, 0, 0, 0, 0}), Store(dir, empty, &r));
  C8StringSerialize e8("xy");
  EXPECT_EQ(Bytes({3, 0, 0, 0, 'x', 'y', 0}), Store(dir, e8, &r));
  CWStringSerialize wempty;
  EXPECT_EQ(Bytes({2, 0, 0, 0, 0, 0}), Store(dir, wempty, &r));
  CWStringSerialize w(Wide(u"a\u20AC"));
  EXPECT_EQ(Bytes({6, 0, 0, 0, 'a', 0, 0xAC, 0x20, 0, 0}), Store(dir, w, &r));
  EXPECT_EQ(1, r);
  // An archive without a file stores nothing.
  DArchive none;
  EXPECT_EQ(0, abc.Serialize(none));
}

// One table for the three classes: the record, whether it loads, the text
// the 8-bit classes hold afterwards (they start from "old").
struct Row8 { std::string record; int result; const char* text; };

// A result of 1 does not mean the text changed: zero and negative counts succeed and keep "old".
// Only a record that ends before its count is satisfied gives 0, also keeping "old".
TEST(StringSerialize, LoadingEightBitRecords) {
  const Row8 rows[] = {
      {Bytes({4, 0, 0, 0, 'a', 'b', 'c', 0}), 1, "abc"},
      {Bytes({6, 0, 0, 0, 'a', 'b', 0, 'c', 'd', 0}), 1, "ab"},
      {Bytes({3, 0, 0, 0, 'x', 'y', 'z'}), 1, "xyz"},               // no terminator: all of them
      {Bytes({0, 0, 0, 0}), 1, "old"},                            // count 0: unchanged
      {Bytes({0xFF, 0xFF, 0xFF, 0xFF}), 1, "old"},                // count -1 (sign-extended)
      {Bytes({0, 0, 0, 0x80}), 1, "old"},                         // most negative count
      {Bytes({5, 0, 0, 0, 'a', 'b'}), 0, "old"},                  // cut short: unchanged
      {Bytes({0xFE, 0xFF, 0xFF, 0x7F, 'a'}), 0, "old"},           // a huge count over 1 byte
      {Bytes({4, 0}), 0, "old"},                                  // cut inside the count
      {"", 0, "old"},
  };
  TempDir dir;
  for (const Row8& r : rows) {
    SCOPED_TRACE(testing::Message() << "record of " << r.record.size() << " bytes");
    CCStringSerialize c("old");
    EXPECT_EQ(r.result, Load(dir, r.record, c));
    EXPECT_STREQ(r.text, c);
    // The extra parentheses keep the preprocessor from splitting the macro argument at the
    // template's comma.
    EXPECT_TRUE((Sound<CCString, char>::Check(c)));
    C8StringSerialize e("old");
    EXPECT_EQ(r.result, Load(dir, r.record, e));
    EXPECT_STREQ(r.text, e);
    EXPECT_TRUE((Sound<C8String, char>::Check(e)));
  }
  // Stale bytes beyond a shorter load never show: the text is terminated.
  CCStringSerialize longer("a much longer earlier text");
  // If the old buffer were reused without a new terminator, this would read "xymuch longer earlier
  // text".
  EXPECT_EQ(1, Load(dir, Bytes({2, 0, 0, 0, 'x', 'y'}), longer));
  EXPECT_STREQ("xy", longer);
  EXPECT_EQ(2u, longer.Length());
}

// The byte count is halved, rounding down, so 5 gives two units. A count of 1 gives none and yet
// replaces "old" with an empty text, unlike a negative count, which keeps it.
TEST(StringSerialize, LoadingWideRecords) {
  struct Row { std::string record; int result; std::u16string text; };
  const Row rows[] = {
      {Bytes({6, 0, 0, 0, 'a', 0, 0xAC, 0x20, 0, 0}), 1, u"a\u20AC"},
      {Bytes({5, 0, 0, 0, 'a', 0, 'b', 0, 'c'}), 1, u"ab"},      // odd count: the last byte dropped
      {Bytes({1, 0, 0, 0, 'a'}), 1, u""},
      {Bytes({8, 0, 0, 0, 'a', 0, 0, 0, 'b', 0, 0, 0}), 1, u"a"},
      {Bytes({4, 0, 0, 0, 0, 1, 0, 2}), 1, u"\u0100\u0200"},      // no terminator: whole units
      {Bytes({0xFF, 0xFF, 0xFF, 0xFF}), 1, u"old"},
      {Bytes({6, 0, 0, 0, 'a', 0}), 0, u"old"},
  };
  TempDir dir;
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "record of " << r.record.size() << " bytes");
    CWStringSerialize w(Wide(u"old"));
    EXPECT_EQ(r.result, Load(dir, r.record, w));
    const unsigned short* p = w;
    // Building the string from Length() and not from the terminator makes a wrong length show up
    // here; Sound then compares that length with the text.
    EXPECT_EQ(r.text, std::u16string(reinterpret_cast<const char16_t*>(p), w.Length()));
    EXPECT_TRUE((Sound<CWString, unsigned short>::Check(w)));
  }
}

// Records carry no type or name, so they must be loaded in the order they were stored, with
// matching classes.
TEST(StringSerialize, RoundTripOfSeveralRecords) {
  TempDir dir;
  const std::string path = dir.File("r.bin");
  // The stored count is 200001, or 0x30D41, so it also fills more than two bytes of the count
  // field.
  std::string big(200000, 'q');  // longer than one read step
  {
    DFile f;
    ASSERT_EQ(1, f.Open(path.c_str(), "wb"));
    DArchive ar(&f, DArchive::Store, 0);
    CCStringSerialize a(big.c_str());
    C8StringSerialize b("second");
    CWStringSerialize c(Wide(u"third \u00E9"));
    ASSERT_EQ(1, a.Serialize(ar));
    ASSERT_EQ(1, b.Serialize(ar));
    ASSERT_EQ(1, c.Serialize(ar));
  }
  // The writing DFile went out of scope with the block above, before the same path is opened for
  // reading.
  DFile f;
  ASSERT_EQ(1, f.Open(path.c_str(), "rb"));
  DArchive ar(&f, DArchive::Load, 0);
  CCStringSerialize a;
  C8StringSerialize b;
  CWStringSerialize c;
  ASSERT_EQ(1, a.Serialize(ar));
  ASSERT_EQ(1, b.Serialize(ar));
  ASSERT_EQ(1, c.Serialize(ar));
  EXPECT_EQ(big, std::string(static_cast<const char*>(a)));
  EXPECT_STREQ("second", b);
  EXPECT_STREQ("third \xC3\xA9", CCString(c));
  // Loading at the end of the file returns 0 and leaves the text, so the length below is still
  // 200000.
  EXPECT_EQ(0, a.Serialize(ar));  // nothing left
  EXPECT_EQ(big.size(), a.Length());
}

TEST(StringSerialize, EveryAllocationFailureLeavesTheStringAsItWas) {
  TempDir dir;
  const std::string path = dir.File("a.bin");
  // The file is written before the sweep starts. It holds an 8-bit record of 24 letters plus
  // terminator, 25 bytes, then a wide one of a single unit plus terminator, 4 bytes.
  ASSERT_TRUE(WriteFile(path, Bytes({25, 0, 0, 0}) + std::string(24, 'z') + std::string(1, '\0') +
                                  Bytes({4, 0, 0, 0, 'w', 0, 0, 0})));
  qx::test::SweepAllocationFailures([&](qx::test::Sweep& s) {
    DFile f;
    // A failed allocation may stop the file from opening; there is then nothing to check. Opening
    // inside the lambda makes each call read from the first record.
    if (!f.Open(path.c_str(), "rb")) return;
    DArchive ar(&f, DArchive::Load, 0);
    CCStringSerialize c("before");
    // The constructor may itself run out of memory and leave the string without a buffer.
    // Recording that here decides whether "unchanged" means "before" or "".
    const bool had = c.GetPointer() != nullptr;
    const int r = c.Serialize(ar);
    s.Expect(r == 1 ? strcmp(c, std::string(24, 'z').c_str()) == 0
                    : strcmp(c, had ? "before" : "") == 0,
             "loaded whole or unchanged");
    CWStringSerialize w;
    const int rw = w.Serialize(ar);
    // The wide string starts empty, and a failed load is accepted as it is; a successful one must
    // have the exact length and unit.
    s.Expect(rw == 0 || (w.Length() == 1 && w.GetCharAt(0) == u'w'), "wide loaded whole");
  });
}

}  // namespace
