// tests/graphics/palette_test.cpp
#include <gtest/gtest.h>

#include "graphics_util.h"

namespace {

// Checks the reduction of an indexed image to a 6 by 6 by 6 colour cube. Each test writes palette
// bytes and pixel indexes straight into a small image, runs CreateColorSafePalette on it in place,
// then reads pixels back with GenericGraphicPixels and table colours with Entry. A cube colour
// sits at index 36 * red + 6 * green + blue, each a level from 0 to 5, and index 217 receives
// transparent pixels.
struct Rgb {
  int r, g, b;
};

Rgb Entry(const GenericGraphic* g, int i) { return {g->palette[3 * i], g->palette[3 * i + 1], g->palette[3 * i + 2]}; }

// Nearest of 0, 51, ... 255, ties (none exist for integers) aside.
int NearestLevel(int v) {
  int best = 0;
  // 51 is odd, so the midpoint between two levels is never an integer: 76 is 25 from 51 and 26
  // from 102 and gives level 1, while 77 gives level 2.
  for (int l = 1; l < 6; ++l)
    if (std::abs(v - 51 * l) < std::abs(v - 51 * best)) best = l;
  return best;
}

TEST(ColorSafePalette, EveryChannelValueGoesToItsNearestLevel) {
  for (int channel = 0; channel < 3; ++channel) {
    gift::GenPtr g = gift::Make(16, 16, {});
    // With the other two channels at zero, the expected index is just this channel's weight times
    // its level. The image is rebuilt for each channel because the call rewrites the palette.
    memset(g->palette, 0, 768);
    for (int v = 0; v < 256; ++v) {
      g->palette[3 * v + channel] = static_cast<unsigned char>(v);
      // The 256 pixels each use a different entry, so one call covers the channel's full range.
      GenericGraphicPixels(g.get())[v] = static_cast<unsigned char>(v);
    }
    ASSERT_EQ(0, CreateColorSafePalette(g.get(), nullptr));
    const int weight[3] = {36, 6, 1};
    for (int v = 0; v < 256; ++v) {
      ASSERT_EQ(weight[channel] * NearestLevel(v), GenericGraphicPixels(g.get())[v]) << "channel " << channel << " value " << v;
    }
  }
}

TEST(ColorSafePalette, TableAndExamples) {
  gift::GenPtr g = gift::Make(4, 1, {0, 1, 2, 3});
  g->palette[0] = 200, g->palette[1] = 100, g->palette[2] = 30;
  g->palette[3] = 25, g->palette[4] = 26, g->palette[5] = 255;
  GenericTransparency t{0, 0};
  ASSERT_EQ(0, CreateColorSafePalette(g.get(), &t));
  const uint8_t* px = GenericGraphicPixels(g.get());
  // 200, 100 and 30 are nearest to 204, 102 and 51, so the index is 4 * 36 + 2 * 6 + 1 = 157.
  EXPECT_EQ(157, px[0]);               // levels 4, 2, 1
  EXPECT_EQ(0 * 36 + 1 * 6 + 5, px[1]);  // 25 -> 0x00, 26 -> 0x33
  struct Row {
    int index;
    Rgb rgb;
  };
  const Row rows[] = {{0, {0, 0, 0}},          {5, {0, 0, 0xFF}},     {30, {0, 0xFF, 0}},
                      {180, {0xFF, 0, 0}},     {215, {0xFF, 0xFF, 0xFF}}, {157, {0xCC, 0x66, 0x33}},
                      {216, {0x93, 0x93, 0x93}}, {217, {0, 0, 0}},       {255, {0, 0, 0}}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.index);
    const Rgb e = Entry(g.get(), r.index);
    EXPECT_EQ(r.rgb.r, e.r);
    EXPECT_EQ(r.rgb.g, e.g);
    EXPECT_EQ(r.rgb.b, e.b);
  }
  // A disabled record ends enabled at 217, and no pixel became 217.
  EXPECT_EQ(1, t.enabled);
  EXPECT_EQ(217, t.index);
  for (int i = 0; i < 4; ++i) EXPECT_NE(217, px[i]);
}

TEST(ColorSafePalette, TransparentPixelsGoTo217AndSecondCallChangesNothing) {
  gift::GenPtr g = gift::Make(3, 1, {9, 2, 9});
  GenericTransparency t{1, 9};
  ASSERT_EQ(0, CreateColorSafePalette(g.get(), &t));
  // Copied before the second call so that there is an earlier state to compare with.
  const std::vector<uint8_t> px = gift::PixelsOf(g.get());
  EXPECT_EQ(217, px[0]);
  EXPECT_EQ(217, px[2]);
  EXPECT_NE(217, px[1]);
  // The channels cannot be negative, so a zero sum means that all three are zero.
  EXPECT_EQ(0, Entry(g.get(), 217).r + Entry(g.get(), 217).g + Entry(g.get(), 217).b);

  // Already colour-safe: pixels and even a disabled record stay as they are.
  GenericTransparency off{0, 2};
  ASSERT_EQ(0, CreateColorSafePalette(g.get(), &off));
  EXPECT_EQ(px, gift::PixelsOf(g.get()));
  EXPECT_EQ(0, off.enabled);
  // A null image also returns 0, so the result alone does not show that a conversion took place.
  EXPECT_EQ(0, CreateColorSafePalette(nullptr, &off));
}

}  // namespace
