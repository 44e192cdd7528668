// tests/graphics/graphics_util.h — loading and writing graphics in tests.
#pragma once

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include <qxcommon/graphics.h>

#include "graphics/gif.h"

namespace gift {

struct FreeDeleter {
  void operator()(GenericGraphic* g) const { free(g); }
};
using GenPtr = std::unique_ptr<GenericGraphic, FreeDeleter>;

inline std::vector<uint8_t> PixelsOf(const GenericGraphic* g) {
  const uint8_t* p = GenericGraphicPixels(g);
  return std::vector<uint8_t>(p, p + static_cast<size_t>(g->width) * g->height);
}

/// Loads `bytes` through the sized loader; *rc gets the result.
inline GenPtr LoadMemory(const std::string& bytes, int* rc, GenericTransparency* t = nullptr) {
  GenericGraphic* g = nullptr;
  *rc = qx::LoadGifFromMemory(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &g, t);
  return GenPtr(*rc == 0 ? g : nullptr);
}

/// A graphic of w x h with these pixels (the palette entry i is (i, 255-i, i/2)).
inline GenPtr Make(unsigned w, unsigned h, const std::vector<uint8_t>& pixels) {
  GenericGraphic* g = nullptr;
  if (AllocateGenericGraphic(&g, w, h, nullptr) != 0) return nullptr;
  for (int i = 0; i < 256; ++i) {
    g->palette[3 * i] = static_cast<unsigned char>(i);
    g->palette[3 * i + 1] = static_cast<unsigned char>(255 - i);
    g->palette[3 * i + 2] = static_cast<unsigned char>(i / 2);
  }
  if (!pixels.empty()) memcpy(GenericGraphicPixels(g), pixels.data(), pixels.size());
  return GenPtr(g);
}

/// The bytes ConvertGENToGIF_FILE writes; *rc gets its result.
inline std::string WriteGif(GenericGraphic* g, GenericTransparency* t, int* rc) {
  char* buf = nullptr;
  size_t len = 0;
  FILE* f = open_memstream(&buf, &len);
  *rc = ConvertGENToGIF_FILE(f, g, t);
  fclose(f);
  std::string out(buf, len);
  free(buf);
  return out;
}

}  // namespace gift
