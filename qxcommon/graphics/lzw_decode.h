// qxcommon/graphics/lzw_decode.h — the GIF form of LZW, decoding.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace qx {

/// Where decoded pixels go: the data is laid out in rows of `image_width`
/// (interlaced or not); the graphic's rows are `width` wide and there are
/// `height` of them. The image lands at the top-left corner, clipped.
struct LzwTarget {
  unsigned char* pixels;  ///< the graphic's pixels, all 0 before decoding
  uint32_t width;
  uint32_t height;
  uint32_t image_width;
  uint32_t image_height;
  bool interlaced;
};

/// Bytes a code stream must be followed by (readable, any value), so codes
/// can be fetched with whole-word loads.
constexpr size_t kLzwInputPadding = 8;

/// Decodes the code stream `data` (the image's data sub-blocks joined, `size`
/// bytes, then kLzwInputPadding readable bytes) into `target`. Stops at the
/// end code, at a code not yet in the table, when the data runs out, or when
/// the image is full; rows completed until then are kept and a partial last
/// row is left 0. A minimum code size outside 2-8 decodes nothing. Never
/// writes outside the target's width * height pixels.
void LzwDecode(int min_code_size, const uint8_t* data, size_t size, const LzwTarget& target) noexcept;

}  // namespace qx
