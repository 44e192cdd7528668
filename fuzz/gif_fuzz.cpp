// fuzz/gif_fuzz.cpp — the GIF reader on arbitrary bytes.
//
// Properties: the result is 0, 5 or 8; on 0 the block holds the header's
// area; a decoded image survives a trip through the writer and back; the
// stream form into an exactly sized block agrees with the file form; with
// giflib built in, files it decodes whose first image covers the screen
// give the same indices.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <qxcommon/graphics.h>

#include "support/fuzz_check.h"
#include "graphics/block.h"
#include "graphics/gif.h"

#ifdef QX_HAVE_GIFLIB
#include <gif_lib.h>
#endif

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

#ifdef QX_HAVE_GIFLIB
struct Reader {
  const uint8_t* data;
  size_t size;
  size_t at;
};

int ReadMemory(GifFileType* f, GifByteType* dst, int n) {
  Reader* r = static_cast<Reader*>(f->UserData);
  const size_t k = static_cast<size_t>(n) < r->size - r->at ? static_cast<size_t>(n) : r->size - r->at;
  memcpy(dst, r->data + r->at, k);
  r->at += k;
  return static_cast<int>(k);
}

// Where the first image's LZW data starts (at its minimum code size byte),
// or 0 when the file is not a plain one to compare.
size_t ImageDataOffset(const uint8_t* data, size_t size) {
  if (size < 13) return 0;
  size_t at = 13 + ((data[10] & 0x80) ? 3u * (2u << (data[10] & 7)) : 0);
  while (at < size && data[at] != 0x2C) {
    if (data[at] == 0x21) {  // extension: label, then sub-blocks
      at += 2;
      while (at < size && data[at] != 0) at += 1u + data[at];
    }
    ++at;
  }
  if (at + 10 >= size) return 0;
  const uint8_t packed = data[at + 9];
  at += 10 + ((packed & 0x80) ? 3u * (2u << (packed & 7)) : 0);
  return at < size ? at : 0;
}

// True when the code stream at `at` yields at least `pixels` pixels before
// an end code, a bad code or the end of its data: only then is there one
// right answer to compare (decoders treat broken streams differently).
bool YieldsAllPixels(const uint8_t* data, size_t size, size_t at, uint64_t pixels) {
  const unsigned min = data[at++];
  if (min < 2 || min > 8) return false;
  const unsigned clear = 1u << min;
  static uint16_t length[4096];
  unsigned next = clear + 2, width = min + 1, prev = 0;
  bool have_prev = false;
  uint64_t acc = 0, out = 0;
  unsigned bits = 0;
  size_t block_left = 0;
  for (;;) {
    while (bits < width) {
      if (block_left == 0) {
        if (at >= size || data[at] == 0) return false;
        block_left = data[at++];
        if (at + block_left > size) return false;
      }
      acc |= static_cast<uint64_t>(data[at++]) << bits;
      bits += 8;
      --block_left;
    }
    const unsigned code = static_cast<unsigned>(acc & ((1u << width) - 1));
    acc >>= width;
    bits -= width;
    if (code == clear) {
      next = clear + 2, width = min + 1, have_prev = false;
      continue;
    }
    if (code == clear + 1 || code > next || (code == next && !have_prev)) return false;
    const unsigned len = code < clear ? 1u : code == next ? length[prev] + 1u : length[code];
    out += len;
    if (out >= pixels) return true;
    if (have_prev && next < 4096) {
      length[next] = static_cast<uint16_t>(length[prev] + 1);
      if (++next == (1u << width) && width < 12) ++width;
    }
    if (code < clear) length[code] = 1;
    prev = code;
    have_prev = true;
  }
}

void CompareWithGiflib(const uint8_t* data, size_t size, const GenericGraphic* g) {
  const size_t at = ImageDataOffset(data, size);
  if (at == 0 || !YieldsAllPixels(data, size, at, uint64_t{g->width} * g->height)) return;
  Reader r{data, size, 0};
  int err = 0;
  GifFileType* f = DGifOpen(&r, ReadMemory, &err);
  if (f == nullptr) return;
  if (DGifSlurp(f) == GIF_OK && f->ImageCount >= 1) {
    const GifImageDesc& d = f->SavedImages[0].ImageDesc;
    if (d.Left == 0 && d.Top == 0 && static_cast<uint32_t>(d.Width) == g->width &&
        static_cast<uint32_t>(d.Height) == g->height) {
      QX_FUZZ_CHECK(memcmp(f->SavedImages[0].RasterBits, GenericGraphicPixels(g),
                           static_cast<size_t>(g->width) * g->height) == 0);
    }
  }
  DGifCloseFile(f, &err);
}
#endif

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
#ifdef QX_HAVE_GIFLIB
  CompareWithGiflib(data, size, g);
#endif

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
