// tests/graphics/gif_reader_test.cpp
#include <gtest/gtest.h>
#include <stdlib.h>

#include "gif_builder.h"
#include "graphics_util.h"
#include "support/process.h"
#include "support/sweep.h"
#include "support/tempdir.h"

namespace {

using gift::Bytes;

// Checks the GIF reader against files put together in memory, so each test picks the header,
// blocks and LZW codes it needs. Most tests join Header, Descriptor and image data into one
// string, run it through gift::LoadMemory and compare what gift::PixelsOf copies out. Others call
// UnpackGIFToGEN, which fills a block the caller supplies, or AllocateAndLoadGIFFile, which opens
// a path and hands out a block to free(). The expected results are 0 for success, 5 for bad input
// or arguments, 8 for a failed allocation and 13 for a path that cannot be opened.
std::vector<uint8_t> Ramp(unsigned w, unsigned h) {
  std::vector<uint8_t> v(w * h);
  for (unsigned r = 0; r < h; ++r)
    for (unsigned c = 0; c < w; ++c) v[r * w + c] = static_cast<uint8_t>((r * 7 + c) % 251);
  return v;
}

// The same min goes into the leading byte and into Encode, so the two agree; pixel values must
// stay below 1 << min. Tests that need a wrong minimum or hand-written codes build these parts
// themselves.
Bytes ImageData(const std::vector<uint8_t>& px, unsigned min = 8, std::vector<int> sizes = {}) {
  Bytes b;
  b.push_back(static_cast<char>(min));
  return b + gift::SubBlocks(gift::Pack(gift::Encode(px, min)), sizes);
}

TEST(GifReader, GraphicControlSetsTransparencyOnlyWithItsFlag) {
  const std::vector<uint8_t> px = {0, 1, 2, 3};
  for (bool flag : {true, false}) {
    SCOPED_TRACE(flag);
    // Size field 1 means 2 << 1 = 4 palette entries, enough for the pixel values 0 to 3 at minimum
    // code size 2.
    const Bytes f = gift::Header(2, 2, true, 1) + gift::GraphicControl(flag, 3) + gift::Descriptor(2, 2) +
                    ImageData(px, 2) + ";";
    // The file holds index 3, not 77. With the flag clear, 77 must survive, which shows that the
    // index was not stored at all.
    GenericTransparency t{0, 77};
    int rc = -1;
    gift::GenPtr g = gift::LoadMemory(f, &rc, &t);
    ASSERT_EQ(0, rc);
    EXPECT_EQ(px, gift::PixelsOf(g.get()));
    EXPECT_EQ(flag ? 1 : 0, t.enabled);
    EXPECT_EQ(flag ? 3 : 77, t.index);
  }
}

// Through the exported stream form into a block full of old bytes: entries
// no table sets, and pixels no data reaches, come out 0.
TEST(GifReader, UnsetPaletteEntriesArePixelsAreZero) {
  struct Row {
    const char* name;
    bool table;
    // Passed to Header even when there is no table. A reader that went by the size alone would
    // take 768 bytes for a palette at size 7 and run past the descriptor.
    int size_field;
  };
  const Row rows[] = {{"4-colour table", true, 1}, {"no table, size 1", false, 1}, {"no table, size 7", false, 7}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const Bytes f = gift::Header(4, 2, r.table, r.size_field) + gift::Descriptor(4, 2) + ImageData({1, 2, 3}, 2) + ";";
    // 808 bytes come before the pixels, and the 4 x 2 pixels take the other 8. The largest value
    // expected below is 9, so any 0xAA the reader leaves behind shows.
    std::vector<uint8_t> block(808 + 8, 0xAA);
    GenericGraphic* g = reinterpret_cast<GenericGraphic*>(block.data());
    FILE* in = fmemopen(const_cast<char*>(f.data()), f.size(), "rb");
    ASSERT_EQ(0, UnpackGIFToGEN(in, g, nullptr));
    fclose(in);
    EXPECT_EQ(4u, g->width);
    EXPECT_EQ(2u, g->height);
    const int set = r.table ? 4 : 0;
    for (int i = 0; i < 768; ++i) {
      // Palette entry e is (e, 2e, 3e) in these files. Byte 7 is entry 2, channel 1, so (1 + 1) *
      // 2 = 4; from byte 12 on, or from byte 0 without a table, 0 is expected.
      const int want = i < 3 * set ? (i % 3 + 1) * (i / 3) : 0;
      ASSERT_EQ(want, g->palette[i]) << "palette byte " << i;
    }
    EXPECT_EQ((std::vector<uint8_t>(8, 0)), gift::PixelsOf(g));  // 3 pixels do not make a row
  }
}

// Each row r holds the value r + 1, so any misplaced row shows.
TEST(GifReader, InterlacedHeightsOneToTen) {
  // Small heights leave whole interlace passes empty: the second pass starts at row 4, so up to
  // height 4 it has no rows and the reader must go straight on to the third.
  for (unsigned h = 1; h <= 10; ++h) {
    SCOPED_TRACE(h);
    const unsigned w = 3;
    std::vector<uint8_t> px(w * h);
    for (unsigned r = 0; r < h; ++r)
      for (unsigned c = 0; c < w; ++c) px[r * w + c] = static_cast<uint8_t>(r + 1);
    int rc = -1;
    // Minimum code size 4 allows values up to 15; the highest row value here is 10.
    gift::GenPtr g = gift::LoadMemory(gift::SimpleGif(w, h, px, 4, true), &rc);
    ASSERT_EQ(0, rc);
    EXPECT_EQ(px, gift::PixelsOf(g.get()));
  }
  // The passes for ten rows are 0, 8, then 4, then 2, 6, then the odd rows. This pins the helper
  // itself, which other tests use to store rows in file order.
  EXPECT_EQ((std::vector<unsigned>{0, 8, 4, 2, 6, 1, 3, 5, 7, 9}), gift::InterlaceOrder(10));
}

TEST(GifReader, CodeStreamsOfEveryShape) {
  struct Row {
    const char* name;
    unsigned w, h, min;
    std::vector<uint8_t> px;
    // When false, the encoder sends no clear code at a full table. The reader must then stop
    // adding entries but go on decoding 12-bit codes with the table it has.
    bool clear_when_full;
    std::vector<int> sizes;
  };
  const std::vector<uint8_t> noise = gift::Noise(300 * 300, 256);
  // Noise fills the table quickly, while the single-valued image leans on codes that name the
  // entry just being built. The odd sub-block sizes make codes straddle block borders, so bits
  // have to carry over from one block to the next.
  const Row rows[] = {
      {"noise, clears", 300, 300, 8, noise, true, {}},
      {"noise, table left full", 300, 300, 8, noise, false, {}},
      {"noise, odd sub-blocks", 300, 300, 8, noise, true, {1, 7, 255, 100}},
      {"min 2", 40, 30, 2, gift::Noise(1200, 4), true, {}},
      {"min 3", 40, 30, 3, gift::Noise(1200, 8), true, {}},
      {"min 5", 40, 30, 5, gift::Noise(1200, 32), true, {}},
      {"min 7 long runs", 200, 50, 7, std::vector<uint8_t>(10000, 100), true, {}},
      {"ramp", 97, 31, 8, Ramp(97, 31), true, {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const auto codes = gift::Encode(r.px, r.min, r.clear_when_full);
    // The palette gets 2^min entries: min 5 gives size field 4, which is 2 << 4 = 32 colours.
    const Bytes f = gift::Header(r.w, r.h, true, static_cast<int>(r.min) - 1) + gift::Descriptor(r.w, r.h) +
                    std::string(1, static_cast<char>(r.min)) + gift::SubBlocks(gift::Pack(codes), r.sizes) + ";";
    int rc = -1;
    gift::GenPtr g = gift::LoadMemory(f, &rc);
    ASSERT_EQ(0, rc);
    EXPECT_EQ(r.px, gift::PixelsOf(g.get()));
  }
}

// Every prefix of a file: 5 until the image data starts, then 0 with the
// rows the data completed, never a partial row.
TEST(GifReader, TruncatedAnywhere) {
  const unsigned w = 12, h = 10;
  const std::vector<uint8_t> px = gift::Noise(w * h, 16);
  // The prefix takes in the minimum code size byte: 13 + 48 palette + 8 graphic control + 10
  // descriptor + 1 = 80 bytes. A cut at 79 must therefore give 5, and a cut at 80 must give 0 with
  // no rows at all.
  const Bytes head = gift::Header(w, h, true, 3) + gift::GraphicControl(true, 1) + gift::Descriptor(w, h) + "\x04";
  const Bytes f = head + gift::SubBlocks(gift::Pack(gift::Encode(px, 4)), {10}) + ";";
  for (size_t n = 0; n <= f.size(); ++n) {
    SCOPED_TRACE(n);
    int rc = -1;
    gift::GenPtr g = gift::LoadMemory(f.substr(0, n), &rc);
    if (n < head.size()) {
      EXPECT_EQ(5, rc);
      continue;
    }
    ASSERT_EQ(0, rc);
    const std::vector<uint8_t> got = gift::PixelsOf(g.get());
    // Counts the leading rows that match the source. Everything after them must be 0, so a row
    // that was only partly decoded fails the check that follows.
    size_t rows = 0;
    while (rows < h && std::equal(got.begin() + static_cast<long>(rows * w), got.begin() + static_cast<long>((rows + 1) * w),
                                  px.begin() + static_cast<long>(rows * w)))
      ++rows;
    for (size_t i = rows * w; i < got.size(); ++i) ASSERT_EQ(0, got[i]) << "pixel " << i << " after " << rows << " rows";
    // The last two lengths are the file without its trailer and the whole file; both hold all the
    // image data, so a missing trailer must cost no rows.
    if (n + 1 >= f.size()) {
      EXPECT_EQ(h, rows);
    }
  }
}

TEST(GifReader, HostileCodeStreamsStopWithCompletedRows) {
  // At minimum code size 2 the literals are 0 to 3 and the first free code is 6. Codes take 3 bits
  // until entry 7 is stored, then 4.
  const unsigned clear = 4, end = 5;
  struct Row {
    const char* name;
    std::vector<gift::Code> codes;
    std::vector<uint8_t> want;  // 2 x 2
  };
  // In the first row, 2 stores entry 6 and 3 stores entry 7, so the next free code is 8 and 9
  // cannot exist. Decoding stops after pixels 1, 2, 3, and the lone 3 is dropped with its
  // unfinished row. In the second row, 7 is the very next entry, so it means the previous string
  // plus its own first pixel: 2, 2. In the last row, 1, 6 and 6 already make five pixels for a
  // four-pixel image, and the surplus must go nowhere.
  const Row rows[] = {
      {"code beyond the table", {{clear, 3}, {1, 3}, {2, 3}, {3, 3}, {9, 4}, {1, 4}}, {1, 2, 0, 0}},
      {"code equal to the next, valid", {{clear, 3}, {1, 3}, {2, 3}, {7, 3}}, {1, 2, 2, 2}},
      {"new code right after clear", {{clear, 3}, {6, 3}, {1, 3}}, {0, 0, 0, 0}},
      {"no clear, then end", {{1, 3}, {1, 3}, {6, 3}, {end, 3}}, {1, 1, 1, 1}},
      {"more pixels than the image", {{clear, 3}, {1, 3}, {6, 3}, {6, 3}, {7, 3}, {7, 4}}, {1, 1, 1, 1}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const Bytes f = gift::Header(2, 2, true, 1) + gift::Descriptor(2, 2) + "\x02" + gift::SubBlocks(gift::Pack(r.codes)) + ";";
    int rc = -1;
    gift::GenPtr g = gift::LoadMemory(f, &rc);
    ASSERT_EQ(0, rc);
    EXPECT_EQ(r.want, gift::PixelsOf(g.get()));
  }
  // None of these minimums lies in the range 2 to 8. The codes would decode to 1, 1 at minimum 2,
  // so zero pixels show that the stream was not decoded, while the load still returns 0.
  for (int min : {0, 1, 9, 12, 255}) {
    SCOPED_TRACE(min);
    const Bytes f = gift::Header(2, 1, true, 1) + gift::Descriptor(2, 1) + std::string(1, static_cast<char>(min)) +
                    gift::SubBlocks(gift::Pack({{4, 3}, {1, 3}, {1, 3}, {5, 3}})) + ";";
    int rc = -1;
    gift::GenPtr g = gift::LoadMemory(f, &rc);
    ASSERT_EQ(0, rc);
    EXPECT_EQ((std::vector<uint8_t>{0, 0}), gift::PixelsOf(g.get()));
  }
}

TEST(GifReader, BlockWalkResults) {
  const Bytes image = gift::Descriptor(2, 1) + ImageData({1, 2}, 2) + ";";
  // 13 bytes plus a 4-entry table make 25 bytes. The cut cases below count from these sizes: 13 +
  // 5 ends inside the table, and 6 of the descriptor's 10 bytes end inside the descriptor.
  const Bytes h = gift::Header(2, 1, true, 1);
  struct Row {
    const char* name;
    Bytes file;
    int rc;
  };
  // Some literals are split, as in "\x03" "cde", because a hex escape swallows every hex digit
  // that follows it. Unknown extensions must be skipped by their sub-block lengths up to the zero
  // length, whatever their label, or the walk would lose the image behind them.
  const Row rows[] = {
      {"plain", h + image, 0},
      {"zero bytes between blocks", h + std::string(3, '\0') + image, 0},
      {"comment and application", h + gift::B("\x21\xFE\x03" "abc\x02xy\0\x21\xFF\x0BNETSCAPE2.0\x03\x01\0\0\0") + image, 0},
      {"plain text", h + gift::B("\x21\x01\x0C") + Bytes(12, 'p') + gift::B("\x01z\0") + image, 0},
      {"unknown, several sub-blocks", h + gift::B("\x21\x77\x02" "ab\x03" "cde\x01" "f\0") + image, 0},
      {"stray byte", h + "\x42" + image, 5},
      {"no image", h + ";", 5},
      {"ends before any block", h, 5},
      {"short global table", h.substr(0, 13 + 5), 5},
      {"short descriptor", h + image.substr(0, 6), 5},
      {"no minimum code size", h + image.substr(0, 10), 5},
      {"not GIF", "GIT" + h.substr(3) + image, 5},
      {"12 bytes", h.substr(0, 12), 5},
      {"empty", "", 5},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    int rc = -1;
    gift::GenPtr g = gift::LoadMemory(r.file, &rc);
    EXPECT_EQ(r.rc, rc);
    if (rc == 0) {
      EXPECT_EQ((std::vector<uint8_t>{1, 2}), gift::PixelsOf(g.get()));
    }
  }
}

// The screen and the first image may differ in size: the graphic is the
// screen, the image sits top-left, clipped; the block fits both.
TEST(GifReader, ScreenAndImageOfDifferentSizes) {
  struct Row {
    const char* name;
    unsigned sw, sh, iw, ih;
    bool interlaced;
  };
  const Row rows[] = {
      {"screen larger", 8, 6, 4, 3, false},   {"screen smaller", 4, 3, 8, 6, false},
      {"screen wider, shorter", 9, 2, 5, 4, false}, {"interlaced, screen smaller", 5, 5, 7, 9, true},
      {"same width, screen taller", 6, 9, 6, 4, false}, {"same width, screen shorter", 6, 3, 6, 5, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const std::vector<uint8_t> img = Ramp(r.iw, r.ih);
    // The file gets its rows in transmission order, while img stays in display order and serves as
    // the expected picture.
    std::vector<uint8_t> stored = img;
    if (r.interlaced) {
      stored.clear();
      for (unsigned row : gift::InterlaceOrder(r.ih))
        stored.insert(stored.end(), img.begin() + row * r.iw, img.begin() + (row + 1) * r.iw);
    }
    const Bytes f = gift::Header(r.sw, r.sh, true) + gift::Descriptor(r.iw, r.ih, r.interlaced) + ImageData(stored) + ";";
    // The block is sized for the larger of the two areas, not the larger width and height. A 9 x 2
    // screen with a 5 x 4 image needs 808 + max(18, 20) = 828 bytes.
    qx::GifLayout layout;
    ASSERT_EQ(0, qx::ScanGif(reinterpret_cast<const uint8_t*>(f.data()), f.size(), &layout, nullptr));
    EXPECT_EQ(808 + std::max(r.sw * r.sh, r.iw * r.ih), qx::GifBlockSize(layout));
    int rc = -1;
    gift::GenPtr g = gift::LoadMemory(f, &rc);
    ASSERT_EQ(0, rc);
    ASSERT_EQ(r.sw, g->width);
    ASSERT_EQ(r.sh, g->height);
    const std::vector<uint8_t> got = gift::PixelsOf(g.get());
    // For the 8 x 6 screen with a 4 x 3 image, (3, 2) comes from the image, while (4, 2) and (0,
    // 3) must be 0. Indexing img by iw and got by sw catches rows copied with the wrong stride.
    for (unsigned y = 0; y < r.sh; ++y)
      for (unsigned x = 0; x < r.sw; ++x)
        ASSERT_EQ(x < r.iw && y < r.ih ? img[y * r.iw + x] : 0, got[y * r.sw + x]) << x << "," << y;
  }
}

TEST(GifReader, EmptyAreasDecodeNothing) {
  struct Row {
    unsigned sw, sh, iw, ih;
  };
  // Either the screen or the image has no area, yet the file carries nine pixels of value 1. A 3 x
  // 3 screen must still come out as nine zeros, and an empty screen as no pixels.
  const Row rows[] = {{0, 5, 3, 3}, {5, 0, 3, 3}, {3, 3, 0, 3}, {3, 3, 3, 0}, {0, 0, 0, 0}};
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.sw << "x" << r.sh << " image " << r.iw << "x" << r.ih);
    const Bytes f = gift::Header(r.sw, r.sh, true) + gift::Descriptor(r.iw, r.ih) + ImageData(std::vector<uint8_t>(9, 1)) + ";";
    int rc = -1;
    gift::GenPtr g = gift::LoadMemory(f, &rc);
    ASSERT_EQ(0, rc);
    EXPECT_EQ(r.sw, g->width);
    EXPECT_EQ(std::vector<uint8_t>(r.sw * r.sh, 0), gift::PixelsOf(g.get()));
  }
}

TEST(GifReader, HugeClaimsStayCheap) {
  // A 65535-wide screen with data for one row: the rest stays 0, and the
  // untouched part of the block costs no memory.
  const std::vector<uint8_t> row(65535, 9);
  // The block for this screen is 808 + 131,070,000 bytes, while the data fills only the first
  // 65535 pixels.
  const Bytes f = gift::Header(65535, 2000, true) + gift::Descriptor(65535, 2000) + ImageData(row) + ";";
  int rc = -1;
  gift::GenPtr g = gift::LoadMemory(f, &rc);
  ASSERT_EQ(0, rc);
  const uint8_t* px = GenericGraphicPixels(g.get());
  // Checks the last pixel of row 0, the first of row 1 and the very last of the block, rather than
  // copying all pixels out with PixelsOf, which would touch the whole block.
  EXPECT_EQ(9, px[65534]);
  EXPECT_EQ(0, px[65535]);
  EXPECT_EQ(0, px[size_t{65535} * 2000 - 1]);

  // The sized entry point refuses a screen its block cannot hold.
  const Bytes big = gift::Header(65535, 65535, false, 0) + gift::Descriptor(1, 1) + gift::B("\x02\x02\x4C\x01\0;");
  // The 1 x 1 image is valid: 4C 01 holds the 3-bit codes 4, 1, 5, that is clear, pixel 1, end.
  // The refusal can thus only come from the screen, which needs far more than the 16 pixel bytes
  // here.
  std::vector<uint8_t> block(808 + 16, 0xEE);
  GenericGraphic* small = reinterpret_cast<GenericGraphic*>(block.data());
  EXPECT_EQ(5, qx::UnpackGifSized(reinterpret_cast<const uint8_t*>(big.data()), big.size(), small, block.size(), nullptr));
  EXPECT_EQ(0xEE, block[0]);  // nothing written
}

TEST(GifReader, FilesByPath) {
  qx::test::TempDir dir;
  const std::vector<uint8_t> px = Ramp(5, 4);
  ASSERT_TRUE(qx::test::WriteFile(dir.File("a.gif"), gift::SimpleGif(5, 4, px)));
  GenericGraphic* g = nullptr;
  ASSERT_EQ(0, AllocateAndLoadGIFFile(dir.File("a.gif").c_str(), &g, nullptr));
  EXPECT_EQ(px, gift::PixelsOf(g));
  free(g);

  // Windows form: backslashes, and a drive mapped through the environment.
  std::string win = "C:" + dir.path() + "\\a.gif";
  for (char& c : win)
    if (c == '/') c = '\\';
  // With drive C mapped to the root, C:\dir\a.gif becomes /dir/a.gif. The second mapping, to the
  // temporary directory itself, lets C:\a.gif name the same file.
  ASSERT_EQ(0, setenv("QXCOMMON_DRIVE_C", "/", 1));
  g = nullptr;
  EXPECT_EQ(0, AllocateAndLoadGIFFile(win.c_str(), &g, nullptr));
  free(g);
  ASSERT_EQ(0, setenv("QXCOMMON_DRIVE_C", dir.path().c_str(), 1));
  g = nullptr;
  EXPECT_EQ(0, AllocateAndLoadGIFFile("C:\\a.gif", &g, nullptr));
  free(g);
  // The environment belongs to the whole process, so the mapping is removed before other tests can
  // see it.
  unsetenv("QXCOMMON_DRIVE_C");

  // A non-null marker that is only compared. If any of the failing loads below stored something in
  // g, even null, the comparison after them would show it.
  GenericGraphic* untouched = reinterpret_cast<GenericGraphic*>(&g);
  g = untouched;
  EXPECT_EQ(13, AllocateAndLoadGIFFile(dir.File("missing.gif").c_str(), &g, nullptr));
  EXPECT_EQ(13, AllocateAndLoadGIFFile(dir.path().c_str(), &g, nullptr));  // a directory
  EXPECT_EQ(13, AllocateAndLoadGIFFile("", &g, nullptr));
  // Six bytes are a correct signature with nothing behind it. The file opens, so the result is 5
  // for bad content and not 13.
  ASSERT_TRUE(qx::test::WriteFile(dir.File("bad.gif"), "GIF89a"));
  EXPECT_EQ(5, AllocateAndLoadGIFFile(dir.File("bad.gif").c_str(), &g, nullptr));
  EXPECT_EQ(untouched, g);
  EXPECT_EQ(5, AllocateAndLoadGIFFile(nullptr, &g, nullptr));
  EXPECT_EQ(5, AllocateAndLoadGIFFile(dir.File("a.gif").c_str(), nullptr, nullptr));
  EXPECT_EQ(5, UnpackGIFToGEN(nullptr, untouched, nullptr));
}

TEST(GifReader, UnpackChecksTheHeader) {
  std::vector<uint8_t> block(808 + 64, 0);
  GenericGraphic* g = reinterpret_cast<GenericGraphic*>(block.data());
  // The first input has a good signature but only 7 of the 13 header bytes; the second is long
  // enough at 17 bytes but has the wrong signature.
  for (const Bytes& f : {Bytes("GIF89a\x02"), Bytes("JPEG89a") + Bytes(10, '\0')}) {
    FILE* in = fmemopen(const_cast<char*>(f.data()), f.size(), "rb");
    EXPECT_EQ(5, UnpackGIFToGEN(in, g, nullptr));
    fclose(in);
  }
  EXPECT_EQ(5, UnpackGIFToGEN(stdin, nullptr, nullptr));
}

TEST(GifReader, EveryAllocationFailureIsReported) {
  qx::test::TempDir dir;
  const std::vector<uint8_t> px = Ramp(30, 20);
  ASSERT_TRUE(qx::test::WriteFile(dir.File("a.gif"), gift::SimpleGif(30, 20, px)));
  ASSERT_TRUE(qx::test::WriteFile(dir.File("i.gif"), gift::SimpleGif(30, 20, px, 8, true)));
  for (const char* name : {"a.gif", "i.gif"}) {
    const std::string path = dir.File(name);
    // The body runs repeatedly, and s.failed() tells whether an allocation failed during this run.
    // Each run starts with a null g, so free(g) at the end is harmless after a failure and
    // releases the block after a success.
    qx::test::SweepAllocationFailures([&](qx::test::Sweep& s) {
      GenericGraphic* g = nullptr;
      const int rc = AllocateAndLoadGIFFile(path.c_str(), &g, nullptr);
      if (s.failed()) {
        s.Expect(rc == 8 && g == nullptr, "8, nothing handed out");
      } else {
        s.Expect(rc == 0 && g != nullptr && gift::PixelsOf(g) == px, "loaded");
      }
      free(g);
    });
  }
}

// The stream form gathers the image data as it reads; large data makes it
// grow its buffer, and each failure is reported.
TEST(GifReader, StreamFormReportsEveryAllocationFailure) {
  const std::vector<uint8_t> px = gift::Noise(200 * 100, 256);
  const Bytes f = gift::SimpleGif(200, 100, px);
  // Block and file bytes are made once, outside the sweep, and reused by each run. The stream has
  // to be opened anew inside it, since a run reads it to its end.
  std::vector<uint8_t> block(808 + px.size());
  GenericGraphic* g = reinterpret_cast<GenericGraphic*>(block.data());
  qx::test::SweepAllocationFailures([&](qx::test::Sweep& s) {
    FILE* in = fmemopen(const_cast<char*>(f.data()), f.size(), "rb");
    const int rc = UnpackGIFToGEN(in, g, nullptr);
    fclose(in);
    if (s.failed()) {
      s.Expect(rc == 8, "8");
    } else {
      s.Expect(rc == 0 && gift::PixelsOf(g) == px, "decoded");
    }
  });
}

// Pillow, when installed, writes files with an encoder of its own
// (interlaced or not); we must read the indices it reads.
TEST(GifReader, ReadsWhatPillowWrites) {
  const qx::test::ProcessResult probe = qx::test::RunProcess({"/usr/bin/python3", "-c", "import PIL.Image"});
  if (probe.exit_code != 0) GTEST_SKIP() << "python3-pil is not installed";
  qx::test::TempDir dir;
  for (const char* interlace : {"False", "True"}) {
    SCOPED_TRACE(interlace);
    const std::string path = dir.File(std::string("pil_") + interlace + ".gif");
    // The script reopens the file it saved and prints the indices as hex, so the comparison is
    // with what the file holds, not with what was put into the image. The fixed seed keeps the
    // picture the same on each run.
    const qx::test::ProcessResult out = qx::test::RunProcess(
        {"/usr/bin/python3", "-c",
         "import sys, random, PIL.Image\n"
         "random.seed(5)\n"
         "im = PIL.Image.new('P', (57, 43))\n"
         "im.putpalette([random.randrange(256) for _ in range(768)])\n"
         "im.putdata([(x * y // 7 + random.randrange(3)) % 256 for y in range(43) for x in range(57)])\n"
         "im.save(sys.argv[1], interlace=" + std::string(interlace) + ", optimize=False)\n"
         "back = PIL.Image.open(sys.argv[1])\n"
         "sys.stdout.write(bytes(back.getdata()).hex())\n",
         path});
    ASSERT_EQ(0, out.exit_code) << out.err;
    GenericGraphic* g = nullptr;
    ASSERT_EQ(0, AllocateAndLoadGIFFile(path.c_str(), &g, nullptr));
    // Takes over the block so it is freed even if a later check leaves the test early; g stays
    // usable until the end of the loop body.
    gift::GenPtr own(g);
    EXPECT_EQ(57u, g->width);
    EXPECT_EQ(43u, g->height);
    std::string hex;
    static const char kHex[] = "0123456789abcdef";
    // Two lowercase digits per pixel, high half first, as Python's hex() prints them: 171 becomes
    // "ab".
    for (uint8_t p : gift::PixelsOf(g)) hex += std::string{kHex[p >> 4], kHex[p & 15]};
    EXPECT_EQ(out.out, hex);
  }
}

}  // namespace
