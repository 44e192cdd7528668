// qxcommon/graphics/ico_reader.cpp
//
// Icon layout read here (every field little-endian, read byte by byte):
//   directory   6 bytes: reserved u16 (must be 0), type u16 (must be 1),
//               image count u16 (at least 1)
//   entries     16 bytes each: width, height, colours, reserved (one byte
//               each), planes u16, bits u16, byte count u32, offset u32
//   image       the first entry's: a 40-byte info header (its height counts
//               the XOR and AND parts, 64 for a 32 x 32 icon), a 16-entry
//               colour table, 32 rows of 4-bit XOR pixels (16 bytes each),
//               32 rows of 1-bit AND mask (4 bytes each), rows bottom first
//
// Only 32 x 32 icons at 4 bits are read: 40 + 64 + 512 + 128 = 744 bytes.
//
// Invalid input:
//   - a short or wrong directory, no image, fewer entries than announced, an
//     image smaller than 744 bytes or reaching past the end of the file: 5
//   - an image that is not a 32 x 32 icon at 4 bits, uncompressed, with a
//     40-byte header and one plane (PNG-compressed icons among them): 7
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <qxcommon/files.h>
#include <qxcommon/graphics.h>

#include "frame/memory.h"
#include "graphics/block.h"
#include "graphics/bmp.h"
#include "platform/paths.h"

namespace qx {
namespace {

constexpr size_t kDirectoryBytes = 6;
constexpr size_t kEntryBytes = 16;
constexpr uint32_t kSide = 32;
constexpr size_t kTableBytes = 16 * 4;
constexpr size_t kXorBytes = kSide * kSide / 2;
constexpr size_t kMaskBytes = kSide * kSide / 8;
constexpr size_t kImageBytes = 40 + kTableBytes + kXorBytes + kMaskBytes;  // 744

inline uint16_t U16(const uint8_t* p) noexcept { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t U32(const uint8_t* p) noexcept {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace

int LoadIcoImage(const uint8_t* image, size_t size, GenericGraphic** result,
                 GenericTransparency* transparency) noexcept {
  if (image == nullptr || result == nullptr || size < 40) return kGfxBadData;
  const uint32_t height = U32(image + 8);
  // The height may count the XOR and AND parts together; that is read from
  // a copy, the image itself is the caller's.
  if (U32(image) != 40 || U32(image + 4) != kSide || (height != kSide && height != 2 * kSide) ||
      U16(image + 12) != 1 || U16(image + 14) != 4 || U32(image + 16) != 0) {
    return kGfxBadExtension;
  }
  if (size < kImageBytes) return kGfxBadData;

  DibView v;
  v.width = kSide;
  v.height = kSide;
  v.bits = 4;
  v.compression = 0;
  v.table = image + 40;
  v.table_entries = 16;
  v.pixels = image + 40 + kTableBytes;
  v.pixel_bytes = kXorBytes;
  const size_t bytes = GraphicBlockSize(kSide, kSide, kMaskBytes);
  GenericGraphic* g = AllocateGraphicBlock(bytes);
  if (g == nullptr) return kGfxNoMemory;
  const int rc = ConvertDib(v, g, bytes, true);
  if (rc != kGfxOk) {
    free(g);
    return rc;
  }
  memcpy(GenericGraphicPixels(g) + kSide * kSide, image + 40 + kTableBytes + kXorBytes, kMaskBytes);
  GenericTransparency local{0, 0};
  GenericTransparency* t = transparency != nullptr ? transparency : &local;
  (void)SetTransparency(g, t);
  (void)MergeIconMasks(g, kSide, kSide, t);
  *result = g;
  return kGfxOk;
}

int LoadIcoFromMemory(const uint8_t* data, size_t size, GenericGraphic** result,
                      GenericTransparency* transparency) noexcept {
  (void)InitializeTransparency(transparency);
  if (result == nullptr) return kGfxBadData;
  if (data == nullptr || size < kDirectoryBytes) return kGfxBadData;
  const unsigned count = U16(data + 4);
  if (U16(data) != 0 || U16(data + 2) != 1 || count == 0) return kGfxBadData;
  if (size - kDirectoryBytes < uint64_t{count} * kEntryBytes) return kGfxBadData;
  const uint8_t* entry = data + kDirectoryBytes;
  const uint64_t bytes = U32(entry + 8);
  const uint64_t offset = U32(entry + 12);
  if (bytes < kImageBytes || offset + bytes > size) return kGfxBadData;
  return LoadIcoImage(data + offset, static_cast<size_t>(bytes), result, transparency);
}

}  // namespace qx

QX_BEGIN_EXTERN_C

int AllocateAndLoadICOFile(const char* path, GenericGraphic** result, GenericTransparency* transparency) {
  (void)InitializeTransparency(transparency);
  if (path == nullptr || result == nullptr) return qx::kGfxBadData;
  // Opened without allocating, so a shortage of memory is reported as such
  // (8) when the file is read, never as a file that cannot be opened.
  FILE* f = qx::platform::OpenExistingFile(path, "rb");
  if (f == nullptr) return qx::kGfxCannotOpen;
  uint8_t* data = nullptr;
  size_t size = 0;
  int rc = qx::ReadWholeStream(f, &data, &size);
  fclose(f);
  if (rc != qx::kGfxOk) return rc;
  rc = qx::LoadIcoFromMemory(data, size, result, transparency);
  qx::Free(data);
  return rc;
}

int AllocateAndLoadICO(const void* iconImage, GenericGraphic** result, GenericTransparency* transparency) {
  if (iconImage == nullptr || result == nullptr) return qx::kGfxBadData;
  return qx::LoadIcoImage(static_cast<const uint8_t*>(iconImage), SIZE_MAX, result, transparency);
}

QX_END_EXTERN_C
