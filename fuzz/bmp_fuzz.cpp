// fuzz/bmp_fuzz.cpp — the BMP file reader on arbitrary bytes.
//
// Properties: the result is 0, 5, 7 or 8; nothing is handed out on failure;
// on 0 the header is that of an upright 8-bit graphic whose area the block
// holds, and the in-memory form of the same bitmap, when its table is full
// and it follows the headers, gives the same graphic.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <malloc.h>

#include <qxcommon/graphics.h>

#include "graphics/block.h"
#include "graphics/bmp.h"
#include "support/fuzz_check.h"

namespace {

// Larger images are legal but only cost time and memory: the fill of a
// huge image is the decoder's job, not the fuzzer's.
constexpr uint32_t kMaxSide = 4096;

uint32_t U32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  if (size >= 26) {
    const int32_t w = static_cast<int32_t>(U32(data + 18)), h = static_cast<int32_t>(U32(data + 22));
    if ((w > 0 && static_cast<uint32_t>(w) > kMaxSide) || (h > 0 && static_cast<uint32_t>(h) > kMaxSide)) return 0;
  }
  FILE* in = fmemopen(const_cast<uint8_t*>(data), size == 0 ? 1 : size, "rb");
  if (in == nullptr) return 0;
  if (size == 0) fgetc(in);  // fmemopen refuses a zero size: start at the end
  uint8_t* bytes = nullptr;
  size_t n = 0;
  int rc = qx::ReadWholeStream(in, &bytes, &n);
  fclose(in);
  QX_FUZZ_CHECK(rc == 0 || rc == 8);
  if (rc != 0) return 0;
  QX_FUZZ_CHECK(n == size);
  GenericGraphic* g = nullptr;
  rc = qx::LoadBmpFromMemory(bytes, n, &g);
  QX_FUZZ_CHECK(rc == 0 || rc == 5 || rc == 7 || rc == 8);
  if (rc != 0) {
    QX_FUZZ_CHECK(g == nullptr);
    free(bytes);
    return 0;
  }
  QX_FUZZ_CHECK(g != nullptr && g->headerSize == 40 && g->planes == 1 && g->bitsPerPixel == 8);
  const size_t block = qx::GraphicBlockSize(g->width, g->height);
  QX_FUZZ_CHECK(malloc_usable_size(g) >= block);

  // The same bitmap through the sized in-memory converter, when its table
  // is full and its pixels follow it: identical.
  const uint16_t bits = static_cast<uint16_t>(bytes[28] | (bytes[29] << 8));
  const size_t start = 14 + 40 + (size_t{4} << bits);
  if (U32(bytes + 46) == 0 && (U32(bytes + 10) == 0 || U32(bytes + 10) == start) && start <= n) {
    qx::DibView v;
    QX_FUZZ_CHECK(qx::ParseDib(bytes + 14, n - 14, &v) == 0);
    GenericGraphic* e = static_cast<GenericGraphic*>(malloc(block));
    QX_FUZZ_CHECK(e != nullptr);
    QX_FUZZ_CHECK(qx::ConvertDib(v, e, block) == 0);
    QX_FUZZ_CHECK(memcmp(e, g, block) == 0);
    free(e);
  }
  free(g);
  free(bytes);
  return 0;
}
