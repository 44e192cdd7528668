// qxcommon/graphics/bmp_reader.cpp
//
// BMP layout read here (every field little-endian, read byte by byte):
//   file header   14 bytes: "BM", file size u32, two reserved u16 (must be
//                 0), pixel offset u32 (0: right behind the colour table)
//   info header   40 bytes: size u32 (must be 40), width s32, height s32,
//                 planes u16, bits u16, compression u32 (1 RLE8, 2 RLE4, any
//                 other value: uncompressed), image size, resolutions,
//                 colours used u32 (0: 2^bits), colours important
//   colour table  colours-used RGB quads: blue, green, red, reserved
//   pixels        uncompressed: rows bottom first, each padded to 4 bytes,
//                 1 bit (bit 7 leftmost), 4 bits (high nibble first) or 8
//                 bits per pixel; RLE: count/value records and escapes
//                 (0 0 end of line, 0 1 end of bitmap, 0 2 dx dy delta,
//                 0 n literal run padded to 16 bits)
//
// The exported in-memory forms take a DIB with a full table of 2^bits
// entries in front of the pixels; the file reader hands over the table as the
// file holds it and the pixels from where the file says they are.
//
// Invalid input:
//   - a file shorter than its two headers, not "BM", reserved words set, an
//     info header size other than 40, a negative width or height, a colour
//     table or pixel offset past the end, uncompressed rows missing: 5
//   - a depth other than 1, 4 or 8 bits, whatever colours-used says: 7
//   - a table longer than 2^bits entries: the entries beyond are ignored
//   - run-length data that ends early, or deltas past the image: the bitmap
//     ends there, everything not reached is 0
//   - runs and literals past the end of a row: cut at the row's end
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

constexpr size_t kFileHeaderBytes = 14;
constexpr size_t kInfoHeaderBytes = 40;
constexpr uint32_t kRle8 = 1;
constexpr uint32_t kRle4 = 2;

inline uint16_t U16(const uint8_t* p) noexcept { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t U32(const uint8_t* p) noexcept {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

inline bool SupportedDepth(uint16_t bits) noexcept { return bits == 1 || bits == 4 || bits == 8; }

// Which decoder a depth and compression take: run-length coding exists for
// 4 bits (RLE4) and 8 bits (RLE8) only; anything else is read as rows.
inline bool IsRle(const DibView& v) noexcept {
  return (v.bits == 4 && v.compression == kRle4) || (v.bits == 8 && v.compression == kRle8);
}

inline uint64_t Stride(const DibView& v) noexcept {
  return (static_cast<uint64_t>(v.width) * v.bits + 31) / 32 * 4;
}

// The checks that need no output block, so that a hostile header is
// refused before anything is allocated.
int CheckDib(const DibView& v) noexcept {
  if (!SupportedDepth(v.bits)) return kGfxBadExtension;
  if (v.width < 0 || v.height < 0) return kGfxBadData;
  if (!IsRle(v) && v.pixel_bytes != SIZE_MAX) {
    const uint64_t need = Stride(v) * static_cast<uint64_t>(v.height);
    if (need > v.pixel_bytes) return kGfxBadData;
  }
  return kGfxOk;
}

// The run-length decoder's position: 0 <= x <= width. Pixels of a run or
// literal past the end of its row are dropped, and the position stays at the
// row's end until an end-of-line or delta moves it: encoders (ImageMagick
// among them) write each row's padding as a run before the end-of-line, and a
// wrap would shift every later row. So a run that fills a row exactly and
// the end-of-line after it move to the next row once, never blanking it.
class RleWriter {
 public:
  RleWriter(unsigned char* pixels, uint64_t width, uint64_t height) noexcept
      : px_(pixels), w_(width), h_(height) {}

  // False once the image is complete.
  bool Put(unsigned char v) noexcept {
    if (y_ >= h_) return false;
    if (x_ < w_) {
      // Bitmap rows run bottom first; the graphic's top first.
      px_[static_cast<size_t>((h_ - 1 - y_) * w_ + x_)] = v;
      ++x_;
    }
    return true;
  }
  bool EndOfLine() noexcept {
    x_ = 0;
    ++y_;
    return y_ < h_;
  }
  bool Delta(unsigned dx, unsigned dy) noexcept {
    x_ += dx;
    y_ += dy;
    if (x_ > w_) x_ = w_;
    return y_ < h_;
  }

 private:
  unsigned char* px_;
  uint64_t w_, h_;
  uint64_t x_ = 0, y_ = 0;
};

void DecodeRle(const DibView& v, unsigned char* pixels) noexcept {
  const bool rle4 = v.bits == 4;
  RleWriter out(pixels, static_cast<uint64_t>(v.width), static_cast<uint64_t>(v.height));
  const uint8_t* d = v.pixels;
  const size_t n = v.pixel_bytes;
  size_t i = 0;
  while (n - i >= 2) {
    const unsigned count = d[i], value = d[i + 1];
    i += 2;
    if (count > 0) {
      for (unsigned k = 0; k < count; ++k) {
        const unsigned char px = static_cast<unsigned char>(!rle4 ? value : (k % 2 == 0 ? value >> 4 : value & 15));
        if (!out.Put(px)) return;
      }
      continue;
    }
    switch (value) {
      case 0:
        if (!out.EndOfLine()) return;
        break;
      case 1:
        return;
      case 2:
        if (n - i < 2) return;
        if (!out.Delta(d[i], d[i + 1])) return;
        i += 2;
        break;
      default: {
        const size_t bytes = rle4 ? (value + 3) / 4 * 2 : (value + 1) / 2 * 2;
        for (unsigned k = 0; k < value; ++k) {
          const size_t at = rle4 ? k / 2 : k;
          if (at >= n - i) return;
          const unsigned b = d[i + at];
          const unsigned char px = static_cast<unsigned char>(!rle4 ? b : (k % 2 == 0 ? b >> 4 : b & 15));
          if (!out.Put(px)) return;
        }
        if (bytes > n - i) return;
        i += bytes;
        break;
      }
    }
  }
}

void DecodeRows(const DibView& v, unsigned char* pixels) noexcept {
  const uint64_t w = static_cast<uint64_t>(v.width), h = static_cast<uint64_t>(v.height);
  const uint64_t stride = Stride(v);
  for (uint64_t r = 0; r < h; ++r) {
    const uint8_t* src = v.pixels + static_cast<size_t>(r * stride);
    unsigned char* dst = pixels + static_cast<size_t>((h - 1 - r) * w);
    switch (v.bits) {
      case 8:
        memcpy(dst, src, static_cast<size_t>(w));
        break;
      case 4:
        for (uint64_t c = 0; c < w; ++c) {
          const unsigned b = src[c / 2];
          dst[c] = static_cast<unsigned char>(c % 2 == 0 ? b >> 4 : b & 15);
        }
        break;
      default:
        for (uint64_t c = 0; c < w; ++c) dst[c] = static_cast<unsigned char>((src[c / 8] >> (7 - c % 8)) & 1);
        break;
    }
  }
}

}  // namespace

int ParseDib(const uint8_t* dib, size_t size, DibView* view) noexcept {
  if (dib == nullptr || view == nullptr || size < kInfoHeaderBytes) return kGfxBadData;
  DibView v;
  v.width = static_cast<int32_t>(U32(dib + 4));
  v.height = static_cast<int32_t>(U32(dib + 8));
  v.bits = U16(dib + 14);
  v.compression = U32(dib + 16);
  if (!SupportedDepth(v.bits)) return kGfxBadExtension;
  if (v.width < 0 || v.height < 0) return kGfxBadData;
  v.table_entries = size_t{1} << v.bits;
  const size_t start = kInfoHeaderBytes + 4 * v.table_entries;
  if (size != SIZE_MAX && size < start) return kGfxBadData;
  v.table = dib + kInfoHeaderBytes;
  v.pixels = dib + start;
  v.pixel_bytes = size == SIZE_MAX ? SIZE_MAX : size - start;
  *view = v;
  return kGfxOk;
}

int ConvertDib(const DibView& v, GenericGraphic* g, size_t capacity, bool zeroed) noexcept {
  if (g == nullptr) return kGfxBadData;
  const int rc = CheckDib(v);
  if (rc != kGfxOk) return rc;
  if (GraphicBlockSize(static_cast<uint32_t>(v.width), static_cast<uint32_t>(v.height)) > capacity) {
    return kGfxBadData;
  }
  WriteGraphicHeader(g, static_cast<uint32_t>(v.width), static_cast<uint32_t>(v.height));
  memset(g->palette, 0, sizeof g->palette);
  const size_t full = size_t{1} << v.bits;
  const size_t entries = v.table_entries < full ? v.table_entries : full;
  for (size_t i = 0; i < entries; ++i) {
    g->palette[3 * i] = v.table[4 * i + 2];
    g->palette[3 * i + 1] = v.table[4 * i + 1];
    g->palette[3 * i + 2] = v.table[4 * i];
  }
  unsigned char* pixels = GenericGraphicPixels(g);
  if (PixelCount(g) == 0) return kGfxOk;
  if (IsRle(v)) {
    if (!zeroed) memset(pixels, 0, static_cast<size_t>(PixelCount(g)));
    DecodeRle(v, pixels);
  } else {
    DecodeRows(v, pixels);
  }
  return kGfxOk;
}

int LoadBmpFromMemory(const uint8_t* data, size_t size, GenericGraphic** result) noexcept {
  if (result == nullptr) return kGfxBadData;
  if (data == nullptr || size < kFileHeaderBytes) return kGfxBadData;
  if (data[0] != 'B' || data[1] != 'M' || U16(data + 6) != 0 || U16(data + 8) != 0) return kGfxBadData;
  if (size < kFileHeaderBytes + kInfoHeaderBytes) return kGfxBadData;
  const uint8_t* info = data + kFileHeaderBytes;
  if (U32(info) != kInfoHeaderBytes) return kGfxBadData;

  DibView v;
  v.width = static_cast<int32_t>(U32(info + 4));
  v.height = static_cast<int32_t>(U32(info + 8));
  v.bits = U16(info + 14);
  v.compression = U32(info + 16);
  if (!SupportedDepth(v.bits)) return kGfxBadExtension;
  const uint64_t used = U32(info + 32);
  const uint64_t colours = used != 0 ? used : uint64_t{1} << v.bits;
  const uint64_t table_end = kFileHeaderBytes + kInfoHeaderBytes + 4 * colours;
  if (table_end > size) return kGfxBadData;
  v.table = info + kInfoHeaderBytes;
  v.table_entries = static_cast<size_t>(colours);

  // The pixels run from the offset the file names (a gap before them is
  // allowed) to the end of the file.
  const uint64_t offset = U32(data + 10);
  const uint64_t start = offset != 0 ? offset : table_end;
  if (start > size) return kGfxBadData;
  v.pixels = data + start;
  v.pixel_bytes = static_cast<size_t>(size - start);

  int rc = CheckDib(v);
  if (rc != kGfxOk) return rc;
  const size_t bytes = GraphicBlockSize(static_cast<uint32_t>(v.width), static_cast<uint32_t>(v.height));
  GenericGraphic* g = AllocateGraphicBlock(bytes);
  if (g == nullptr) return kGfxNoMemory;
  rc = ConvertDib(v, g, bytes, true);
  if (rc != kGfxOk) {
    free(g);
    return rc;
  }
  *result = g;
  return kGfxOk;
}

int ReadWholeStream(FILE* f, uint8_t** out, size_t* size) noexcept {
  if (f == nullptr || out == nullptr || size == nullptr) return kGfxBadData;
  size_t cap = 64 * 1024;
  const off_t here = ftello(f);
  if (here >= 0 && fseeko(f, 0, SEEK_END) == 0) {
    const off_t end = ftello(f);
    if (fseeko(f, here, SEEK_SET) != 0) return kGfxBadData;
    // +1 so that the read sees the end without growing the buffer.
    if (end >= here && static_cast<uint64_t>(end - here) < SIZE_MAX - 1) cap = static_cast<size_t>(end - here) + 1;
  }
  uint8_t* buf = static_cast<uint8_t*>(Malloc(cap));
  if (buf == nullptr) return kGfxNoMemory;
  size_t n = 0;
  for (;;) {
    if (n == cap) {
      if (cap > SIZE_MAX / 2) {
        Free(buf);
        return kGfxNoMemory;
      }
      uint8_t* bigger = static_cast<uint8_t*>(Realloc(buf, cap * 2));
      if (bigger == nullptr) {
        Free(buf);
        return kGfxNoMemory;
      }
      buf = bigger;
      cap *= 2;
    }
    const size_t got = fread(buf + n, 1, cap - n, f);
    n += got;
    if (got == 0) break;
  }
  if (ferror(f) != 0) {
    Free(buf);
    return kGfxBadData;
  }
  *out = buf;
  *size = n;
  return kGfxOk;
}

}  // namespace qx

QX_BEGIN_EXTERN_C

int AllocateAndLoadBMPFile(const char* path, GenericGraphic** result, GenericTransparency* transparency) {
  (void)transparency;  // a BMP names no transparent index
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
  rc = qx::LoadBmpFromMemory(data, size, result);
  qx::Free(data);
  return rc;
}

int AllocateAndLoadBMP(const void* dib, GenericGraphic** result, GenericTransparency* transparency) {
  (void)transparency;
  if (dib == nullptr || result == nullptr) return qx::kGfxBadData;
  qx::DibView v;
  int rc = qx::ParseDib(static_cast<const uint8_t*>(dib), SIZE_MAX, &v);
  if (rc != qx::kGfxOk) return rc;
  const size_t bytes = qx::GraphicBlockSize(static_cast<uint32_t>(v.width), static_cast<uint32_t>(v.height));
  GenericGraphic* g = qx::AllocateGraphicBlock(bytes);
  if (g == nullptr) return qx::kGfxNoMemory;
  rc = qx::ConvertDib(v, g, bytes, true);
  if (rc != qx::kGfxOk) {
    free(g);
    return rc;
  }
  *result = g;
  return qx::kGfxOk;
}

int ConvertBMPToGEN(const void* dib, GenericGraphic* graphic) {
  if (dib == nullptr || graphic == nullptr) return qx::kGfxBadData;
  qx::DibView v;
  const int rc = qx::ParseDib(static_cast<const uint8_t*>(dib), SIZE_MAX, &v);
  if (rc != qx::kGfxOk) return rc;
  return qx::ConvertDib(v, graphic, SIZE_MAX);
}

int AllocateAndLoadGraphicsFile(const char* path, GenericGraphic** result, GenericTransparency* transparency) {
  (void)InitializeTransparency(transparency);
  if (path == nullptr || result == nullptr) return qx::kGfxBadData;
  const size_t n = strlen(path);
  if (n < 5) return qx::kGfxBadData;
  // ASCII case folding only: the answer must not depend on the locale.
  char ext[5];
  for (size_t i = 0; i < 4; ++i) {
    const char c = path[n - 4 + i];
    ext[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  ext[4] = '\0';
  if (strcmp(ext, ".gif") == 0) return AllocateAndLoadGIFFile(path, result, transparency);
  if (strcmp(ext, ".bmp") == 0) return AllocateAndLoadBMPFile(path, result, transparency);
  if (strcmp(ext, ".ico") == 0) return AllocateAndLoadICOFile(path, result, transparency);
  return qx::kGfxBadExtension;
}

QX_END_EXTERN_C
