// tests/graphics/generic_test.cpp
#include <gtest/gtest.h>
#include <malloc.h>

#include "graphics/block.h"
#include "graphics_util.h"
#include "support/sweep.h"

namespace {

// The expected size is 808 + 3 * 2 = 814, where 808 is the 40-byte header plus 768 palette bytes.
TEST(GenericGraphic, AllocateWritesHeaderAndZeroes) {
  GenericGraphic* g = nullptr;
  ASSERT_EQ(0, AllocateGenericGraphic(&g, 3, 2, nullptr));
  gift::GenPtr own(g);
  EXPECT_EQ(size_t{814}, qx::GraphicBlockSize(3, 2));
  EXPECT_GE(malloc_usable_size(g), size_t{814});
  const uint8_t* b = reinterpret_cast<const uint8_t*>(g);
  // The initialiser leaves the last 24 bytes zero, so the compare also covers header bytes 16 to
  // 39.
  const uint8_t want[40] = {40, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0, 1, 0, 8, 0};
  EXPECT_EQ(0, memcmp(want, b, 40));
  for (int i = 40; i < 814; ++i) ASSERT_EQ(0, b[i]) << "byte " << i;  // palette black, pixels 0
}

TEST(GenericGraphic, SizesAreSixtyFourBit) {
  // A zero width or height leaves only the 808 fixed bytes.
  EXPECT_EQ(size_t{808}, qx::GraphicBlockSize(0, 5));
  EXPECT_EQ(size_t{808}, qx::GraphicBlockSize(7, 0));
  // 65536 x 65536 wraps to 808 in 32 bits; here it is 4 GiB + 808.
  EXPECT_EQ(size_t{808} + (size_t{1} << 32), qx::GraphicBlockSize(65536, 65536));
  // The third argument is added on top of the pixels: 808 + 1024 + 128 = 1960.
  EXPECT_EQ(size_t{808} + 32 * 32 + 128, qx::GraphicBlockSize(32, 32, 32 * 32 / 8));

  GenericGraphic* g = nullptr;
  ASSERT_EQ(0, AllocateGenericGraphic(&g, 0, 9, nullptr));
  EXPECT_EQ(9u, g->height);
  free(g);
  // The address of a local serves only as a recognisable non-null value; it must never be freed.
  GenericGraphic* keep = reinterpret_cast<GenericGraphic*>(&g);
  GenericGraphic* out = keep;
  // The product is 2^64 - 2^33 + 1, which still fits in 64 bits with 808 added, so the request
  // stays impossibly large instead of wrapping to a small one.
  EXPECT_EQ(8, AllocateGenericGraphic(&out, 0xFFFFFFFFu, 0xFFFFFFFFu, nullptr));
  EXPECT_EQ(keep, out);  // unchanged on failure
  EXPECT_EQ(5, AllocateGenericGraphic(nullptr, 1, 1, nullptr));
}

// A recycled block that still holds the colour-safe palette must not stop
// the record from being enabled at 217.
TEST(GenericGraphic, RecordAlwaysEndsEnabledAt217) {
  // Freeing at the end of each round lets the next allocation of the same size reuse the block
  // with its old palette.
  for (int round = 0; round < 3; ++round) {
    GenericTransparency t{0, 0};
    GenericGraphic* g = nullptr;
    ASSERT_EQ(0, AllocateGenericGraphic(&g, 16, 16, &t));
    EXPECT_EQ(1, t.enabled);
    EXPECT_EQ(217, t.index);
    EXPECT_EQ(0x33, g->palette[3 * 1 + 2]);  // colour-safe: entry 1 is (0, 0, 0x33)
    free(g);
  }
}

TEST(GenericGraphic, SetTransparency) {
  gift::GenPtr g = gift::Make(2, 2, {1, 2, 3, 4});
  GenericTransparency t{0, 9};
  // The record starts disabled, so its index 9 is replaced by 253 and that palette entry turns
  // grey.
  EXPECT_EQ(0, SetTransparency(g.get(), &t));
  EXPECT_EQ(1, t.enabled);
  EXPECT_EQ(253, t.index);
  EXPECT_EQ(192, g->palette[3 * 253]);
  EXPECT_EQ(192, g->palette[3 * 253 + 1]);
  EXPECT_EQ(192, g->palette[3 * 253 + 2]);
  // This marker shows whether the second call writes: a repeated set would bring back 192.
  g->palette[3 * 253] = 1;
  EXPECT_EQ(0, SetTransparency(g.get(), &t));  // already enabled: nothing changes
  EXPECT_EQ(1, g->palette[3 * 253]);
  GenericTransparency other{1, 4};
  EXPECT_EQ(0, SetTransparency(g.get(), &other));
  EXPECT_EQ(4, other.index);
  // A null record counts as disabled: the palette entry is set, nothing else.
  EXPECT_EQ(0, SetTransparency(g.get(), nullptr));
  // The entry still held the marker 1, so 192 here must come from the null-record call.
  EXPECT_EQ(192, g->palette[3 * 253]);
  EXPECT_EQ(0, SetTransparency(nullptr, &t));
}

TEST(GenericGraphic, ReplaceTransparencyIgnoresEnabledFlag) {
  gift::GenPtr g = gift::Make(3, 2, {5, 1, 5, 5, 0, 2});
  const std::vector<uint8_t> palette(g->palette, g->palette + 768);
  // Disabled on purpose: the three pixels equal to index 5 must still become 200.
  GenericTransparency t{0, 5};
  EXPECT_EQ(0, ReplaceTransparency(g.get(), &t, 200));
  EXPECT_EQ((std::vector<uint8_t>{200, 1, 200, 200, 0, 2}), gift::PixelsOf(g.get()));
  EXPECT_EQ(0, t.enabled);
  EXPECT_EQ(5, t.index);
  EXPECT_EQ(palette, std::vector<uint8_t>(g->palette, g->palette + 768));
  EXPECT_EQ(0, ReplaceTransparency(g.get(), nullptr, 1));
  EXPECT_EQ(0, ReplaceTransparency(nullptr, &t, 1));
}

TEST(GenericGraphic, InitializeTransparency) {
  // Non-zero start values prove that the call itself writes the zeroes.
  GenericTransparency t{7, 99};
  EXPECT_EQ(0, InitializeTransparency(&t));
  EXPECT_EQ(0, t.enabled);
  EXPECT_EQ(0, t.index);
  EXPECT_EQ(0, InitializeTransparency(nullptr));
  static_assert(sizeof(GenericTransparency) == 8);
}

TEST(GenericGraphic, AllocationFailureLeavesPointerAndRecord) {
  qx::test::SweepAllocationFailures([](qx::test::Sweep& s) {
    GenericTransparency t{0, 4};
    GenericGraphic* g = nullptr;
    const int rc = AllocateGenericGraphic(&g, 10, 10, &t);
    // Index 4 differs from the 217 of a successful call, so a record written before the failure
    // would show.
    if (s.failed()) {
      s.Expect(rc == 8 && g == nullptr, "8 and the pointer untouched");
      s.Expect(t.enabled == 0 && t.index == 4, "record untouched");
    } else {
      s.Expect(rc == 0 && g != nullptr && t.enabled == 1);
    }
    // After a failure g is null and free does nothing, so both outcomes share this cleanup.
    free(g);
  });
}

}  // namespace
