// tests/graphics/bmp_reader_test.cpp
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <random>
#include <sstream>

#include <qxcommon/files.h>

#include "bmp_builder.h"
#include "graphics/block.h"
#include "graphics/bmp.h"
#include "graphics_util.h"
#include "support/process.h"
#include "support/sweep.h"
#include "support/tempdir.h"

namespace {

using bmpt::Colours;

// The fixed seed makes a failing case come back with the same pixels on the next run. The modulo
// keeps results in 0 to values - 1, so 16 gives nibbles and 256 the full byte range; values must
// not be 0. With n at 0 the vector is empty.
std::vector<uint8_t> Random(size_t n, unsigned values, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(n);
  for (uint8_t& b : v) b = static_cast<uint8_t>(rng() % values);
  return v;
}

// Hands the loader's graphic to an owning pointer and its code to *rc. On a nonzero code the
// pointer comes back empty, so callers assert on rc before they look at the graphic.
gift::GenPtr Load(const std::string& file, int* rc) {
  GenericGraphic* g = nullptr;
  *rc = qx::LoadBmpFromMemory(reinterpret_cast<const uint8_t*>(file.data()), file.size(), &g);
  return gift::GenPtr(*rc == 0 ? g : nullptr);
}

// The palette is 3 bytes per entry in the order r, g, b. The entries past the given number must be
// 0: with 16 entries, bytes 45 to 47 hold the last colour and byte 48 onwards is 0. A failed
// ASSERT leaves just this helper, so the calling test carries on.
void ExpectPalette(const GenericGraphic* g, unsigned entries) {
  for (unsigned i = 0; i < 256; ++i) {
    const bmpt::Rgb want = i < entries ? bmpt::Colour(i) : bmpt::Rgb{0, 0, 0};
    ASSERT_EQ(want.r, g->palette[3 * i]) << "entry " << i;
    ASSERT_EQ(want.g, g->palette[3 * i + 1]) << "entry " << i;
    ASSERT_EQ(want.b, g->palette[3 * i + 2]) << "entry " << i;
  }
}

// Widths that leave padding in every row for each depth.
TEST(BmpReader, UncompressedRowsLoadUpright) {
  // The width sets how many bytes a row takes in the file, rounded up to 4. At 1 bit, 11 pixels
  // fill 2 bytes and are padded to 4, while 33 pixels need a fifth byte and so take 8. The row
  // with width 0 must load as an image of no pixels that still reports its height of 3.
  struct Row { uint32_t w, h; uint16_t bits; };
  const Row rows[] = {{3, 4, 8}, {1, 1, 8}, {5, 3, 4}, {8, 2, 4}, {11, 5, 1}, {33, 2, 1}, {0, 3, 8}};
  qx::test::TempDir dir;
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.w << "x" << r.h << " at " << r.bits << " bits");
    // Pixel values stay below 1 << bits, since a larger one could not be stored at that depth. The
    // seed mixes width and depth so that the cases get different pictures.
    const std::vector<uint8_t> px = Random(size_t{r.w} * r.h, 1u << r.bits, r.w * 31 + r.bits);
    const std::string file = bmpt::Simple(px, r.w, r.h, r.bits);
    // The same name is used for each case, so the file of the case before is overwritten.
    const std::string path = dir.File("x.bmp");
    ASSERT_TRUE(qx::test::WriteFile(path, file));
    GenericGraphic* raw = nullptr;
    ASSERT_EQ(0, AllocateAndLoadBMPFile(path.c_str(), &raw, nullptr));
    gift::GenPtr g(raw);
    EXPECT_EQ(r.w, g->width);
    EXPECT_EQ(r.h, g->height);
    // A BMP of positive height stores its bottom row first. Comparing against px as a whole
    // catches rows left upside down as well as padding taken for pixels.
    EXPECT_EQ(px, gift::PixelsOf(g.get()));
    ExpectPalette(g.get(), 1u << r.bits);
  }
}

// Five pixels at 4 bits need 20 bits, so the low nibble of the third byte belongs to no pixel and
// must not turn up as a sixth. The explicit length of 4 is needed because the padding byte is a
// NUL, at which a plain literal would end.
TEST(BmpReader, FourBitRowsTakeTheHighNibbleFirst) {
  // One row of 5 pixels: 0x12 0x34 0x50 and a padding byte.
  std::string pixels("\x12\x34\x50\x00", 4);
  int rc = 0;
  gift::GenPtr g = Load(bmpt::File(bmpt::InfoHeader(5, 1, 4, 0, 0), bmpt::Table(Colours(16)), pixels), &rc);
  ASSERT_EQ(0, rc);
  EXPECT_EQ((std::vector<uint8_t>{1, 2, 3, 4, 5}), gift::PixelsOf(g.get()));
}

// Each case: width, height, 8 or 4 bits, the run-length bytes, the expected
// pixels top row first.
struct RleCase {
  // Shown by SCOPED_TRACE when a case fails, as the byte lists alone are hard to tell apart.
  const char* what;
  uint32_t w, h;
  uint16_t bits;
  // Records in file order. The first ones describe the bottom row, so they show up at the end of
  // want.
  std::vector<uint8_t> data;
  // Holds w * h values. Pixels that no record reaches are listed as 0.
  std::vector<uint8_t> want;
};

TEST(BmpReader, RunLengthRecordsAndEscapes) {
  // To read a case, take the bytes in pairs. In "delta skips pixels and rows", 1, 3 writes a 3 at
  // column 0 of the bottom row and moves to column 1. Then 0, 2, 2, 1 moves two columns right and
  // one row up, and 1, 4 writes a 4 at column 3 of the middle row, which is index 1 * 4 + 3 = 7 in
  // want.
  const RleCase cases[] = {
      {"full-width run, then end of line: the next row is not blanked", 4, 2, 8,
       {4, 1, 0, 0, 4, 2, 0, 1}, {2, 2, 2, 2, 1, 1, 1, 1}},
      {"end of line mid-row zeroes the rest of the row", 4, 2, 8,
       {2, 5, 0, 0, 1, 7, 0, 1}, {7, 0, 0, 0, 5, 5, 0, 0}},
      {"a run past the row's end is cut there", 3, 2, 8, {5, 6, 1, 2, 0, 0, 1, 3, 0, 1}, {3, 0, 0, 6, 6, 6}},
      {"row padding written as a run before end of line (ImageMagick)", 3, 2, 8,
       {1, 4, 1, 5, 1, 6, 1, 0, 0, 0, 3, 7, 1, 0, 0, 1}, {7, 7, 7, 4, 5, 6}},
      {"a literal past the row's end is cut there", 2, 2, 8, {0, 3, 1, 2, 9, 0, 0, 0, 1, 5, 0, 1}, {5, 0, 1, 2}},
      {"a run past the end of the image is cut", 2, 1, 8, {200, 9}, {9, 9}},
      {"delta skips pixels and rows", 4, 3, 8,
       {1, 3, 0, 2, 2, 1, 1, 4, 0, 1}, {0, 0, 0, 0, 0, 0, 0, 4, 3, 0, 0, 0}},
      {"delta from the row's end stays at the row's end", 2, 3, 8,
       {2, 1, 0, 2, 1, 1, 1, 7, 0, 0, 1, 8, 0, 1}, {8, 0, 0, 0, 1, 1}},
      {"delta past the image ends it", 2, 2, 8, {0, 2, 0, 9, 3, 3}, {0, 0, 0, 0}},
      {"odd literal run with its padding byte", 4, 1, 8, {0, 3, 9, 8, 7, 0, 1, 6, 0, 1}, {9, 8, 7, 6}},
      {"end of bitmap leaves the rest 0", 2, 2, 8, {1, 5, 0, 1, 4, 4}, {0, 0, 5, 0}},
      {"data ending without end of bitmap", 2, 2, 8, {1, 3}, {0, 0, 3, 0}},
      {"literal run cut by the end of the data", 4, 1, 8, {0, 5, 1, 2}, {1, 2, 0, 0}},
      {"delta without its two bytes", 2, 1, 8, {1, 4, 0, 2, 1}, {4, 0}},
      {"RLE4: run alternating nibbles, end of line, literal", 5, 2, 4,
       {5, 0x12, 0, 0, 0, 3, 0x34, 0x50, 0, 1}, {3, 4, 5, 0, 0, 1, 2, 1, 2, 1}},
      {"RLE4: literal of 5 nibbles is padded to 4 bytes", 8, 1, 4,
       {0, 5, 0x12, 0x34, 0x50, 0x00, 2, 0x66, 0, 1}, {1, 2, 3, 4, 5, 6, 6, 0}},
      {"RLE4: full-width run then end of line", 3, 2, 4, {3, 0xAB, 0, 0, 3, 0xCD, 0, 1}, {12, 13, 12, 10, 11, 10}},
  };
  for (const RleCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Compression 1 is run-length coding for 8 bits and 2 the one for 4 bits, so the value has to
    // follow the depth of the case.
    const uint32_t compression = c.bits == 8 ? 1 : 2;
    // Built from iterators because the records are full of zero bytes, which would end a C string.
    const std::string data(c.data.begin(), c.data.end());
    // The last argument is the number of colours used. 0 stands for the full table of the depth,
    // which is why 1 << bits colours follow.
    const std::string file = bmpt::File(bmpt::InfoHeader(static_cast<int32_t>(c.w), static_cast<int32_t>(c.h),
                                                         c.bits, compression, 0),
                                        bmpt::Table(Colours(1u << c.bits)), data);
    int rc = 0;
    gift::GenPtr g = Load(file, &rc);
    ASSERT_EQ(0, rc);
    EXPECT_EQ(c.want, gift::PixelsOf(g.get()));

    // The exported form on the same bitmap as a DIB in memory, into a block
    // full of junk: the same pixels, every unreached one 0.
    // It is read up to its end of bitmap, which the sized cases may lack.
    const std::string dib = file.substr(14) + std::string(8, '\0') + std::string("\0\1", 2);
    // ConvertBMPToGEN is given neither the length of its input nor the size of its output. The
    // block therefore has to be sized from the same width and height as the header before the
    // call.
    const size_t bytes = qx::GraphicBlockSize(c.w, c.h);
    // 0xEE is neither a valid unreached pixel nor an unused palette byte, so whatever the
    // converter fails to write shows up in the two comparisons below.
    std::vector<unsigned char> block(bytes, 0xEE);
    GenericGraphic* into = reinterpret_cast<GenericGraphic*>(block.data());
    ASSERT_EQ(0, ConvertBMPToGEN(dib.data(), into));
    EXPECT_EQ(c.want, gift::PixelsOf(into));
    ExpectPalette(into, 1u << c.bits);
  }
}

// Starts from one valid file and damages a single property per row, sometimes two. Code 5 is for a
// malformed or unsupported layout and 7 for a depth that is not read.
TEST(BmpReader, HostileHeadersGiveTheirCodes) {
  // The valid file is 14 + 40 + 1024 + 8 = 1086 bytes: two rows of 2 pixels, padded to 4 bytes
  // each.
  const std::string info8 = bmpt::InfoHeader(2, 2, 8, 0, 0);
  const std::string table8 = bmpt::Table(Colours(256));
  const std::string rows8(8, '\1');
  const std::string good = bmpt::File(info8, table8, rows8);
  // Overwrites bytes in a copy and keeps the length, so the other fields stay where they were. The
  // offsets used below are 10 for the pixel offset, 14 for the header size, 18 and 22 for width
  // and height, 28 for the bits and 46 for the colours used.
  auto with = [&](size_t at, const std::string& bytes) {
    std::string f = good;
    f.replace(at, bytes.size(), bytes);
    return f;
  };
  // Makes the 4 bytes of a header field, in the same form the header builder writes them.
  auto u32 = [](uint32_t v) {
    std::string s;
    bmpt::Put32(s, v);
    return s;
  };
  struct Row { const char* what; std::string file; int rc; };
  // The rows with 24 and 32 bits also set the number of colours. They must still give 7, so the
  // depth has to be judged before the table is. The space written at offset 28 is 0x20, which is
  // 32 bits. 0xFFFFFFFE is -2 when the height is read as signed.
  const Row rows[] = {
      {"empty", "", 5},
      {"13 bytes", good.substr(0, 13), 5},
      {"not BM", with(0, "MB"), 5},
      {"reserved word set", with(6, "\1"), 5},
      {"second reserved word set", with(9, "\1"), 5},
      {"file header only", good.substr(0, 14), 5},
      {"info header cut", good.substr(0, 53), 5},
      {"core header size 12", with(14, u32(12)), 5},
      {"24 bits", with(28, "\x18"), 7},
      {"24 bits with colours-used 2", with(28, "\x18").replace(46, 4, u32(2)), 7},
      {"32 bits with colours-used 256", with(28, " ").replace(46, 4, u32(256)), 7},
      {"2 bits", with(28, "\2"), 7},
      {"top-down (negative height)", with(22, u32(0xFFFFFFFEu)), 5},
      {"negative width", with(18, u32(0x80000000u)), 5},
      {"a row missing", good.substr(0, good.size() - 4), 5},
      {"oversized rows, little data", with(18, u32(0x7FFFFFFF)).replace(22, 4, u32(0x7FFFFFFF)), 5},
      {"colour table past the end", with(46, u32(0xFFFFFFFFu)), 5},
      {"pixel offset past the end", with(10, u32(static_cast<uint32_t>(good.size() + 1))), 5},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // -1 is none of the expected codes, so a loader that never sets the code cannot pass by
    // chance.
    int rc = -1;
    gift::GenPtr g = Load(r.file, &rc);
    EXPECT_EQ(r.rc, rc);
  }

  // The exported in-memory forms refuse other depths too instead of reading
  // a 16 M-entry table.
  std::string dib24 = good.substr(14);
  // Without the 14 bytes of the file header the offsets move down: the depth from 28 to 14, the
  // number of colours from 46 to 32. One byte is enough for the depth because its high byte is
  // already 0.
  dib24[14] = 24;
  dib24.replace(32, 4, u32(2));
  GenericGraphic* out = nullptr;
  EXPECT_EQ(7, AllocateAndLoadBMP(dib24.data(), &out, nullptr));
  // A refused load must leave the caller's pointer as it was, here null.
  EXPECT_EQ(nullptr, out);
  std::vector<unsigned char> block(qx::GraphicBlockSize(2, 2), 0xEE);
  EXPECT_EQ(7, ConvertBMPToGEN(dib24.data(), reinterpret_cast<GenericGraphic*>(block.data())));
  EXPECT_EQ(0xEE, block[0]);  // untouched
}

TEST(BmpReader, TablesOfOtherLengthsAndGapsBeforeThePixels) {
  // 8 bits with two colours: the pixels follow the short table directly.
  const std::vector<uint8_t> px = {1, 0, 0, 1, 1, 1};
  int rc = 0;
  gift::GenPtr g = Load(bmpt::File(bmpt::InfoHeader(3, 2, 8, 0, 2), bmpt::Table(Colours(2)), bmpt::Rows(px, 3, 2, 8)),
                        &rc);
  ASSERT_EQ(0, rc);
  EXPECT_EQ(px, gift::PixelsOf(g.get()));
  // The header announces 2 colours at a depth that allows 256, so entries 2 to 255 must be 0 and
  // not bytes of the pixel rows.
  ExpectPalette(g.get(), 2);

  // 4 bits announcing 20 colours: the table is read whole, 16 are kept.
  const std::vector<uint8_t> px4 = {15, 3, 0, 7};
  // The table takes 20 * 4 = 80 bytes. A reader that stepped over just the 16 entries it keeps
  // would start 16 bytes early and take colours for pixels. Assigning to g also releases the
  // graphic of the part before.
  g = Load(bmpt::File(bmpt::InfoHeader(2, 2, 4, 0, 20), bmpt::Table(Colours(20)), bmpt::Rows(px4, 2, 2, 4)), &rc);
  ASSERT_EQ(0, rc);
  EXPECT_EQ(px4, gift::PixelsOf(g.get()));
  ExpectPalette(g.get(), 16);

  // A pixel offset beyond the table: the gap is skipped.
  const std::string info = bmpt::InfoHeader(3, 2, 8, 0, 0);
  const std::string table = bmpt::Table(Colours(256));
  // The filler 0x55 is a value that px does not contain, so pixels read from the gap would fail
  // the comparison.
  const std::string gap(10, '\x55');
  // The last argument is the pixel offset: file header, info header, 256 table entries of 4 bytes,
  // then the 10 bytes of gap.
  g = Load(bmpt::File(info, table, gap + bmpt::Rows(px, 3, 2, 8), 14 + 40 + 1024 + 10), &rc);
  ASSERT_EQ(0, rc);
  EXPECT_EQ(px, gift::PixelsOf(g.get()));

  // A compression value without a meaning here reads rows as they stand.
  g = Load(bmpt::File(bmpt::InfoHeader(3, 2, 8, 3, 0), table, bmpt::Rows(px, 3, 2, 8)), &rc);
  ASSERT_EQ(0, rc);
  EXPECT_EQ(px, gift::PixelsOf(g.get()));
}

TEST(BmpReader, AHugeRunLengthImageCostsOnlyWhatItTouches) {
  // 20000 x 20000 from a few bytes: the block is zeroed memory that the
  // decoder never has to clear, and the early end leaves it 0.
  const std::string data("\x04\x07\x00\x01", 4);
  int rc = 0;
  gift::GenPtr g = Load(bmpt::File(bmpt::InfoHeader(20000, 20000, 8, 1, 0), bmpt::Table(Colours(256)), data), &rc);
  ASSERT_EQ(0, rc);
  const unsigned char* p = GenericGraphicPixels(g.get());
  // The first record, 4 pixels of value 7, lands at the start of the bottom row, and that is the
  // last row in memory. The checks at + 3 and + 4 sit on both sides of the run's end.
  const size_t bottom = size_t{19999} * 20000;
  EXPECT_EQ(7, p[bottom + 3]);
  EXPECT_EQ(0, p[bottom + 4]);
  EXPECT_EQ(0, p[0]);
}

TEST(BmpReader, FilesAndCodes) {
  qx::test::TempDir dir;
  GenericGraphic* g = nullptr;
  EXPECT_EQ(13, AllocateAndLoadBMPFile(dir.File("missing.bmp").c_str(), &g, nullptr));
  // Opening a directory has to give the same code as a missing file.
  EXPECT_EQ(13, AllocateAndLoadBMPFile(dir.path().c_str(), &g, nullptr));  // a directory
  EXPECT_EQ(5, AllocateAndLoadBMPFile(nullptr, &g, nullptr));
  EXPECT_EQ(5, AllocateAndLoadBMP(nullptr, &g, nullptr));
  EXPECT_EQ(5, ConvertBMPToGEN(nullptr, nullptr));
  // None of the failed calls above may have stored a graphic. The pointer is used again below for
  // a load that succeeds.
  EXPECT_EQ(nullptr, g);

  // Windows-form paths reach the same file.
  const std::vector<uint8_t> px = {1, 2, 3, 4};
  ASSERT_EQ(0, mkdir(dir.File("sub").c_str(), 0700));
  ASSERT_TRUE(qx::test::WriteFile(dir.File("sub/p.bmp"), bmpt::Simple(px, 2, 2, 8)));
  // The backslash has to be taken as a separator: the file was written as sub/p.bmp, and no file
  // is named with a backslash.
  std::string win = dir.File("sub\\p.bmp");
  ASSERT_EQ(0, AllocateAndLoadBMPFile(win.c_str(), &g, nullptr));
  EXPECT_EQ(px, gift::PixelsOf(g));
  // The caller owns the loaded block and gives it back with plain free().
  free(g);
}

// The sharing mode of one open stream has to affect the loader's own open. The same path gives 13
// while the holder is open and loads once it is closed, so the fclose must come between the two
// calls.
TEST(BmpReader, AFileHeldDenyingReadersCannotBeOpened) {
  qx::test::TempDir dir;
  const std::string path = dir.File("held.bmp");
  ASSERT_TRUE(qx::test::WriteFile(path, bmpt::Simple({1, 2, 3, 4}, 2, 2, 8)));
  FILE* holder = qxfsopen(path.c_str(), "rb", QX_SH_DENYRD, 0);
  ASSERT_NE(nullptr, holder);
  GenericGraphic* g = nullptr;
  EXPECT_EQ(13, AllocateAndLoadGraphicsFile(path.c_str(), &g, nullptr));
  fclose(holder);
  ASSERT_EQ(0, AllocateAndLoadGraphicsFile(path.c_str(), &g, nullptr));
  free(g);
}

TEST(BmpReader, EveryAllocationFailureIsReported) {
  qx::test::TempDir dir;
  const std::string path = dir.File("s.bmp");
  // The file is written before the sweep starts, so the swept function contains the load and
  // nothing else that could run out of memory. It has 7 * 5 = 35 pixels with values below 16, as 4
  // bits require.
  ASSERT_TRUE(qx::test::WriteFile(path, bmpt::Simple(Random(35, 16, 1), 7, 5, 4)));
  qx::test::SweepAllocationFailures([&](qx::test::Sweep& s) {
    GenericGraphic* g = nullptr;
    const int rc = AllocateAndLoadBMPFile(path.c_str(), &g, nullptr);
    // A shortage of memory is 8, never a file that cannot be opened (13).
    s.Expect(s.failed() ? rc == 8 : rc == 0);
    // A graphic is handed out exactly when the code is 0. This catches both a half-built block on
    // failure and a success without a result.
    s.Expect((rc == 0) == (g != nullptr));
    free(g);
  });
}

// The extension picks the reader whatever its case, as a.BMP and picture.GIF show, and a name is
// judged before the file is opened.
TEST(GraphicsFile, DispatchesOnTheExtension) {
  qx::test::TempDir dir;
  const std::vector<uint8_t> px = {0, 1, 1, 0};
  ASSERT_TRUE(qx::test::WriteFile(dir.File("a.BMP"), bmpt::Simple(px, 2, 2, 1)));
  gift::GenPtr gif_src = gift::Make(2, 2, px);
  int wrc = 0;
  ASSERT_TRUE(qx::test::WriteFile(dir.File("picture.GIF"), gift::WriteGif(gif_src.get(), nullptr, &wrc)));

  // Starts out enabled so that the check after the BMP load can tell a cleared record from one
  // never touched.
  GenericTransparency t{1, 9};
  GenericGraphic* g = nullptr;
  ASSERT_EQ(0, AllocateAndLoadGraphicsFile(dir.File("a.BMP").c_str(), &g, &t));
  EXPECT_EQ(px, gift::PixelsOf(g));
  EXPECT_EQ(0, t.enabled);  // cleared first
  free(g);
  ASSERT_EQ(0, AllocateAndLoadGraphicsFile(dir.File("picture.GIF").c_str(), &g, &t));
  EXPECT_EQ(px, gift::PixelsOf(g));
  free(g);

  struct Row { const char* name; int rc; };
  // image.png does not exist and still gives 7, while missing.ico, whose extension is known, gets
  // as far as the open and gives 13. In x.gif.txt the last extension counts.
  const Row rows[] = {{"a.gi", 5}, {".gif", 5}, {"image.png", 7}, {"x.gif.txt", 7}, {"missing.ico", 13}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    g = nullptr;
    // Names shorter than 5 characters are passed without the directory. With it in front they
    // would no longer be short, and the check for a too short name would not be reached.
    const std::string p = std::string(r.name).size() < 5 ? r.name : dir.File(r.name);
    EXPECT_EQ(r.rc, AllocateAndLoadGraphicsFile(p.c_str(), &g, &t));
    EXPECT_EQ(nullptr, g);
  }
  EXPECT_EQ(5, AllocateAndLoadGraphicsFile(nullptr, &g, nullptr));
}

// Files written by Pillow and by ImageMagick (uncompressed, RLE8 with odd
// row widths), compared with Pillow's own reading of them, colour for
// colour. Neither writes RLE4; the byte fixtures above cover it.
TEST(BmpReader, ReadsWhatPillowAndImageMagickWrite) {
  // A failed import means there is nothing to compare with, so the test is skipped, not failed.
  const qx::test::ProcessResult probe = qx::test::RunProcess({"/usr/bin/python3", "-c", "import PIL.Image"});
  if (probe.exit_code != 0) GTEST_SKIP() << "python3-pil is not installed";
  qx::test::TempDir dir;
  // Writes the pictures, then a .rgb file next to each with Pillow's reading as 3 bytes per pixel,
  // top row first. For each file it prints one line with name, compression and mode, which the
  // loop below reads back. The ImageMagick part runs only where /usr/bin/convert exists, and the
  // fixed seed keeps the pictures the same.
  const std::string script =
      "import sys, os, random, subprocess, PIL.Image\n"
      "d = sys.argv[1]\n"
      "random.seed(7)\n"
      "def picture(w, h, n):\n"
      "    im = PIL.Image.new('P', (w, h))\n"
      "    im.putpalette([random.randrange(256) for _ in range(3 * n)] + [0] * (768 - 3 * n))\n"
      "    px = []\n"
      "    for y in range(h):\n"
      "        for x in range(w):\n"
      "            px.append((x // 5 + y // 3) % n if random.random() < 0.8 else random.randrange(n))\n"
      "    im.putdata(px)\n"
      "    return im\n"
      "out = []\n"
      "picture(37, 23, 200).save(os.path.join(d, 'pil8.bmp'))\n"
      "picture(30, 9, 2).convert('1').save(os.path.join(d, 'pil1.bmp'))\n"
      "out += ['pil8.bmp', 'pil1.bmp']\n"
      "if os.path.exists('/usr/bin/convert'):\n"
      "    picture(41, 17, 120).save(os.path.join(d, 'm8.png'))\n"
      "    picture(29, 13, 2).save(os.path.join(d, 'm2.png'))\n"
      "    for src, name, extra in [('m8.png', 'im8.bmp', ['-compress', 'None']),\n"
      "                             ('m8.png', 'im8rle.bmp', ['-compress', 'RLE']),\n"
      "                             ('m2.png', 'im1.bmp', ['-compress', 'None'])]:\n"
      "        subprocess.run(['/usr/bin/convert', os.path.join(d, src), '-type', 'Palette'] + extra +\n"
      "                       ['BMP3:' + os.path.join(d, name)], check=True)\n"
      "        out.append(name)\n"
      "for name in out:\n"
      "    im = PIL.Image.open(os.path.join(d, name))\n"
      "    print(name, im.info.get('compression', 0), im.mode)\n"
      "    open(os.path.join(d, name + '.rgb'), 'wb').write(im.convert('RGB').tobytes())\n";
  const qx::test::ProcessResult made = qx::test::RunProcess({"/usr/bin/python3", "-c", script, dir.path()});
  ASSERT_EQ(0, made.exit_code) << made.err;
  std::istringstream lines(made.out);
  std::string name;
  int compression = 0, checked = 0;
  std::string mode;
  bool saw_rle = false;
  while (lines >> name >> compression >> mode) {
    SCOPED_TRACE(name);
    // A nonzero compression in Pillow's report marks a run-length file, so the check after the
    // loop knows that such a file was really read.
    saw_rle = saw_rle || compression != 0;
    GenericGraphic* raw = nullptr;
    ASSERT_EQ(0, AllocateAndLoadBMPFile(dir.File(name).c_str(), &raw, nullptr));
    gift::GenPtr g(raw);
    const std::string want = qx::test::ReadFile(dir.File(name + ".rgb"));
    const size_t n = static_cast<size_t>(g->width) * g->height;
    // Has to hold before the pixel loop, which indexes want up to 3 * n - 1.
    ASSERT_EQ(want.size(), 3 * n);
    const unsigned char* px = GenericGraphicPixels(g.get());
    for (size_t i = 0; i < n; ++i) {
      // Colours are compared through the palette, not as indexes, because the .rgb file holds no
      // indexes. The casts are needed as char may be signed: 200 would otherwise compare as -56.
      const unsigned char* e = g->palette + 3 * px[i];
      ASSERT_EQ(static_cast<unsigned char>(want[3 * i]), e[0]) << "pixel " << i;
      ASSERT_EQ(static_cast<unsigned char>(want[3 * i + 1]), e[1]) << "pixel " << i;
      ASSERT_EQ(static_cast<unsigned char>(want[3 * i + 2]), e[2]) << "pixel " << i;
    }
    ++checked;
  }
  // The two Pillow files are always made. Without this check, empty output from the script would
  // pass with nothing compared.
  EXPECT_GE(checked, 2);
  // More than two files means that ImageMagick ran, and one of its three is asked for with RLE.
  if (checked > 2) {
    EXPECT_TRUE(saw_rle) << "ImageMagick wrote no run-length file";
  }
}

}  // namespace
