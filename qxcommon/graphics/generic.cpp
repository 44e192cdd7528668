// qxcommon/graphics/generic.cpp — allocating graphics and the transparency
// record.
#include <stdint.h>
#include <string.h>

#include <qxcommon/graphics.h>

#include "frame/memory.h"
#include "graphics/block.h"

namespace qx {

size_t GraphicBlockSize(uint64_t width, uint64_t height, uint64_t extra) noexcept {
  // Each dimension is at most 32 bits, so the product cannot wrap 64 bits;
  // only the additions can, and only on a 64-bit width of `extra`.
  const uint64_t pixels = width * height;
  if (width != 0 && pixels / width != height) return SIZE_MAX;
  const uint64_t header = sizeof(GenericGraphic);
  if (pixels > UINT64_MAX - header - extra || extra > UINT64_MAX - header) return SIZE_MAX;
  const uint64_t total = header + pixels + extra;
  if (total > SIZE_MAX) return SIZE_MAX;
  return static_cast<size_t>(total);
}

GenericGraphic* AllocateGraphicBlock(size_t size) noexcept {
  // No C heap serves more than PTRDIFF_MAX bytes; asking would only make
  // checking allocators abort instead of failing.
  if (size > static_cast<size_t>(PTRDIFF_MAX) || size < sizeof(GenericGraphic)) return nullptr;
  return static_cast<GenericGraphic*>(CallocForCaller(1, size));
}

void WriteGraphicHeader(GenericGraphic* g, uint32_t width, uint32_t height) noexcept {
  g->headerSize = 40;
  g->width = width;
  g->height = height;
  g->planes = 1;
  g->bitsPerPixel = 8;
  g->compression = 0;
  g->imageSize = 0;
  g->xPelsPerMeter = 0;
  g->yPelsPerMeter = 0;
  g->colorsUsed = 0;
  g->colorsImportant = 0;
}

}  // namespace qx

QX_BEGIN_EXTERN_C

int AllocateGenericGraphic(GenericGraphic** result, unsigned width, unsigned height,
                           GenericTransparency* transparency) {
  if (result == nullptr) return qx::kGfxBadData;
  GenericGraphic* g = qx::AllocateGraphicBlock(qx::GraphicBlockSize(width, height));
  if (g == nullptr) return qx::kGfxNoMemory;
  qx::WriteGraphicHeader(g, width, height);
  if (transparency != nullptr) {
    // The zeroed palette is never the colour-safe one, so the conversion
    // always runs; the record is set here as well so that it ends {1, 217}
    // whatever the conversion decides.
    (void)CreateColorSafePalette(g, transparency);
    transparency->enabled = 1;
    transparency->index = 217;
  }
  *result = g;
  return qx::kGfxOk;
}

int InitializeTransparency(GenericTransparency* transparency) {
  if (transparency != nullptr) {
    transparency->enabled = 0;
    transparency->index = 0;
  }
  return qx::kGfxOk;
}

int SetTransparency(GenericGraphic* graphic, GenericTransparency* transparency) {
  if (graphic == nullptr) return qx::kGfxOk;
  if (transparency != nullptr && transparency->enabled != 0) return qx::kGfxOk;
  // 253 is the transparent index of every image whose source names none.
  constexpr unsigned kDefaultIndex = 253;
  graphic->palette[3 * kDefaultIndex] = 192;
  graphic->palette[3 * kDefaultIndex + 1] = 192;
  graphic->palette[3 * kDefaultIndex + 2] = 192;
  if (transparency != nullptr) {
    transparency->enabled = 1;
    transparency->index = static_cast<unsigned char>(kDefaultIndex);
  }
  return qx::kGfxOk;
}

int ReplaceTransparency(GenericGraphic* graphic, GenericTransparency* transparency,
                        unsigned char newIndex) {
  if (graphic == nullptr || transparency == nullptr) return qx::kGfxOk;
  const unsigned char old_index = transparency->index;
  unsigned char* p = GenericGraphicPixels(graphic);
  const uint64_t n = qx::PixelCount(graphic);
  for (uint64_t i = 0; i < n; ++i) {
    if (p[i] == old_index) p[i] = newIndex;
  }
  return qx::kGfxOk;
}

QX_END_EXTERN_C
