// qxcommon/graphics/block.h — the one way graphics blocks are allocated.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <qxcommon/graphics.h>

namespace qx {

/// The result codes of the graphics operations.
enum GraphicsResult : int {
  kGfxOk = 0,
  kGfxCannotCreate = 2,
  kGfxBadData = 5,
  kGfxBadExtension = 7,
  kGfxNoMemory = 8,
  kGfxCannotOpen = 13,
};

/// Bytes of a graphic block of `width` x `height` pixels plus `extra` bytes
/// (an icon's mask), computed in 64 bits so it can never wrap; SIZE_MAX when
/// it does not fit size_t.
[[nodiscard]] size_t GraphicBlockSize(uint64_t width, uint64_t height, uint64_t extra = 0) noexcept;

/// A zero-filled block of `size` bytes the caller releases with free(), or
/// null. Zeroed, so palettes and rows that no data reaches read 0 whatever the
/// heap held, and untouched pages of a huge block cost nothing.
[[nodiscard]] GenericGraphic* AllocateGraphicBlock(size_t size) noexcept;

/// Writes the 40-byte header: size 40, the dimensions, 1 plane, 8 bits, the
/// rest 0.
void WriteGraphicHeader(GenericGraphic* g, uint32_t width, uint32_t height) noexcept;

/// width * height of `g`, in 64 bits.
inline uint64_t PixelCount(const GenericGraphic* g) noexcept {
  return static_cast<uint64_t>(g->width) * g->height;
}

}  // namespace qx
