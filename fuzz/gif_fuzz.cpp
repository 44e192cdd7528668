// fuzz/gif_fuzz.cpp — the GIF reader on arbitrary bytes.
//
// Properties: the result is 0, 5 or 8; on 0 the block holds the header's
// area; a decoded image survives a trip through the writer and back; the
// stream form into an exactly sized block agrees with the file form.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <qxcommon/graphics.h>

#include "support/fuzz_check.h"
#include "graphics/block.h"
#include "graphics/gif.h"

namespace {

// Larger areas are legal but only cost memory: a 20-byte file may claim
// 65535 x 65535.
constexpr uint64_t kMaxArea = uint64_t{1} << 24;

void CheckRoundTrip(GenericGraphic* g) {
  char* buf = nullptr;
  size_t len = 0;
  FILE* out = open_memstream(&buf, &len);
  QX_FUZZ_CHECK(out != nullptr);
  const int wrc = ConvertGENToGIF_FILE(out, g, nullptr);
  fclose(out);
  QX_FUZZ_CHECK(wrc == 0);
  GenericGraphic* back = nullptr;
  QX_FUZZ_CHECK(qx::LoadGifFromMemory(reinterpret_cast<const uint8_t*>(buf), len, &back, nullptr) == 0);
  QX_FUZZ_CHECK(back->width == g->width && back->height == g->height);
  const size_t area = static_cast<size_t>(g->width) * g->height;
  QX_FUZZ_CHECK(memcmp(GenericGraphicPixels(back), GenericGraphicPixels(g), area) == 0);
  QX_FUZZ_CHECK(memcmp(back->palette, g->palette, sizeof g->palette) == 0);
  free(back);
  free(buf);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  qx::GifLayout layout;
  if (qx::ScanGif(data, size, &layout, nullptr) == 0) {
    const uint64_t screen = uint64_t{layout.screen_width} * layout.screen_height;
    const uint64_t image = uint64_t{layout.image_width} * layout.image_height;
    if (screen > kMaxArea || image > kMaxArea) return 0;
  }

  FILE* in = fmemopen(const_cast<uint8_t*>(data), size == 0 ? 1 : size, "rb");
  if (in == nullptr) return 0;
  if (size == 0) fgetc(in);  // fmemopen refuses a zero size: start at the end
  GenericGraphic* g = nullptr;
  GenericTransparency t{0, 0};
  const int rc = qx::LoadGifFromStream(in, &g, &t);
  fclose(in);
  QX_FUZZ_CHECK(rc == 0 || rc == 5 || rc == 8);
  if (rc != 0) {
    QX_FUZZ_CHECK(g == nullptr);
    return 0;
  }
  QX_FUZZ_CHECK(g != nullptr);
  QX_FUZZ_CHECK(qx::GraphicBlockSize(g->width, g->height) <= qx::GifBlockSize(layout));
  if (uint64_t{g->width} * g->height > 0) CheckRoundTrip(g);

  // The sized form into a block of exactly the screen's size: same pixels.
  const size_t exact = qx::GraphicBlockSize(g->width, g->height);
  GenericGraphic* e = static_cast<GenericGraphic*>(malloc(exact));
  QX_FUZZ_CHECK(e != nullptr);
  QX_FUZZ_CHECK(qx::UnpackGifSized(data, size, e, exact, nullptr, false) == 0);
  QX_FUZZ_CHECK(memcmp(e, g, exact) == 0);
  free(e);
  free(g);
  return 0;
}
