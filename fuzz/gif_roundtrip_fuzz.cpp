// fuzz/gif_roundtrip_fuzz.cpp — the GIF writer on arbitrary small images.
//
// The first four bytes choose the width and height (1-512 each), the next
// decides on a transparent index, the rest are the pixels, repeated. The
// file must be well formed (every sub-block 1-255 bytes, all but the last
// 254 or 255, then 00 3B) and read back to the same pixels.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <qxcommon/graphics.h>

#include "support/fuzz_check.h"
#include "graphics/gif.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 6) return 0;
  const unsigned w = (static_cast<unsigned>(data[0] | data[1] << 8) % 512) + 1;
  const unsigned h = (static_cast<unsigned>(data[2] | data[3] << 8) % 512) + 1;
  GenericTransparency t{data[4] & 1, data[4]};
  const uint8_t* px = data + 5;
  const size_t n = size - 5;

  GenericGraphic* g = nullptr;
  if (AllocateGenericGraphic(&g, w, h, nullptr) != 0) return 0;
  unsigned char* dst = GenericGraphicPixels(g);
  const size_t area = static_cast<size_t>(w) * h;
  for (size_t i = 0; i < area; ++i) dst[i] = px[i % n];
  for (int i = 0; i < 768; ++i) g->palette[i] = static_cast<unsigned char>(i * 7);

  char* buf = nullptr;
  size_t len = 0;
  FILE* out = open_memstream(&buf, &len);
  QX_FUZZ_CHECK(out != nullptr);
  QX_FUZZ_CHECK(ConvertGENToGIF_FILE(out, g, &t) == 0);
  fclose(out);

  const uint8_t* f = reinterpret_cast<const uint8_t*>(buf);
  size_t at = 13 + 768 + (t.enabled ? 8 : 0);
  QX_FUZZ_CHECK(len > at + 11 && f[at] == 0x2C && f[at + 10] == 8);
  at += 11;
  bool last_seen = false;
  for (;;) {
    QX_FUZZ_CHECK(at < len);
    const size_t k = f[at++];
    if (k == 0) break;
    QX_FUZZ_CHECK(!last_seen);  // only the last sub-block may be short
    if (k < 254) last_seen = true;
    QX_FUZZ_CHECK(at + k <= len);
    at += k;
  }
  QX_FUZZ_CHECK(at + 1 == len && f[at] == 0x3B);

  GenericGraphic* back = nullptr;
  GenericTransparency bt{0, 0};
  QX_FUZZ_CHECK(qx::LoadGifFromMemory(f, len, &back, &bt) == 0);
  QX_FUZZ_CHECK(back->width == w && back->height == h);
  QX_FUZZ_CHECK(memcmp(GenericGraphicPixels(back), dst, area) == 0);
  QX_FUZZ_CHECK(bt.enabled == t.enabled && (!t.enabled || bt.index == t.index));
  free(back);
  free(buf);
  free(g);
  return 0;
}
