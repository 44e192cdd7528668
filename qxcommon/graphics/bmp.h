// qxcommon/graphics/bmp.h — the sized BMP and icon entry points behind the
// exported readers, used by them, the tests and the fuzzers.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include <qxcommon/graphics.h>

namespace qx {

/// A device-independent bitmap taken apart: the fields of its 40-byte info
/// header the converter uses, its colour table as found, and its pixel data.
struct DibView {
  int32_t width = 0;
  int32_t height = 0;
  uint16_t bits = 0;
  uint32_t compression = 0;
  const uint8_t* table = nullptr;  ///< RGB quads (blue, green, red, reserved)
  size_t table_entries = 0;        ///< entries present; the rest are black
  const uint8_t* pixels = nullptr;
  size_t pixel_bytes = 0;          ///< SIZE_MAX: trusted, not checked
};

/// Parses an in-memory DIB laid out as the exported converter expects (info
/// header, a full table of 2^bits entries, pixels) of `size` bytes (SIZE_MAX:
/// trusted). 0; 5 for a short header or table or a negative width or height;
/// 7 for a depth other than 1, 4 or 8 bits.
[[nodiscard]] int ParseDib(const uint8_t* dib, size_t size, DibView* view) noexcept;

/// Converts `view` into `graphic`, whose block holds `capacity` bytes: 5 when
/// the image does not fit it or uncompressed rows are missing (nothing
/// written), 7 for an unsupported depth, else 0. Run-length data that stops
/// early ends the bitmap there; everything not reached is index 0. `zeroed`
/// says the pixels already are 0 (a fresh block, whose untouched pages then
/// cost nothing); otherwise they are cleared first.
[[nodiscard]] int ConvertDib(const DibView& view, GenericGraphic* graphic, size_t capacity,
                             bool zeroed = false) noexcept;

/// A whole BMP file in memory into a new graphic: AllocateAndLoadBMPFile
/// without the file (0, 5, 7 or 8).
[[nodiscard]] int LoadBmpFromMemory(const uint8_t* data, size_t size, GenericGraphic** result) noexcept;

/// A whole icon file in memory into a new icon graphic: AllocateAndLoadICOFile
/// without the file (0, 5, 7 or 8). The record (null: a local one) is cleared
/// first, then enabled with index 253.
[[nodiscard]] int LoadIcoFromMemory(const uint8_t* data, size_t size, GenericGraphic** result,
                                    GenericTransparency* transparency) noexcept;

/// One icon image (info header, 16-colour table, XOR pixels, AND mask) of
/// `size` bytes (SIZE_MAX: trusted) into a new icon graphic: 0; 5 when it is
/// shorter than a 32 x 32 image; 7 when it is not one; 8 for memory.
[[nodiscard]] int LoadIcoImage(const uint8_t* image, size_t size, GenericGraphic** result,
                               GenericTransparency* transparency) noexcept;

/// Reads `stream` from its position to its end into one Malloc'd block: 0;
/// 5 when it cannot be read; 8 when the bytes cannot be held.
[[nodiscard]] int ReadWholeStream(FILE* stream, uint8_t** data, size_t* size) noexcept;

}  // namespace qx
