// tests/graphics/cellref_test.cpp
#include <gtest/gtest.h>

#include <string>

#include <qxcommon/graphics.h>

namespace {

// Outcome of one ConvertStringToCoor call: its code, the text as rewritten in the buffer, and the
// pixel position.
struct Parsed {
  int rc;
  std::string text;
  unsigned x, y;
};

// INT32_MIN stands for "the whole buffer, NUL included", so "A1" is passed as size 3. A value
// outside normal use is needed because the tests also pass 0 and negative sizes on purpose.
Parsed Parse(const std::string& in, unsigned scale, int size = INT32_MIN) {
  std::string buf = in;
  buf.push_back('\0');
  // 99 is a start value that no case expects. The rows with code 5 want 0, 0, which shows that a
  // failed parse sets both outputs.
  unsigned x = 99, y = 99;
  const int rc = ConvertStringToCoor(buf.data(), size == INT32_MIN ? static_cast<int>(buf.size()) : size, scale, &x, &y);
  // Going through c_str() stops at the first NUL, so text that became shorter is compared without
  // the leftover bytes behind it.
  return Parsed{rc, std::string(buf.c_str()), x, y};
}

TEST(CellReference, ParsesAndRewritesTheText) {
  struct Row { const char* in; unsigned scale; int rc; const char* text; unsigned x, y; };
  // Columns and rows count from 1 in the text and from 0 in pixels. " b12 " at scale 10 is column
  // 2 and row 12, so x = 1 * 10 and y = 11 * 10. AA follows Z as column 27, which gives 26 at
  // scale 1.
  const Row rows[] = {
      {" b12 ", 10, 0, "B12", 10, 110},
      {"A1", 7, 0, "A1", 0, 0},
      {"AA7", 1, 0, "AA7", 26, 6},
      {"aaa1", 1, 0, "AAA1", 702, 0},
      {"ZZ3", 1, 0, "ZZ3", 701, 2},
      {"Z0x5", 1, 0, "Z5", 25, 4},           // the row starts at the first digit 1-9
      {"7c", 2, 0, "C7", 4, 12},             // digits before the letters
      {"x-9q", 1, 0, "X9", 23, 8},           // the first run of letters only
      {"B2", 0, 0, "B2", 0, 0},              // scale 0: the corner is 0
      {"12", 1, 5, "12", 0, 0},
      {"abc", 1, 5, "ABC", 0, 0},
      {"b0", 1, 5, "B0", 0, 0},
      {"", 1, 5, "", 0, 0},
      {"A2147483647", 1, 0, "A2147483647", 0, 2147483646},
      {"A2147483648", 1, 5, "A2147483648", 0, 0},   // the row's text is signed
      {"A99999999999", 1, 5, "A99999999999", 0, 0},
      {"MWLQKWU1", 1, 0, "MWLQKWU1", 4294967294u, 0},  // column 2^32 - 1
      {"MWLQKWV1", 1, 5, "MWLQKWV1", 0, 0},            // column 2^32
      {"ZZZZZZZ1", 1, 5, "ZZZZZZZ1", 0, 0},
      {"C3", 0x80000000u, 5, "C3", 0, 0},           // 2 * 2^31 does not fit
      {"B2", 0x80000000u, 0, "B2", 0x80000000u, 0x80000000u},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.in);
    const Parsed p = Parse(r.in, r.scale);
    EXPECT_EQ(r.rc, p.rc);
    EXPECT_EQ(r.text, p.text);
    EXPECT_EQ(r.x, p.x);
    EXPECT_EQ(r.y, p.y);
  }
  // A run of letters far longer than any fixed buffer.
  const std::string many = std::string(5000, 'q') + "5";
  // The column number overflows long before the 5000th letter, so this must end in code 5.
  EXPECT_EQ(5, Parse(many, 1).rc);
}

// The size includes the closing NUL, so 3 leaves room for two characters and 1 for none. The
// leading blank is dropped before the cut: " ab12" with size 4 gives "AB1". A size of 0 or less
// stops the rewrite but not the parse, and AB is still column 28, x = 27.
TEST(CellReference, TheRewriteIsCutToTheBufferSize) {
  EXPECT_EQ("AB", Parse("ab12", 1, 3).text);
  EXPECT_EQ("AB1", Parse(" ab12", 1, 4).text);
  // No room at all: not even upper-cased.
  EXPECT_EQ(" ab12", Parse(" ab12", 1, 0).text);
  EXPECT_EQ(" ab12", Parse(" ab12", 1, -5).text);
  EXPECT_EQ(0, Parse(" ab12", 1, 0).rc);
  EXPECT_EQ(27u, Parse(" ab12", 1, 0).x);
  EXPECT_EQ("", Parse("ab12", 1, 1).text);
  unsigned x = 0, y = 0;
  char t[] = "A1";
  EXPECT_EQ(5, ConvertStringToCoor(nullptr, 3, 1, &x, &y));
  EXPECT_EQ(5, ConvertStringToCoor(t, 3, 1, nullptr, &y));
  EXPECT_EQ(5, ConvertStringToCoor(t, 3, 1, &x, nullptr));
}

struct Written {
  int rc;
  std::string reference, column, row;
};

// The reference buffer is filled with the prefix first because the function appends to what is
// there. The sizes passed may be smaller than the 64 bytes behind them, which is how cutting is
// tested.
Written Write(unsigned x, unsigned y, unsigned scale, const char* prefix = "", unsigned ref_size = 64,
              unsigned col_size = 64, unsigned row_size = 64) {
  // "untouched" tells a buffer that was not written from one that was set to empty.
  char ref[64] = {}, col[64] = "untouched", row[64] = "untouched";
  snprintf(ref, sizeof ref, "%s", prefix);
  const int rc = ConvertCoorToString(x, y, scale, ref, ref_size, col, col_size, row, row_size);
  return Written{rc, ref, col, row};
}

TEST(CellReference, WritesReferencesForPixels) {
  struct Row { unsigned x, y, scale; const char* ref; const char* col; const char* row; };
  // Pixel 250 at scale 10 is column 25 counted from 0, the letter Z, and pixel 90 is row 10. 510
  // gives column 51, which is AZ. Pixels 9 and 19 lie inside a cell and are rounded down.
  const Row rows[] = {
      {0, 0, 10, "A1", "A", "1"},
      {250, 90, 10, "Z10", "Z", "10"},
      {510, 0, 10, "AZ1", "AZ", "1"},
      {701, 0, 1, "ZZ1", "ZZ", "1"},
      {702, 0, 1, "AAA1", "AAA", "1"},
      {9, 19, 10, "A2", "A", "2"},
      // Past 2^31 the row stays unsigned, and x + 1 at 2^32 does not wrap.
      {0, 0xFFFFFFFFu, 1, "A4294967296", "A", "4294967296"},
      {0xFFFFFFFFu, 2147483647u, 1, "MWLQKWV2147483648", "MWLQKWV", "2147483648"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.x << "," << r.y << " scale " << r.scale);
    const Written w = Write(r.x, r.y, r.scale);
    EXPECT_EQ(0, w.rc);
    EXPECT_EQ(r.ref, w.reference);
    EXPECT_EQ(r.col, w.column);
    EXPECT_EQ(r.row, w.row);
  }
  const Written prefixed = Write(0, 0, 1, "X");
  EXPECT_EQ("XA1", prefixed.reference);
  EXPECT_EQ("XA", prefixed.column);  // the column copy takes the whole reference so far

  // Uncut this would be AE123457. The sizes 4, 2 and 3 each keep one byte for the NUL, so 3, 1 and
  // 2 characters remain.
  const Written cut = Write(30, 123456, 1, "", 4, 2, 3);
  EXPECT_EQ("AE1", cut.reference);
  EXPECT_EQ("A", cut.column);
  EXPECT_EQ("12", cut.row);

  const Written zero = Write(5, 5, 0);
  EXPECT_EQ(5, zero.rc);
  EXPECT_EQ("", zero.reference);
  EXPECT_EQ("untouched", zero.column);
  char buf[8] = {};
  EXPECT_EQ(5, ConvertCoorToString(0, 0, 1, nullptr, 8, buf, 8, buf, 8));
}

TEST(CellReference, ReferencesRoundTrip) {
  for (unsigned scale : {1u, 3u, 16u}) {
    // The columns sit where the number of letters changes: 25 and 26 are Z and AA, 701 and 702 are
    // ZZ and AAA, 18277 and 18278 are ZZZ and AAAA.
    for (unsigned col : {0u, 1u, 25u, 26u, 27u, 675u, 701u, 702u, 18277u, 18278u, 100000u}) {
      SCOPED_TRACE(testing::Message() << "column " << col << " scale " << scale);
      // Adding scale - 1 picks the last pixel of the column, while the parse returns the first.
      // Column 27 at scale 3 is written from x = 83 as AB42 and comes back as x = 81, y = 123.
      const Written w = Write(col * scale + scale - 1, 41 * scale, scale);
      const Parsed p = Parse(w.reference, scale);
      ASSERT_EQ(0, p.rc);
      EXPECT_EQ(w.reference, p.text);
      EXPECT_EQ(col * scale, p.x);
      EXPECT_EQ(41 * scale, p.y);
    }
  }
}

}  // namespace
