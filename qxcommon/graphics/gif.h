// qxcommon/graphics/gif.h — the sized GIF entry points behind the exported
// reader, used by it, the tests and the fuzzers.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include <qxcommon/graphics.h>

namespace qx {

/// What the size scan found: the logical screen, and the first image
/// descriptor's size when the walk reached one.
struct GifLayout {
  uint32_t screen_width = 0;
  uint32_t screen_height = 0;
  bool has_image = false;
  uint32_t image_width = 0;
  uint32_t image_height = 0;
};

/// The size scan over `data[0..size)`: 0, or 5 for a short header, a bad
/// signature, a short global colour table or image descriptor. Extensions on
/// the way may write `transparency` (null: not written).
[[nodiscard]] int ScanGif(const uint8_t* data, size_t size, GifLayout* layout,
                          GenericTransparency* transparency) noexcept;

/// The block a layout needs: 808 + the larger of the screen's and the
/// image's area, so that the image can be laid out whichever is bigger.
[[nodiscard]] size_t GifBlockSize(const GifLayout& layout) noexcept;

/// Decodes `data[0..size)` into `graphic`, whose block holds `capacity`
/// bytes: 5 when the screen does not fit it (nothing written), else the
/// results of UnpackGIFToGEN. `zeroed` says the pixels are already 0 (a fresh
/// block); otherwise they are cleared first.
[[nodiscard]] int UnpackGifSized(const uint8_t* data, size_t size, GenericGraphic* graphic,
                                 size_t capacity, GenericTransparency* transparency,
                                 bool zeroed = true) noexcept;

/// Scan, allocate and decode `data[0..size)`: AllocateAndLoadGIFFile without
/// the file.
[[nodiscard]] int LoadGifFromMemory(const uint8_t* data, size_t size, GenericGraphic** result,
                                    GenericTransparency* transparency) noexcept;

/// Reads `stream` to its end and loads it as LoadGifFromMemory does; 8 when
/// the bytes cannot be held.
[[nodiscard]] int LoadGifFromStream(FILE* stream, GenericGraphic** result,
                                    GenericTransparency* transparency) noexcept;

}  // namespace qx
