// tests/graphics/compose_test.cpp
#include <gtest/gtest.h>

#include <array>
#include <random>

#include "graphics/block.h"
#include "graphics_util.h"
#include "support/sweep.h"

namespace {

using Rgb = std::array<uint8_t, 3>;

// Several tests set no pixels or entries and count on the new graphic being 0 throughout. EXPECT
// is used because ASSERT cannot stand in a function that returns a value.
gift::GenPtr Blank(unsigned w, unsigned h) {
  GenericGraphic* g = nullptr;
  EXPECT_EQ(0, AllocateGenericGraphic(&g, w, h, nullptr));
  return gift::GenPtr(g);
}

void SetEntry(GenericGraphic* g, unsigned i, Rgb c) { memcpy(g->palette + 3 * i, c.data(), 3); }
Rgb Entry(const GenericGraphic* g, unsigned i) {
  return Rgb{g->palette[3 * i], g->palette[3 * i + 1], g->palette[3 * i + 2]};
}
// Gives a reference, so the same helper reads and writes a pixel. Rows are stored top first
// without padding. x and y are not checked against the size.
unsigned char& At(GenericGraphic* g, unsigned x, unsigned y) {
  return GenericGraphicPixels(g)[static_cast<size_t>(y) * g->width + x];
}
// Turns pixels into colours. A merge may renumber palette and pixels together, so before and after
// can be compared this way where the indexes cannot.
std::vector<Rgb> Render(const GenericGraphic* g) {
  std::vector<Rgb> out;
  const unsigned char* p = GenericGraphicPixels(g);
  for (size_t i = 0; i < static_cast<size_t>(g->width) * g->height; ++i) out.push_back(Entry(g, p[i]));
  return out;
}
// The whole block as a string: header, palette and pixels. Comparing two of these shows that a
// refused call changed nothing at all.
std::string Bytes(const GenericGraphic* g) {
  return std::string(reinterpret_cast<const char*>(g), qx::GraphicBlockSize(g->width, g->height));
}

// --- MergePalettes --------------------------------------------------------------

// Random graphics with few colours (so duplicates are common and the palette
// never runs full) and random records: after the merge both render to the
// same colours, transparent pixels sit on their record's new index, and no
// opaque source pixel lands on a transparent slot.
TEST(MergePalettes, BothImagesKeepTheirColours) {
  std::minstd_rand rng(2024);
  auto r = [&](unsigned n) { return static_cast<unsigned>(rng() % n); };
  for (int round = 0; round < 400; ++round) {
    SCOPED_TRACE(round);
    const unsigned tw = 1 + r(7), th = 1 + r(5), sw = 1 + r(6), sh = 1 + r(6);
    gift::GenPtr t = Blank(tw, th), s = Blank(sw, sh);
    for (GenericGraphic* g : {t.get(), s.get()}) {
      // There are only 3 * 2 = 6 possible colours for 256 entries, so different indexes often
      // share a colour and the merge has to fold them.
      for (unsigned i = 0; i < 256; ++i) SetEntry(g, i, Rgb{uint8_t(r(3) * 100), uint8_t(r(2) * 255), 7});
      const unsigned spread = 1 + r(40);
      unsigned char* p = GenericGraphicPixels(g);
      // Pixel values are multiples of 6, at most 39 * 6 = 234, which leaves gaps in the used
      // indexes for the merge to close.
      for (size_t i = 0; i < size_t{g->width} * g->height; ++i) p[i] = static_cast<unsigned char>(r(spread) * 6);
    }
    // Half the time the transparent index is 0 here and 6 for the source. Both are multiples of 6
    // and so likely to be in use; a random index would often match no pixel.
    GenericTransparency tt{static_cast<int>(r(2)), static_cast<unsigned char>(r(2) ? 0 : r(256))};
    GenericTransparency st{static_cast<int>(r(2)), static_cast<unsigned char>(r(2) ? 6 : r(256))};
    // Taken before the call because MergePalettes rewrites the palettes, pixels and records of
    // both graphics in place.
    const std::vector<Rgb> t_before = Render(t.get()), s_before = Render(s.get());
    const std::vector<uint8_t> t_px = gift::PixelsOf(t.get()), s_px = gift::PixelsOf(s.get());
    const GenericTransparency tt0 = tt, st0 = st;

    ASSERT_EQ(0, MergePalettes(t.get(), s.get(), &tt, &st));
    // After a merge the two graphics share one palette, so a pixel can be copied between them as a
    // plain index.
    EXPECT_EQ(0, memcmp(t->palette, s->palette, sizeof t->palette));
    const std::vector<Rgb> t_after = Render(t.get()), s_after = Render(s.get());
    const std::vector<uint8_t> t_px2 = gift::PixelsOf(t.get()), s_px2 = gift::PixelsOf(s.get());
    for (size_t i = 0; i < t_px.size(); ++i) {
      // Transparent pixels are checked by index and opaque ones by colour. The colour stored under
      // a transparent index may change, as it is not meant to be seen.
      if (tt0.enabled && t_px[i] == tt0.index) {
        ASSERT_EQ(tt.index, t_px2[i]);
      } else {
        ASSERT_EQ(t_before[i], t_after[i]) << "target pixel " << i;
      }
    }
    for (size_t i = 0; i < s_px.size(); ++i) {
      if (st0.enabled && s_px[i] == st0.index) {
        ASSERT_EQ(st.index, s_px2[i]);
        continue;
      }
      ASSERT_EQ(s_before[i], s_after[i]) << "source pixel " << i;
      // An opaque source pixel on a transparent index would vanish when pasted, even if its colour
      // were right. The test therefore rules out both records' new indexes.
      if (tt.enabled) {
        ASSERT_NE(tt.index, s_px2[i]);
      }
      if (st.enabled) {
        ASSERT_NE(st.index, s_px2[i]);
      }
    }
    // With both records enabled the two graphics must agree on a single transparent index.
    if (tt0.enabled && st0.enabled) {
      EXPECT_EQ(tt.index, st.index);
    }
    EXPECT_EQ(tt0.enabled, tt.enabled);
    EXPECT_EQ(st0.enabled, st.enabled);
  }
}

TEST(MergePalettes, FoldsCompactsAndReuses) {
  // Red at 3 and 7, both in use, blue at 9: one red entry, then blue.
  gift::GenPtr t = Blank(3, 1), s = Blank(2, 1);
  SetEntry(t.get(), 3, {255, 0, 0});
  SetEntry(t.get(), 7, {255, 0, 0});
  SetEntry(t.get(), 9, {0, 0, 255});
  At(t.get(), 0, 0) = 7;
  At(t.get(), 1, 0) = 3;
  At(t.get(), 2, 0) = 9;
  // The source shows blue and red only: nothing is added.
  SetEntry(s.get(), 1, {0, 0, 255});
  SetEntry(s.get(), 2, {255, 0, 0});
  At(s.get(), 0, 0) = 1;
  At(s.get(), 1, 0) = 2;
  ASSERT_EQ(0, MergePalettes(t.get(), s.get(), nullptr, nullptr));
  // Entries are renumbered in index order: 3 becomes 0, 7 has the same colour and folds into it,
  // and 9 becomes 1. So the pixels 7, 3, 9 turn into 0, 0, 1.
  EXPECT_EQ((std::vector<uint8_t>{0, 0, 1}), gift::PixelsOf(t.get()));
  EXPECT_EQ((Rgb{255, 0, 0}), Entry(t.get(), 0));
  EXPECT_EQ((Rgb{0, 0, 255}), Entry(t.get(), 1));
  // The source's blue was 1 and its red 2. They now use the target's numbering, blue 1 and red 0.
  EXPECT_EQ((std::vector<uint8_t>{1, 0}), gift::PixelsOf(s.get()));

  // A new source colour goes right after the kept entries.
  SetEntry(s.get(), 1, {1, 2, 3});
  // Needed although the pixel already reads 1 after the first merge: it ties the pixel to the
  // entry that was just recoloured, whatever that merge chose.
  At(s.get(), 0, 0) = 1;
  ASSERT_EQ(0, MergePalettes(t.get(), s.get(), nullptr, nullptr));
  EXPECT_EQ(2, At(s.get(), 0, 0));
  EXPECT_EQ((Rgb{1, 2, 3}), Entry(t.get(), 2));
}

// A target using all 256 entries, entry i red i.
gift::GenPtr FullRamp() {
  // 16 * 16 gives exactly 256 pixels, so pixel i can use index i and no entry is free.
  gift::GenPtr t = Blank(16, 16);
  for (unsigned i = 0; i < 256; ++i) {
    SetEntry(t.get(), i, {static_cast<uint8_t>(i), 0, 0});
    GenericGraphicPixels(t.get())[i] = static_cast<unsigned char>(i);
  }
  return t;
}

TEST(MergePalettes, AFullPaletteMapsToTheNearestLowestIndexFirst) {
  // Entry 100 made green: red 100 is then 1 away from both 99 and 101.
  gift::GenPtr t = FullRamp(), s = Blank(1, 1);
  // Takes red 100 out of the ramp while the entry stays in use. Had it been left, the source
  // colour would have had an exact match.
  SetEntry(t.get(), 100, {0, 50, 0});
  SetEntry(s.get(), 0, {100, 0, 0});
  ASSERT_EQ(0, MergePalettes(t.get(), s.get(), nullptr, nullptr));
  // 99 and 101 are equally close, and the lower index wins.
  EXPECT_EQ(99, GenericGraphicPixels(s.get())[0]);

  // Two equal entries fold and leave room: the colour is added at 255.
  gift::GenPtr t2 = FullRamp(), s2 = Blank(1, 1);
  // Entry 100 now repeats the colour of 98. Folding the two leaves 255 entries at 0 to 254, so 255
  // is the first free one.
  SetEntry(t2.get(), 100, {98, 0, 0});
  SetEntry(s2.get(), 0, {100, 0, 1});
  ASSERT_EQ(0, MergePalettes(t2.get(), s2.get(), nullptr, nullptr));
  EXPECT_EQ(255, GenericGraphicPixels(s2.get())[0]);
  EXPECT_EQ((Rgb{100, 0, 1}), Entry(t2.get(), 255));
  EXPECT_EQ(98, GenericGraphicPixels(t2.get())[100]);  // folded into 98
}

TEST(MergePalettes, TransparentIndexes) {
  // Both enabled: the source's record ends with the target's index.
  {
    gift::GenPtr t = Blank(2, 1), s = Blank(2, 1);
    SetEntry(t.get(), 5, {1, 1, 1});
    At(t.get(), 0, 0) = 5;
    At(t.get(), 1, 0) = 9;
    SetEntry(t.get(), 9, {9, 9, 9});
    // The target's transparent 9 and the source's transparent 4 must end up on one index. The
    // target uses 5 and 9, which become 0 and 1, so both records end at 1. The source's opaque
    // colour matches entry 5 and becomes 0.
    GenericTransparency tt{1, 9}, st{1, 4};
    SetEntry(s.get(), 4, {9, 9, 9});
    SetEntry(s.get(), 3, {1, 1, 1});
    At(s.get(), 0, 0) = 4;
    At(s.get(), 1, 0) = 3;
    ASSERT_EQ(0, MergePalettes(t.get(), s.get(), &tt, &st));
    EXPECT_EQ(1, tt.index);  // compacted: 5 -> 0, 9 -> 1
    EXPECT_EQ(1, st.index);
    EXPECT_EQ((std::vector<uint8_t>{1, 0}), gift::PixelsOf(s.get()));
  }
  // Source transparent 0 white and opaque 1 white, target disabled: white
  // is appended for the transparent slot, and the opaque white must not use
  // it (it would vanish when pasted).
  {
    gift::GenPtr t = Blank(1, 1), s = Blank(2, 1);
    SetEntry(s.get(), 0, {255, 255, 255});
    SetEntry(s.get(), 1, {255, 255, 255});
    At(s.get(), 1, 0) = 1;
    GenericTransparency st{1, 0};
    ASSERT_EQ(0, MergePalettes(t.get(), s.get(), nullptr, &st));
    // The target's single pixel keeps entry 0. The transparent white is appended at 1, and the
    // opaque white, though equal in colour, gets an entry of its own at 2.
    EXPECT_EQ(1, st.index);
    EXPECT_EQ(1, At(s.get(), 0, 0));
    EXPECT_EQ(2, At(s.get(), 1, 0));
    EXPECT_EQ((Rgb{255, 255, 255}), Entry(s.get(), 2));
  }
  // A full target without a record gives up entry 254 to the source's
  // transparent colour; its pixels move to the nearest other entry.
  {
    gift::GenPtr t = FullRamp(), s = Blank(1, 1);
    SetEntry(s.get(), 0, {0, 0, 200});
    GenericTransparency st{1, 0};
    ASSERT_EQ(0, MergePalettes(t.get(), s.get(), nullptr, &st));
    // The target's palette is full and has no transparent index to share, so entry 254 is taken
    // over. Its old colour, red 254, is 1 away from both 253 and 255, and the lower one takes the
    // pixel.
    EXPECT_EQ(254, st.index);
    EXPECT_EQ(253, GenericGraphicPixels(t.get())[254]);
    EXPECT_EQ((Rgb{0, 0, 200}), Entry(t.get(), 254));
    EXPECT_EQ(254, At(s.get(), 0, 0));
  }
}

// --- Pasting --------------------------------------------------------------------

gift::GenPtr Numbered(unsigned w, unsigned h, unsigned base) {
  gift::GenPtr g = Blank(w, h);
  // Red equals the index, so the red part of a pixel's colour still tells its original number
  // after a merge has renumbered the indexes. base + w * h must not exceed 256, or numbers repeat.
  for (unsigned i = 0; i < 256; ++i) SetEntry(g.get(), i, {static_cast<uint8_t>(i), 0, 0});
  for (unsigned y = 0; y < h; ++y) {
    for (unsigned x = 0; x < w; ++x) At(g.get(), x, y) = static_cast<unsigned char>(base + y * w + x);
  }
  return g;
}

TEST(MergeGENToGEN, PastesCutAtTheEdges) {
  // cols and rows give the part of the 3 x 2 source that should land on the 6 x 4 target.
  struct Row { unsigned x, y; int rc; unsigned cols, rows; };
  // At (4, 3) two columns and one row are left before the edge. A position equal to the width or
  // height is accepted and pastes nothing, while one step further gives 5.
  const Row rows[] = {
      {0, 0, 0, 3, 2}, {4, 3, 0, 2, 1}, {6, 4, 0, 0, 0}, {6, 0, 0, 0, 2}, {7, 0, 5, 0, 0}, {0, 5, 5, 0, 0},
      {0xFFFFFFFFu, 0, 5, 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "at " << r.x << "," << r.y);
    gift::GenPtr t = Numbered(6, 4, 0), s = Numbered(3, 2, 100);
    const std::string before = Bytes(t.get());
    ASSERT_EQ(r.rc, MergeGENToGEN(t.get(), s.get(), nullptr, nullptr, r.x, r.y));
    if (r.rc != 0) {
      // A refused position must be noticed before the palettes are merged, as the merge alone
      // would already change the target.
      EXPECT_EQ(before, Bytes(t.get()));
      continue;
    }
    for (unsigned y = 0; y < 4; ++y) {
      for (unsigned x = 0; x < 6; ++x) {
        const bool inside = x >= r.x && x < r.x + r.cols && y >= r.y && y < r.y + r.rows;
        // For the paste at (4, 3), target pixel (5, 3) comes from source column 1 of row 0, number
        // 101. Outside the pasted part the target keeps y * 6 + x.
        const unsigned want = inside ? 100 + (y - r.y) * 3 + (x - r.x) : y * 6 + x;
        ASSERT_EQ(want, Entry(t.get(), At(t.get(), x, y))[0]) << x << "," << y;
      }
    }
  }
}

TEST(MergeGENToGEN, SkipsTransparentPixelsAndPastesOntoItself) {
  gift::GenPtr t = Numbered(4, 1, 0), s = Numbered(2, 1, 50);
  // Index 50 belongs to the first source pixel only, so pasting at x = 1 must keep the target's 1
  // there and put 51 at x = 2.
  GenericTransparency st{1, 50};
  ASSERT_EQ(0, MergeGENToGEN(t.get(), s.get(), nullptr, &st, 1, 0));
  EXPECT_EQ(1, Entry(t.get(), At(t.get(), 1, 0))[0]);   // transparent: kept
  EXPECT_EQ(51, Entry(t.get(), At(t.get(), 2, 0))[0]);

  gift::GenPtr g = Numbered(4, 2, 0);
  // The same graphic is source and target. The top row 0, 1, 2, 3 is copied one to the right and
  // one down, loses its last pixel at the edge, and the bottom row becomes 4, 0, 1, 2.
  ASSERT_EQ(0, MergeGENToGEN(g.get(), g.get(), nullptr, nullptr, 1, 1));
  EXPECT_EQ((std::vector<uint8_t>{0, 1, 2, 3, 4, 0, 1, 2}), gift::PixelsOf(g.get()));
  EXPECT_EQ(5, MergeGENToGEN(nullptr, g.get(), nullptr, nullptr, 0, 0));
}

TEST(MergeGENToGENWithClip, SourceRectangles) {
  // l, r, t and b are the source rectangle with both ends included. sx and sy are the source pixel
  // that lands at (x, y), and cols and rows the size after cutting.
  struct Row { const char* what; unsigned x, y, l, r, t, b; int rc; unsigned sx, sy, cols, rows; };
  // In the first case columns 2 to 4 and rows 3 to 4 make 3 x 2 pixels. Source pixel (2, 3) has
  // number 100 + 3 * 5 + 2 = 117 and must appear at target (1, 1). Unlike the plain paste, a
  // position equal to the target's width or height is refused here.
  const Row rows[] = {
      {"pixel (2, 3) lands at (x, y)", 1, 1, 2, 4, 3, 4, 0, 2, 3, 3, 2},
      {"edges lowered to the source", 0, 0, 3, 99, 4, 99, 0, 3, 4, 2, 1},
      {"cut at the target's edge", 4, 3, 0, 4, 0, 4, 0, 0, 0, 2, 1},
      {"one pixel", 5, 3, 4, 4, 4, 4, 0, 4, 4, 1, 1},
      {"left beyond the source", 0, 0, 5, 9, 0, 0, 5, 0, 0, 0, 0},
      {"left above right", 0, 0, 3, 2, 0, 0, 5, 0, 0, 0, 0},
      {"top beyond the source", 0, 0, 0, 0, 7, 0xFFFFFFFFu, 5, 0, 0, 0, 0},
      {"x at the target's width", 6, 0, 0, 1, 0, 1, 5, 0, 0, 0, 0},
      {"y at the target's height", 0, 4, 0, 1, 0, 1, 5, 0, 0, 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    gift::GenPtr t = Numbered(6, 4, 0), s = Numbered(5, 5, 100);
    // A merge would at least overwrite the source's palette.
    SetEntry(s.get(), 200, {1, 2, 3});
    const std::string before = Bytes(t.get()), s_before = Bytes(s.get());
    ASSERT_EQ(r.rc, MergeGENToGENWithClip(t.get(), s.get(), nullptr, nullptr, r.x, r.y, r.l, r.r, r.t, r.b));
    if (r.rc != 0) {
      EXPECT_EQ(before, Bytes(t.get()));
      // The source is compared too, because a merge rewrites its palette and pixels as well.
      EXPECT_EQ(s_before, Bytes(s.get()));
      continue;
    }
    for (unsigned y = 0; y < 4; ++y) {
      for (unsigned x = 0; x < 6; ++x) {
        const bool inside = x >= r.x && x < r.x + r.cols && y >= r.y && y < r.y + r.rows;
        const unsigned want = inside ? 100 + (r.sy + y - r.y) * 5 + (r.sx + x - r.x) : y * 6 + x;
        ASSERT_EQ(want, Entry(t.get(), At(t.get(), x, y))[0]) << x << "," << y;
      }
    }
  }
  gift::GenPtr t = Numbered(6, 4, 0), empty = Blank(0, 3);
  // A source of width 0 has no column 0, so even the rectangle 0, 0, 0, 0 lies outside it.
  EXPECT_EQ(5, MergeGENToGENWithClip(t.get(), empty.get(), nullptr, nullptr, 0, 0, 0, 0, 0, 0));
}

// --- Icons ------------------------------------------------------------------------

// An icon graphic as the reader makes it: pixels i % 16 + 1, the mask set on
// the left half of the top row and the whole bottom row.
gift::GenPtr IconGraphic() {
  // The 128 extra bytes hold the mask, 32 rows of 4 bytes at one bit per pixel, behind the 1024
  // pixels. calloc leaves the mask clear wherever no byte is set below.
  GenericGraphic* g = static_cast<GenericGraphic*>(calloc(1, qx::GraphicBlockSize(32, 32, 128)));
  qx::WriteGraphicHeader(g, 32, 32);
  for (unsigned i = 0; i < 17; ++i) SetEntry(g, i, {static_cast<uint8_t>(10 * i), 1, 1});
  for (unsigned i = 0; i < 1024; ++i) GenericGraphicPixels(g)[i] = static_cast<unsigned char>(i % 16 + 1);
  unsigned char* mask = GenericGraphicPixels(g) + 1024;
  // Mask rows are stored bottom row first, so bytes 124 to 127 belong to the top row. The pixels
  // above are stored top row first.
  mask[31 * 4] = mask[31 * 4 + 1] = 0xFF;          // top row, columns 0-15
  mask[0] = mask[1] = mask[2] = mask[3] = 0xFF;    // bottom row
  return gift::GenPtr(g);
}

TEST(MergeIcon, PastesThroughTheMask) {
  // The outcome must be the same for both values of this argument.
  for (int use_mask : {0, 1}) {
    SCOPED_TRACE(use_mask);
    gift::GenPtr t = Blank(40, 33), icon = IconGraphic();
    SetEntry(t.get(), 0, {0, 0, 0});
    ASSERT_EQ(0, MergeICOToGEN(t.get(), icon.get(), nullptr, nullptr, 10, 2, use_mask, 0));
    // Row 2 is the icon's top row: masked on the left.
    EXPECT_EQ(0, At(t.get(), 10, 2));
    // Target column 26 is icon column 16, the first one past the masked half. Its number is 16 %
    // 16 + 1 = 1, so it must show entry 1.
    EXPECT_NE(0, At(t.get(), 26, 2));
    EXPECT_EQ((Rgb{10, 1, 1}), Entry(t.get(), At(t.get(), 26, 2)));  // icon pixel 16: value 1
    // The icon's bottom row is below the target (33 rows): cut there.
    EXPECT_NE(0, At(t.get(), 39, 32));
  }
  gift::GenPtr t = Blank(40, 33), icon = IconGraphic();
  SetEntry(t.get(), 9, {0, 200, 0});
  // Fills the target with a green that the icon lacks, so a masked pixel must still show it after
  // the paste.
  for (unsigned i = 0; i < 40 * 33; ++i) GenericGraphicPixels(t.get())[i] = 9;
  ASSERT_EQ(0, MergeICOToGEN(t.get(), icon.get(), nullptr, nullptr, 0, 0, 0, 0));
  EXPECT_EQ((Rgb{0, 200, 0}), Entry(t.get(), At(t.get(), 0, 0)));  // left alone under the mask

  gift::GenPtr plain = Numbered(32, 31, 0);
  // 32 x 31 is not the size of an icon, so there is no mask to read behind the pixels and the call
  // is refused.
  EXPECT_EQ(5, MergeICOToGEN(t.get(), plain.get(), nullptr, nullptr, 0, 0, 0, 0));
  EXPECT_EQ(5, MergeICOToGEN(t.get(), icon.get(), nullptr, nullptr, 41, 0, 0, 0));
  // As with the plain paste, the position just past the last column and row is accepted and draws
  // nothing, while 41 above is refused.
  EXPECT_EQ(0, MergeICOToGEN(t.get(), icon.get(), nullptr, nullptr, 40, 33, 0, 0));
  // One graphic cannot be both target and icon.
  EXPECT_EQ(5, MergeICOToGEN(icon.get(), icon.get(), nullptr, nullptr, 0, 0, 0, 0));
}

TEST(MergeIcon, MasksAreClampedToTheIcon) {
  gift::GenPtr icon = IconGraphic();
  // The record is not enabled, and its index 77 is still what the masked pixels are set to. No
  // icon pixel has that value, as they run from 1 to 16.
  GenericTransparency t{0, 77};
  // Sizes beyond the icon walk its own 32 x 32 mask only.
  ASSERT_EQ(0, MergeIconMasks(icon.get(), 4096, 0xFFFFFFFFu, &t));
  EXPECT_EQ(77, At(icon.get(), 0, 0));
  EXPECT_EQ(77, At(icon.get(), 15, 0));
  EXPECT_EQ(1, At(icon.get(), 16, 0));
  EXPECT_EQ(77, At(icon.get(), 31, 31));
  // Row 1 has no mask bits. If the mask's rows were read in the wrong order or with a wrong width,
  // this pixel could change.
  EXPECT_NE(77, At(icon.get(), 0, 1));
  // A narrower walk leaves the rest alone.
  gift::GenPtr icon2 = IconGraphic();
  // Walks the first 8 columns of the top row. Column 8 is masked as well but keeps its 9, and the
  // masked bottom row keeps its 1.
  ASSERT_EQ(0, MergeIconMasks(icon2.get(), 8, 1, &t));
  EXPECT_EQ(77, At(icon2.get(), 7, 0));
  EXPECT_EQ(9, At(icon2.get(), 8, 0));
  EXPECT_EQ(1, At(icon2.get(), 0, 31));
  // Without a record there is no index to write, and that counts as success.
  EXPECT_EQ(0, MergeIconMasks(icon2.get(), 32, 32, nullptr));
}

// --- Clipping and decorations ----------------------------------------------------

TEST(ClipGEN, RectanglesInsideAndOutside) {
  // The source is 5 x 4 with pixel y * 5 + x, so the clip that starts at column 2 of row 1 begins
  // with 7.
  gift::GenPtr s = Numbered(5, 4, 0);
  GenericGraphic* out = nullptr;
  ASSERT_EQ(0, ClipGEN(s.get(), &out, 2, 0, 1, 0));  // to the bottom-right corner
  gift::GenPtr c(out);
  EXPECT_EQ(3u, c->width);
  EXPECT_EQ(3u, c->height);
  EXPECT_EQ((std::vector<uint8_t>{7, 8, 9, 12, 13, 14, 17, 18, 19}), gift::PixelsOf(c.get()));
  EXPECT_EQ(0, memcmp(c->palette, s->palette, sizeof s->palette));

  struct Row { unsigned l, r, t, b; };
  // Edges are included in the rectangle, so for 5 columns a right edge of 4 is the last one
  // allowed and 5 is too far. A 0 at right or bottom means the source's edge, but it does not
  // rescue a left edge of 5.
  const Row bad[] = {{0, 5, 0, 3}, {0, 4, 0, 4}, {3, 2, 0, 0}, {0, 0, 3, 2}, {5, 0, 0, 0}, {0, 0xFFFFFFFFu, 0, 0}};
  for (const Row& r : bad) {
    SCOPED_TRACE(testing::Message() << r.l << " " << r.r << " " << r.t << " " << r.b);
    out = nullptr;
    EXPECT_EQ(5, ClipGEN(s.get(), &out, r.l, r.r, r.t, r.b));
    EXPECT_EQ(nullptr, out);
  }
  gift::GenPtr empty = Blank(0, 0);
  EXPECT_EQ(5, ClipGEN(empty.get(), &out, 0, 0, 0, 0));
  qx::test::SweepAllocationFailures([&](qx::test::Sweep& sw) {
    GenericGraphic* g = nullptr;
    const int rc = ClipGEN(s.get(), &g, 1, 2, 1, 2);
    // On failure the output pointer has to stay null, so a caller has nothing to free.
    sw.Expect(sw.failed() ? rc == 8 && g == nullptr : rc == 0 && g != nullptr);
    free(g);
  });
}

TEST(AddHashLines, DrawsTheGridInTheFirstBlack) {
  gift::GenPtr g = Numbered(8, 8, 1);
  // Numbered makes entry 0 black, and it would be found first. Recolouring it leaves 70 as the
  // first black entry, and no pixel uses that one because they run from 1 to 64.
  SetEntry(g.get(), 0, {5, 5, 5});
  SetEntry(g.get(), 70, {0, 0, 0});
  ASSERT_EQ(0, AddHashLines(g.get(), 4));
  for (unsigned y = 0; y < 8; ++y) {
    for (unsigned x = 0; x < 8; ++x) {
      // With a spacing of 4 the lines fall on the last column and row of each cell, 3 and 7, not
      // on 0 and 4.
      const bool line = x == 3 || x == 7 || y == 3 || y == 7;
      ASSERT_EQ(line ? 70u : 1 + y * 8 + x, At(g.get(), x, y)) << x << "," << y;
    }
  }
  // A spacing of 0 must neither divide nor loop, and one wider than the image has no line to draw.
  // Both succeed without a change.
  const std::string before = Bytes(g.get());
  EXPECT_EQ(0, AddHashLines(g.get(), 0));
  EXPECT_EQ(0, AddHashLines(g.get(), 9));  // wider than the image
  EXPECT_EQ(before, Bytes(g.get()));
  EXPECT_EQ(0, AddHashLines(nullptr, 3));
}

TEST(HighlightGraphic, FramesClippedToTheImage) {
  gift::GenPtr g = Blank(100, 100);
  SetEntry(g.get(), 0, {9, 9, 9});
  ASSERT_EQ(0, HighlightGraphic(g.get(), 255, 0, 0, 10, 10, 5, 5, 2));
  EXPECT_EQ((Rgb{255, 0, 0}), Entry(g.get(), 1));  // the entry above the highest pixel
  for (unsigned y = 0; y < 100; ++y) {
    for (unsigned x = 0; x < 100; ++x) {
      // The rectangle covers 10 to 14 in both directions. The frame lies outside it, 2 pixels
      // thick, so it reaches from 8 to 16 and leaves the inside alone.
      const bool ring = x >= 8 && x <= 16 && y >= 8 && y <= 16 && !(x >= 10 && x <= 14 && y >= 10 && y <= 14);
      ASSERT_EQ(ring ? 1 : 0, At(g.get(), x, y)) << x << "," << y;
    }
  }
  // Frames at and beyond every edge stay inside the block (ASan checks).
  struct Row { unsigned x, y, w, h, t; };
  // Some of these sums do not fit in 32 bits: 0xFFFFFFF0 + 0x20 would wrap to 0x10 and put the far
  // edge before the near one. The calls must still return 0.
  const Row rows[] = {{10, 500, 5, 5, 2},     {500, 10, 5, 5, 2},        {0, 0, 100, 100, 3},
                      {98, 98, 10, 10, 4},    {0xFFFFFFF0u, 3, 0x20, 2, 1}, {3, 0xFFFFFFFFu, 2, 0xFFFFFFFFu, 0xFFFFFFFFu},
                      {0, 0, 0, 0, 0xFFFFFFFFu}};
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.x << "," << r.y << " " << r.w << "x" << r.h << " t" << r.t);
    gift::GenPtr h = Blank(100, 100);
    EXPECT_EQ(0, HighlightGraphic(h.get(), 1, 2, 3, r.x, r.y, r.w, r.h, r.t));
  }
  gift::GenPtr e = Blank(100, 100);
  ASSERT_EQ(0, HighlightGraphic(e.get(), 1, 2, 3, 0, 0, 101, 101, 3));
  EXPECT_EQ(1, At(e.get(), 99, 99));  // beyond the image: the last column and row are the edges
  EXPECT_EQ(0, At(e.get(), 98, 98));
}

TEST(HighlightGraphic, AFullImageUsesTheNearestEntry) {
  gift::GenPtr g = Numbered(16, 16, 0);  // uses every index, entry i = (i, 0, 0)
  const std::string palette(reinterpret_cast<const char*>(g->palette), 768);
  // The highest index in use is 255, so there is no entry above it for the new colour. (200, 3, 0)
  // is closest to entry 200, and the palette must not change. The rectangle 4 to 5 with thickness
  // 1 puts a corner of the frame at (3, 3).
  ASSERT_EQ(0, HighlightGraphic(g.get(), 200, 3, 0, 4, 4, 2, 2, 1));
  EXPECT_EQ(palette, std::string(reinterpret_cast<const char*>(g->palette), 768));
  EXPECT_EQ(200, At(g.get(), 3, 3));
  gift::GenPtr empty = Blank(0, 4);
  // An image without pixels is accepted as nothing to draw.
  EXPECT_EQ(0, HighlightGraphic(empty.get(), 1, 1, 1, 0, 0, 1, 1, 1));
}

TEST(TintGraphic, TintsOutsideTheRectangle) {
  gift::GenPtr g = Blank(5, 2);
  for (unsigned i = 0; i < 10; ++i) {
    // Ten different colours with 10 and 250 as green and blue, so a subtraction of 20 can be seen
    // to stop at 0.
    SetEntry(g.get(), i, {static_cast<uint8_t>(100 + i), 10, 250});
    GenericGraphicPixels(g.get())[i] = static_cast<unsigned char>(i);
  }
  // Columns 1-2 of both rows: values 1, 2, 6, 7 -> copies at 10-13.
  ASSERT_EQ(0, TintGraphic(g.get(), 20, 20, 20, 1, 1, 0, 2, 2));
  // The colours inside the rectangle are copied to the free entries above 9 and the pixels moved
  // there. The entries 0 to 9 can then be tinted for the rest of the image without touching the
  // inside.
  EXPECT_EQ((std::vector<uint8_t>{0, 10, 11, 3, 4, 5, 12, 13, 8, 9}), gift::PixelsOf(g.get()));
  EXPECT_EQ((Rgb{101, 10, 250}), Entry(g.get(), 10));
  // The copies follow index order, so 1, 2, 6 and 7 become 10, 11, 12 and 13, and the last one
  // holds the untinted colour of 7.
  EXPECT_EQ((Rgb{107, 10, 250}), Entry(g.get(), 13));
  EXPECT_EQ((Rgb{80, 0, 230}), Entry(g.get(), 0));  // darkened, stopping at 0
  // The fifth argument is now 0, which adds instead of subtracting: 80, 0, 230 becomes 90, 10,
  // 240. The empty rectangle protects no pixel.
  ASSERT_EQ(0, TintGraphic(g.get(), 10, 10, 10, 0, 0, 0, 0, 0));
  EXPECT_EQ((Rgb{90, 10, 240}), Entry(g.get(), 0));  // lightened

  // More colours inside than free entries above the highest: 2, unchanged.
  gift::GenPtr full = Numbered(16, 16, 0);
  // Index 255 stays in use by the last pixel, so there is no free entry above the highest one, and
  // the rectangle covers the whole image.
  At(full.get(), 0, 0) = 250;
  const std::string before = Bytes(full.get());
  EXPECT_EQ(2, TintGraphic(full.get(), 1, 1, 1, 1, 0, 0, 16, 16));
  // The shortage has to be found before any pixel or entry is changed, as the caller gets the
  // graphic back unaltered.
  EXPECT_EQ(before, Bytes(full.get()));
  // A rectangle beyond the image holds nothing: everything is tinted.
  gift::GenPtr h = Numbered(4, 4, 0);
  EXPECT_EQ(0, TintGraphic(h.get(), 1, 0, 0, 0, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu));
  // Entry 0 had red 0 and is lightened by 1. The huge position and size must not wrap round into a
  // rectangle that covers part of the image.
  EXPECT_EQ(1, Entry(h.get(), 0)[0]);
}

}  // namespace
