// fuzz/ico_fuzz.cpp — the icon file reader on arbitrary bytes.
//
// Properties: the result is 0, 5, 7 or 8; the record is cleared on failure
// and {1, 253} on success; a loaded icon is 32 x 32 with every pixel under
// a set mask bit at 253.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <qxcommon/graphics.h>

#include "graphics/bmp.h"
#include "support/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  FILE* in = fmemopen(const_cast<uint8_t*>(data), size == 0 ? 1 : size, "rb");
  if (in == nullptr) return 0;
  if (size == 0) fgetc(in);
  uint8_t* bytes = nullptr;
  size_t n = 0;
  int rc = qx::ReadWholeStream(in, &bytes, &n);
  fclose(in);
  if (rc != 0) return 0;
  GenericGraphic* g = nullptr;
  GenericTransparency t{1, 9};
  rc = qx::LoadIcoFromMemory(bytes, n, &g, &t);
  free(bytes);
  QX_FUZZ_CHECK(rc == 0 || rc == 5 || rc == 7 || rc == 8);
  if (rc != 0) {
    QX_FUZZ_CHECK(g == nullptr && t.enabled == 0 && t.index == 0);
    return 0;
  }
  QX_FUZZ_CHECK(g->width == 32 && g->height == 32 && t.enabled == 1 && t.index == 253);
  const unsigned char* px = GenericGraphicPixels(g);
  const unsigned char* mask = px + 32 * 32;
  for (unsigned r = 0; r < 32; ++r) {
    for (unsigned c = 0; c < 32; ++c) {
      if ((mask[(31 - r) * 4 + c / 8] >> (7 - c % 8)) & 1) QX_FUZZ_CHECK(px[r * 32 + c] == 253);
    }
  }
  free(g);
  return 0;
}
