// tools/qxtool/demo_graphics.cpp — the demo step for images: draw a small
// picture on the colour-safe palette, write it as a GIF, read it back.
#include <stdlib.h>
#include <string.h>

#include <string>

#include <qxcommon/graphics.h>

#include "command.h"

namespace qxtool {
namespace {

// Draws a pattern of palette indexes, writes it as a GIF, loads that file into a second image and
// compares the two. One result code runs through the writing part, and the step succeeds only if
// size and pixels come back unchanged.
bool DemoGraphics(DemoContext& ctx) {
  const unsigned w = 96, h = 64;
  GenericTransparency t{0, 0};
  GenericGraphic* g = nullptr;
  if (AllocateGenericGraphic(&g, w, h, &t) != 0) return false;
  unsigned char* px = GenericGraphicPixels(g);
  for (unsigned y = 0; y < h; ++y) {
    for (unsigned x = 0; x < w; ++x) {
      // Red across, green down, blue in rings; a transparent frame.
      const unsigned r = x * 6 / w, gr = y * 6 / h, b = ((x / 8 + y / 8) % 6);
      // The frame is three pixels wide on each side.
      const bool frame = x < 3 || y < 3 || x >= w - 3 || y >= h - 3;
      // Each colour has six levels, 0 to 5, so the index is a base-6 number of at most 215. At x =
      // 48, y = 32 it is 36 * 3 + 6 * 3 + 4 = 130.
      px[static_cast<size_t>(y) * w + x] = static_cast<unsigned char>(frame ? t.index : 36 * r + 6 * gr + b);
    }
  }
  const std::string path = ctx.dir + "/demo.gif";
  FILE* f = fopen(path.c_str(), "wb");
  int rc = f == nullptr ? 2 : ConvertGENToGIF_FILE(f, g, &t);
  // Buffered bytes may only reach the disk at the close, so a failed close counts as a failed
  // write.
  if (f != nullptr && fclose(f) != 0) rc = 2;
  fprintf(ctx.out, "   drew %ux%u pixels on the colour-safe palette, transparent index %u\n", w, h, t.index);
  fprintf(ctx.out, "   wrote %s: result %d\n", path.c_str(), rc);

  GenericGraphic* back = nullptr;
  GenericTransparency bt{0, 0};
  // After a failed write nothing is loaded, and the write's result is carried on.
  const int lrc = rc == 0 ? AllocateAndLoadGIFFile(path.c_str(), &back, &bt) : rc;
  const bool same = lrc == 0 && back->width == w && back->height == h &&
                    memcmp(GenericGraphicPixels(back), px, static_cast<size_t>(w) * h) == 0;
  if (lrc == 0) {
    fprintf(ctx.out, "   read it back: %ux%u, transparent index %s%u, pixels %s\n", back->width, back->height,
            bt.enabled ? "" : "(none) ", bt.index, same ? "identical" : "DIFFERENT");
  } else {
    fprintf(ctx.out, "   reading it back failed: result %d\n", lrc);
  }
  free(back);
  free(g);
  return same;
}

const DemoRegistration reg{{90, "Images: a GIF written and read back", &DemoGraphics}};

}  // namespace
}  // namespace qxtool
