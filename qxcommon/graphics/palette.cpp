// qxcommon/graphics/palette.cpp — the colour-safe palette.
//
//   0-215    the 6 x 6 x 6 cube, entry 36r + 6g + b = (0x33r, 0x33g, 0x33b)
//   216      grey 0x93
//   217      black, the transparent index of every converted image
//   218-255  black
#include <string.h>

#include <qxcommon/graphics.h>

#include "graphics/block.h"

namespace {

constexpr unsigned kTransparentIndex = 217;

struct SafePalette {
  unsigned char rgb[768];
  constexpr SafePalette() : rgb{} {
    for (int i = 0; i < 216; ++i) {
      rgb[3 * i] = static_cast<unsigned char>(0x33 * (i / 36));
      rgb[3 * i + 1] = static_cast<unsigned char>(0x33 * ((i / 6) % 6));
      rgb[3 * i + 2] = static_cast<unsigned char>(0x33 * (i % 6));
    }
    rgb[3 * 216] = rgb[3 * 216 + 1] = rgb[3 * 216 + 2] = 0x93;
  }
};

constexpr SafePalette kSafe;

// Nearest of the six levels: 0-25 give 0, 26-76 give 1, ... 230-255 give 5.
constexpr unsigned Level(unsigned char v) { return (v + 25u) / 51u; }

}  // namespace

QX_BEGIN_EXTERN_C

int CreateColorSafePalette(GenericGraphic* graphic, GenericTransparency* transparency) {
  if (graphic == nullptr) return qx::kGfxOk;
  if (memcmp(graphic->palette, kSafe.rgb, sizeof kSafe.rgb) == 0) return qx::kGfxOk;

  unsigned char map[256];
  for (unsigned i = 0; i < 256; ++i) {
    const unsigned char* e = graphic->palette + 3 * i;
    map[i] = static_cast<unsigned char>(36 * Level(e[0]) + 6 * Level(e[1]) + Level(e[2]));
  }
  if (transparency != nullptr && transparency->enabled != 0) {
    map[transparency->index] = static_cast<unsigned char>(kTransparentIndex);
  }
  unsigned char* p = GenericGraphicPixels(graphic);
  const uint64_t n = qx::PixelCount(graphic);
  for (uint64_t i = 0; i < n; ++i) p[i] = map[p[i]];

  memcpy(graphic->palette, kSafe.rgb, sizeof kSafe.rgb);
  if (transparency != nullptr) {
    transparency->enabled = 1;
    transparency->index = static_cast<unsigned char>(kTransparentIndex);
  }
  return qx::kGfxOk;
}

QX_END_EXTERN_C
