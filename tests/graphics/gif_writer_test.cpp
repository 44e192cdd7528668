// tests/graphics/gif_writer_test.cpp
#include <gtest/gtest.h>

#include "gif_builder.h"
#include "graphics_util.h"
#include "support/process.h"
#include "support/tempdir.h"

namespace {

using gift::Bytes;

// Checks the GIF writer by building graphics with gift::Make and capturing the written bytes
// through gift::WriteGif. Small files are compared byte by byte. Larger ones are taken apart by
// gift::ParseStructure and decoded by gift::DecodeReference, which does not rely on the reader
// under test, and several are also loaded back with gift::LoadMemory. The fixed offsets follow
// from the layout: 13 header bytes, a 768-byte palette, an optional 8-byte graphic control, then
// the image descriptor.
Bytes Hex(std::initializer_list<int> v) {
  Bytes b;
  for (int x : v) b.push_back(static_cast<char>(x));
  return b;
}

TEST(GifWriter, OnePixelFileIsExact) {
  gift::GenPtr g = gift::Make(1, 1, {0});
  int rc = -1;
  const Bytes f = gift::WriteGif(g.get(), nullptr, &rc);
  EXPECT_EQ(0, rc);
  // Width and height are 16 bits, low byte first. 0xF7 announces a global table with size field 7,
  // that is 2 << 7 = 256 entries, which matches the 768 palette bytes appended next.
  Bytes want = "GIF87a" + Hex({1, 0, 1, 0, 0xF7, 0, 0});
  want.append(reinterpret_cast<const char*>(g->palette), 768);
  want += Hex({0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0});
  // After the minimum code size 8 and the length 4 come three 9-bit codes packed from the low bit
  // up: 256 (clear), 0 (the pixel) and 257 (end). They make 27 bits, hence four bytes, followed by
  // the zero block length and the trailer.
  want += Hex({0x08, 0x04, 0x00, 0x01, 0x04, 0x04, 0x00, 0x3B});
  EXPECT_EQ(want, f);
}

TEST(GifWriter, EnabledRecordAddsGraphicControlBeforeImage) {
  gift::GenPtr g = gift::Make(1, 1, {0});
  GenericTransparency t{1, 217};
  int rc = -1;
  const Bytes f = gift::WriteGif(g.get(), &t, &rc);
  EXPECT_EQ(0, rc);
  // 0xD9 is the index 217. The ninth byte, 0x2C, shows that the image descriptor follows the
  // extension directly; with the record disabled, that byte moves up to the extension's place.
  EXPECT_EQ(Hex({0x21, 0xF9, 0x04, 0x01, 0x00, 0x00, 0xD9, 0x00, 0x2C}), f.substr(13 + 768, 9));
  GenericTransparency off{0, 217};
  EXPECT_EQ(0x2C, gift::WriteGif(g.get(), &off, &rc)[13 + 768]);
}

// 256-colour noise makes the code stream go through every width and past a
// full table; the reference decoder sees each code with its width.
TEST(GifWriter, NoiseWidensToTwelveBitsAndClears) {
  const unsigned w = 300, h = 300;
  const std::vector<uint8_t> px = gift::Noise(w * h, 256);
  gift::GenPtr g = gift::Make(w, h, px);
  int rc = -1;
  const Bytes f = gift::WriteGif(g.get(), nullptr, &rc);
  ASSERT_EQ(0, rc);
  const gift::Parsed p = gift::ParseStructure(f);
  ASSERT_TRUE(p.ok) << p.why;
  EXPECT_EQ(8u, p.min);
  // The last sub-block takes whatever is left, so it is exempt; each one before it must be nearly
  // full.
  for (size_t i = 0; i + 1 < p.lengths.size(); ++i) {
    ASSERT_TRUE(p.lengths[i] == 254 || p.lengths[i] == 255) << "sub-block " << i << ": " << p.lengths[i];
  }
  const gift::Decoded d = gift::DecodeReference(p.data, 8);
  EXPECT_TRUE(d.ended);
  EXPECT_EQ(px, d.pixels);
  int clears = 0;
  unsigned widest = 0;
  for (const auto& c : d.codes) {
    widest = std::max(widest, c.width);
    if (c.value == 256) ++clears;
  }
  EXPECT_EQ(12u, widest);
  // The stream opens with one clear code, so more than two means that the table filled up and was
  // restarted at least twice.
  EXPECT_GT(clears, 2);

  gift::GenPtr back = gift::LoadMemory(f, &rc);
  ASSERT_EQ(0, rc);
  EXPECT_EQ(px, gift::PixelsOf(back.get()));
  EXPECT_EQ(0, memcmp(g->palette, back->palette, 768));
}

// The code stream is plain LZW at 8 bits with a clear code once the table
// is full: the reference coder's codes, bit for bit, on every kind of image.
TEST(GifWriter, CodeStreamIsTheReferenceSequence) {
  // Mimics a screen with lines: mostly 7, with 3-pixel columns and single rows of changing values,
  // so long runs are broken up again and again.
  std::vector<uint8_t> screen(640 * 200, 7);
  for (size_t i = 0; i < screen.size(); ++i)
    if ((i % 640) % 97 < 3 || (i / 640) % 31 == 0) screen[i] = static_cast<uint8_t>(i % 5);
  const std::vector<std::vector<uint8_t>> images = {
      gift::Noise(300 * 300, 256), gift::Noise(200 * 200, 3), screen, std::vector<uint8_t>(100000, 0),
      gift::Noise(1212, 256, 777)};
  for (size_t k = 0; k < images.size(); ++k) {
    SCOPED_TRACE(k);
    const std::vector<uint8_t>& px = images[k];
    // The codes depend only on the pixel order, so any width that divides the count will do. 1212
    // is not a multiple of 200 and becomes one row; the 128000 pixels of the screen become 200 x
    // 640.
    const unsigned w = px.size() % 200 == 0 ? 200 : static_cast<unsigned>(px.size());
    gift::GenPtr g = gift::Make(w, static_cast<unsigned>(px.size() / w), px);
    int rc = -1;
    const gift::Parsed p = gift::ParseStructure(gift::WriteGif(g.get(), nullptr, &rc));
    ASSERT_TRUE(p.ok) << p.why;
    EXPECT_TRUE(p.data == gift::Pack(gift::Encode(px, 8, true)));
  }
}

// Whatever the last code was, a decoder that widens its codes on the last
// assignment still finds the end code.
TEST(GifWriter, EveryEndPointEndsWithAnEndCode) {
  const std::vector<uint8_t> noise = gift::Noise(1200, 256, 99);
  // Tries each length so that the end code falls at every position, including right at a width
  // change. The first free code is 258, so 512, the first to need 10 bits, is reached after 254
  // entries.
  for (size_t n = 1; n <= noise.size(); ++n) {
    gift::GenPtr g = gift::Make(static_cast<unsigned>(n), 1, std::vector<uint8_t>(noise.begin(), noise.begin() + static_cast<long>(n)));
    int rc = -1;
    const gift::Parsed p = gift::ParseStructure(gift::WriteGif(g.get(), nullptr, &rc));
    ASSERT_TRUE(p.ok) << n << ": " << p.why;
    const gift::Decoded d = gift::DecodeReference(p.data, 8);
    ASSERT_TRUE(d.ended) << n;
    ASSERT_EQ(n, d.pixels.size());
  }
}

// At this length of the seeded noise stream the bits left before the end
// code fill 253 bytes plus a few bits, and the end code makes 256 bytes:
// they must go out as 255 + 1, not under a length byte that reads 0.
TEST(GifWriter, FinalFlushNeverExceeds255Bytes) {
  const std::vector<uint8_t> noise = gift::Noise(20000, 256, 777);
  int split = 0;
  for (size_t n : {size_t{1212}, size_t{20000}, size_t{1}, size_t{4097}}) {
    SCOPED_TRACE(n);
    std::vector<uint8_t> px(noise.begin(), noise.begin() + static_cast<long>(n));
    gift::GenPtr g = gift::Make(static_cast<unsigned>(n), 1, px);
    int rc = -1;
    const Bytes f = gift::WriteGif(g.get(), nullptr, &rc);
    ASSERT_EQ(0, rc);
    const gift::Parsed p = gift::ParseStructure(f);
    ASSERT_TRUE(p.ok) << p.why;
    for (int len : p.lengths) ASSERT_TRUE(len >= 1 && len <= 255);
    const size_t k = p.lengths.size();
    // Counts files that end in a 255-byte and then a 1-byte sub-block. Without the check on this
    // count after the loop, a change in the noise could leave the test passing without ever
    // reaching that case.
    if (k >= 2 && p.lengths[k - 2] == 255 && p.lengths[k - 1] == 1) ++split;
    gift::GenPtr back = gift::LoadMemory(f, &rc);
    ASSERT_EQ(0, rc);
    EXPECT_EQ(px, gift::PixelsOf(back.get()));
  }
  EXPECT_GE(split, 1) << "the fixture no longer reaches the 256-byte final flush";
}

TEST(GifWriter, RefusesWhatItCannotDescribe) {
  int rc = -1;
  {
    GenericGraphic* g = nullptr;
    // A GIF stores the width in 16 bits, so 70000 does not fit and must be refused before the
    // first byte goes out.
    ASSERT_EQ(0, AllocateGenericGraphic(&g, 70000, 1, nullptr));
    gift::GenPtr own(g);
    EXPECT_EQ("", gift::WriteGif(g, nullptr, &rc));  // nothing written
    EXPECT_EQ(5, rc);
  }
  {
    gift::GenPtr g = gift::Make(0, 5, {});
    const Bytes f = gift::WriteGif(g.get(), nullptr, &rc);
    EXPECT_EQ(5, rc);
    // A width of 0 is noticed later than one that is too large: 792 bytes are already written when
    // 5 comes back, so callers must not take output as a sign of success.
    EXPECT_EQ(size_t{13 + 768 + 10 + 1}, f.size());  // up to the minimum code size, no trailer
    EXPECT_EQ(8, f.back());
  }
  gift::GenPtr g = gift::Make(1, 1, {0});
  EXPECT_EQ(5, ConvertGENToGIF_FILE(nullptr, g.get(), nullptr));
  EXPECT_EQ("", gift::WriteGif(nullptr, nullptr, &rc));
  EXPECT_EQ(5, rc);
}

TEST(GifWriter, RoundTripsShapes) {
  struct Row {
    const char* name;
    unsigned w, h;
    std::vector<uint8_t> px;
  };
  std::vector<uint8_t> ramp(64 * 64), stripes(1000 * 3), flat(640 * 480, 7);
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<uint8_t>(i % 64 + i / 64);
  // Runs of five pixels alternate between 0 and 255.
  for (size_t i = 0; i < stripes.size(); ++i) stripes[i] = static_cast<uint8_t>((i / 5) % 2 ? 255 : 0);
  const Row rows[] = {
      {"1x1 255", 1, 1, {255}},
      {"row", 17, 1, gift::Noise(17, 4)},
      {"column", 1, 33, gift::Noise(33, 256)},
      {"ramp", 64, 64, ramp},
      {"stripes", 1000, 3, stripes},
      {"flat screen", 640, 480, flat},
      {"two colours", 123, 77, gift::Noise(123 * 77, 2)},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    gift::GenPtr g = gift::Make(r.w, r.h, r.px);
    GenericTransparency t{1, 3};
    int rc = -1;
    const Bytes f = gift::WriteGif(g.get(), &t, &rc);
    ASSERT_EQ(0, rc);
    const gift::Parsed p = gift::ParseStructure(f);
    ASSERT_TRUE(p.ok) << p.why;
    // The reference decoder comes before the reader, so an error that writer and reader share
    // cannot cancel out.
    EXPECT_EQ(r.px, gift::DecodeReference(p.data, 8).pixels);
    // Starts as zeros, so the 1 and the 3 expected below can only come from the file.
    GenericTransparency back_t{0, 0};
    gift::GenPtr back = gift::LoadMemory(f, &rc, &back_t);
    ASSERT_EQ(0, rc);
    EXPECT_EQ(r.w, back->width);
    EXPECT_EQ(r.h, back->height);
    EXPECT_EQ(r.px, gift::PixelsOf(back.get()));
    EXPECT_EQ(1, back_t.enabled);
    EXPECT_EQ(3, back_t.index);
  }
}

// Pillow, when installed, is a second decoder of our files.
TEST(GifWriter, PillowReadsTheSamePixels) {
  const qx::test::ProcessResult probe = qx::test::RunProcess({"/usr/bin/python3", "-c", "import PIL.Image"});
  if (probe.exit_code != 0) GTEST_SKIP() << "python3-pil is not installed";
  qx::test::TempDir dir;
  struct Row {
    unsigned w, h, colours;
  };
  // The middle row uses the length and seed of the final flush case, so Pillow also gets to read a
  // file ending in 255 + 1.
  const Row rows[] = {{300, 300, 256}, {1212, 1, 256}, {77, 13, 2}};
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.w << "x" << r.h);
    const std::vector<uint8_t> px = gift::Noise(r.w * r.h, r.colours, 777);
    gift::GenPtr g = gift::Make(r.w, r.h, px);
    int rc = -1;
    ASSERT_TRUE(qx::test::WriteFile(dir.File("p.gif"), gift::WriteGif(g.get(), nullptr, &rc)));
    const qx::test::ProcessResult out = qx::test::RunProcess(
        {"/usr/bin/python3", "-c",
         "import sys, PIL.Image\n"
         "im = PIL.Image.open(sys.argv[1])\n"
         "sys.stdout.write('%d %d\\n' % im.size)\n"
         "sys.stdout.write(bytes(im.getdata()).hex())\n",
         dir.File("p.gif")});
    ASSERT_EQ(0, out.exit_code) << out.err;
    // Matches the script's output: the size on a line of its own, then two lowercase hex digits
    // per pixel.
    std::string want = std::to_string(r.w) + " " + std::to_string(r.h) + "\n";
    static const char kHex[] = "0123456789abcdef";
    for (uint8_t p : px) want += std::string{kHex[p >> 4], kHex[p & 15]};
    EXPECT_EQ(want, out.out);
  }
}

}  // namespace
