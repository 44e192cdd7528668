// qxcommon/graphics/gif_reader.cpp
//
// GIF blocks read here:
//   header     "GIF" + 3 version bytes (not checked)
//   screen     width u16le, height u16le, packed (bit 7 global table, low 3
//              bits its size: 3 * 2^(size+1) bytes), background, aspect
//   extension  0x21, label, then by label:
//                0xF9 graphic control: 6 bytes read as they stand (block
//                     size, packed with bit 0 = transparent, delay u16,
//                     transparent index, terminator)
//                0xFF application: 12 bytes, then sub-blocks
//                0x01 plain text: 13 bytes, then sub-blocks
//                others (comments too): sub-blocks
//   0x00       skipped between blocks
//   image      0x2C, left, top, width, height (u16le each), packed (bit 7
//              local table, bit 6 interlaced, low 3 bits table size),
//              [local table], LZW minimum code size, data sub-blocks (a length
//              byte 1-255 and its bytes), a 0x00 terminator
//
// The graphic has the logical screen's size. The image is laid out at its
// own width (that is how its data is arranged) at the top-left corner,
// clipped to the screen; the block a file is loaded into covers the larger of
// the two areas.
//
// Invalid input:
//   - fewer than 13 header bytes, no "GIF", a short colour table or image
//     descriptor, a byte other than 0x21/0x2C/0x00 between blocks, the end of
//     the file before an image: 5
//   - a short read inside an extension ends it; the block walk then decides
//   - a screen or image of zero width or height: nothing decoded, result 0
//   - a minimum code size outside 2-8, bad codes, data that stops early, a
//     sub-block shorter than its length byte: the rows completed before are
//     kept, the rest are 0, result 0
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <qxcommon/graphics.h>

#include "frame/memory.h"
#include "graphics/block.h"
#include "graphics/gif.h"
#include "graphics/lzw_decode.h"
#include "platform/paths.h"

namespace qx {
namespace {

constexpr size_t kHeaderBytes = 13;
constexpr size_t kDescriptorBytes = 9;

inline uint32_t U16(const uint8_t* p) noexcept { return static_cast<uint32_t>(p[0] | (p[1] << 8)); }
inline size_t TableBytes(uint8_t packed) noexcept { return 3u * (2u << (packed & 7)); }

class MemSource {
 public:
  MemSource(const uint8_t* data, size_t size) noexcept : p_(data), n_(data == nullptr ? 0 : size) {}
  int Get() noexcept { return pos_ < n_ ? p_[pos_++] : -1; }
  size_t Read(uint8_t* dst, size_t k) noexcept {
    const size_t m = k < n_ - pos_ ? k : n_ - pos_;
    if (m > 0) memcpy(dst, p_ + pos_, m);
    pos_ += m;
    return m;
  }
  bool Skip(size_t k) noexcept {
    if (k > n_ - pos_) {
      pos_ = n_;
      return false;
    }
    pos_ += k;
    return true;
  }

  // Joins the data sub-blocks from here into one padded buffer (Malloc'd).
  int Gather(uint8_t** out, size_t* size) noexcept {
    size_t total = 0;
    size_t q = pos_;
    while (q < n_) {
      const size_t len = p_[q];
      if (len == 0 || len > n_ - q - 1) break;  // terminator, or a short sub-block: dropped
      total += len;
      q += 1 + len;
    }
    uint8_t* buf = static_cast<uint8_t*>(Malloc(total + kLzwInputPadding));
    if (buf == nullptr) return kGfxNoMemory;
    size_t w = 0;
    while (w < total) {
      const size_t len = p_[pos_];
      memcpy(buf + w, p_ + pos_ + 1, len);
      w += len;
      pos_ += 1 + len;
    }
    memset(buf + total, 0, kLzwInputPadding);
    *out = buf;
    *size = total;
    return kGfxOk;
  }

 private:
  const uint8_t* p_;
  size_t n_;
  size_t pos_ = 0;
};

class FileSource {
 public:
  explicit FileSource(FILE* f) noexcept : f_(f) {}
  int Get() noexcept { return fgetc(f_); }
  size_t Read(uint8_t* dst, size_t k) noexcept { return fread(dst, 1, k, f_); }
  bool Skip(size_t k) noexcept {
    uint8_t scratch[256];
    while (k > 0) {
      const size_t step = k < sizeof scratch ? k : sizeof scratch;
      if (fread(scratch, 1, step, f_) != step) return false;
      k -= step;
    }
    return true;
  }

  int Gather(uint8_t** out, size_t* size) noexcept {
    size_t cap = 4096;
    size_t total = 0;
    uint8_t* buf = static_cast<uint8_t*>(Malloc(cap));
    if (buf == nullptr) return kGfxNoMemory;
    for (;;) {
      const int len = fgetc(f_);
      if (len <= 0) break;
      const size_t want = static_cast<size_t>(len);
      if (total + want + kLzwInputPadding > cap) {
        uint8_t* bigger = static_cast<uint8_t*>(Realloc(buf, cap * 2));
        if (bigger == nullptr) {
          Free(buf);
          return kGfxNoMemory;
        }
        buf = bigger;
        cap *= 2;
      }
      if (fread(buf + total, 1, want, f_) != want) break;  // a short sub-block is dropped
      total += want;
    }
    memset(buf + total, 0, kLzwInputPadding);
    *out = buf;
    *size = total;
    return kGfxOk;
  }

 private:
  FILE* f_;
};

template <class Source>
void SkipSubBlocks(Source& s) noexcept {
  for (;;) {
    const int len = s.Get();
    if (len <= 0) return;
    if (!s.Skip(static_cast<size_t>(len))) return;
  }
}

template <class Source>
void ParseExtension(Source& s, GenericTransparency* transparency) noexcept {
  const int label = s.Get();
  uint8_t b[13];
  switch (label) {
    case -1:
      return;
    case 0xF9:
      if (s.Read(b, 6) != 6) return;
      if ((b[1] & 1) != 0 && transparency != nullptr) {
        transparency->enabled = 1;
        transparency->index = b[4];
      }
      return;
    case 0xFF:
      if (s.Read(b, 12) != 12) return;
      break;
    case 0x01:
      if (s.Read(b, 13) != 13) return;
      break;
    default:
      // Comments and unknown labels alike: every sub-block up to the
      // terminator, so a multi-block extension does not derail the walk.
      break;
  }
  SkipSubBlocks(s);
}

template <class Source>
int Scan(Source& s, GifLayout* layout, GenericTransparency* transparency) noexcept {
  uint8_t h[kHeaderBytes];
  if (s.Read(h, kHeaderBytes) != kHeaderBytes || memcmp(h, "GIF", 3) != 0) return kGfxBadData;
  if ((h[10] & 0x80) != 0 && !s.Skip(TableBytes(h[10]))) return kGfxBadData;
  layout->screen_width = U16(h + 6);
  layout->screen_height = U16(h + 8);
  for (;;) {
    const int c = s.Get();
    if (c == 0x21) {
      ParseExtension(s, transparency);
    } else if (c == 0x00) {
      continue;
    } else if (c == 0x2C) {
      uint8_t d[kDescriptorBytes];
      if (s.Read(d, kDescriptorBytes) != kDescriptorBytes) return kGfxBadData;
      layout->has_image = true;
      layout->image_width = U16(d + 4);
      layout->image_height = U16(d + 6);
      return kGfxOk;
    } else {
      return kGfxOk;  // the decoder reports what follows
    }
  }
}

template <class Source>
int Unpack(Source& s, GenericGraphic* g, size_t capacity, GenericTransparency* transparency,
           bool zeroed) noexcept {
  uint8_t h[kHeaderBytes];
  if (s.Read(h, kHeaderBytes) != kHeaderBytes || memcmp(h, "GIF", 3) != 0) return kGfxBadData;
  const uint32_t width = U16(h + 6);
  const uint32_t height = U16(h + 8);
  if (GraphicBlockSize(width, height) > capacity) return kGfxBadData;
  WriteGraphicHeader(g, width, height);
  unsigned char* pixels = GenericGraphicPixels(g);
  const size_t area = static_cast<size_t>(width) * height;
  if (!zeroed) memset(pixels, 0, area);
  // Entries no colour table sets are black, never old heap contents.
  memset(g->palette, 0, sizeof g->palette);
  if ((h[10] & 0x80) != 0 && s.Read(g->palette, TableBytes(h[10])) != TableBytes(h[10])) return kGfxBadData;

  for (;;) {
    const int c = s.Get();
    if (c == 0x2C) break;
    if (c == 0x21) {
      ParseExtension(s, transparency);
    } else if (c != 0x00) {
      return kGfxBadData;
    }
  }
  uint8_t d[kDescriptorBytes];
  if (s.Read(d, kDescriptorBytes) != kDescriptorBytes) return kGfxBadData;
  const uint8_t packed = d[8];
  if ((packed & 0x80) != 0 && s.Read(g->palette, TableBytes(packed)) != TableBytes(packed)) return kGfxBadData;
  const int min_code_size = s.Get();
  if (min_code_size < 0) return kGfxBadData;

  LzwTarget target{pixels, width, height, U16(d + 4), U16(d + 6), (packed & 0x40) != 0};
  if (area == 0 || target.image_width == 0 || target.image_height == 0) return kGfxOk;
  if (min_code_size < 2 || min_code_size > 8) return kGfxOk;

  uint8_t* codes = nullptr;
  size_t code_bytes = 0;
  const int rc = s.Gather(&codes, &code_bytes);
  if (rc != kGfxOk) return rc;
  LzwDecode(min_code_size, codes, code_bytes, target);
  Free(codes);
  return kGfxOk;
}

// The whole stream in one Malloc'd block.
int ReadAll(FILE* f, uint8_t** out, size_t* size) noexcept {
  size_t cap = 64 * 1024;
  struct stat st {};
  const int fd = fileno(f);
  if (fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    const long at = ftell(f);
    const uint64_t left = static_cast<uint64_t>(st.st_size) - static_cast<uint64_t>(at > 0 ? at : 0);
    if (left < SIZE_MAX - 1) cap = static_cast<size_t>(left) + 1;  // +1: sees the end without growing
  }
  uint8_t* buf = static_cast<uint8_t*>(Malloc(cap));
  if (buf == nullptr) return kGfxNoMemory;
  size_t n = 0;
  for (;;) {
    if (n == cap) {
      const size_t bigger_cap = cap > SIZE_MAX / 2 ? SIZE_MAX : cap * 2;
      uint8_t* bigger = static_cast<uint8_t*>(Realloc(buf, bigger_cap));
      if (bigger == nullptr || bigger_cap == cap) {
        Free(bigger == nullptr ? buf : bigger);
        return kGfxNoMemory;
      }
      buf = bigger;
      cap = bigger_cap;
    }
    const size_t got = fread(buf + n, 1, cap - n, f);
    n += got;
    if (got == 0) break;
  }
  *out = buf;
  *size = n;
  return kGfxOk;
}

}  // namespace

int ScanGif(const uint8_t* data, size_t size, GifLayout* layout, GenericTransparency* transparency) noexcept {
  if (layout == nullptr) return kGfxBadData;
  *layout = GifLayout{};
  MemSource s(data, size);
  return Scan(s, layout, transparency);
}

size_t GifBlockSize(const GifLayout& layout) noexcept {
  const uint64_t screen = static_cast<uint64_t>(layout.screen_width) * layout.screen_height;
  const uint64_t image = layout.has_image ? static_cast<uint64_t>(layout.image_width) * layout.image_height : 0;
  return screen >= image ? GraphicBlockSize(layout.screen_width, layout.screen_height)
                         : GraphicBlockSize(layout.image_width, layout.image_height);
}

int UnpackGifSized(const uint8_t* data, size_t size, GenericGraphic* graphic, size_t capacity,
                   GenericTransparency* transparency, bool zeroed) noexcept {
  if (graphic == nullptr) return kGfxBadData;
  MemSource s(data, size);
  return Unpack(s, graphic, capacity, transparency, zeroed);
}

int LoadGifFromMemory(const uint8_t* data, size_t size, GenericGraphic** result,
                      GenericTransparency* transparency) noexcept {
  if (result == nullptr) return kGfxBadData;
  GifLayout layout;
  int rc = ScanGif(data, size, &layout, transparency);
  if (rc != kGfxOk) return rc;
  const size_t bytes = GifBlockSize(layout);
  GenericGraphic* g = AllocateGraphicBlock(bytes);
  if (g == nullptr) return kGfxNoMemory;
  rc = UnpackGifSized(data, size, g, bytes, transparency, true);
  if (rc != kGfxOk) {
    free(g);
    return rc;
  }
  *result = g;
  return kGfxOk;
}

int LoadGifFromStream(FILE* stream, GenericGraphic** result, GenericTransparency* transparency) noexcept {
  if (stream == nullptr || result == nullptr) return kGfxBadData;
  uint8_t* data = nullptr;
  size_t size = 0;
  int rc = ReadAll(stream, &data, &size);
  if (rc != kGfxOk) return rc;
  rc = LoadGifFromMemory(data, size, result, transparency);
  Free(data);
  return rc;
}

}  // namespace qx

QX_BEGIN_EXTERN_C

int AllocateAndLoadGIFFile(const char* path, GenericGraphic** result, GenericTransparency* transparency) {
  if (path == nullptr || result == nullptr) return qx::kGfxBadData;
  FILE* f = qx::platform::OpenExistingFile(path, "rb");
  if (f == nullptr) return qx::kGfxCannotOpen;
  const int rc = qx::LoadGifFromStream(f, result, transparency);
  fclose(f);
  return rc;
}

int UnpackGIFToGEN(FILE* file, GenericGraphic* graphic, GenericTransparency* transparency) {
  if (file == nullptr || graphic == nullptr) return qx::kGfxBadData;
  qx::FileSource s(file);
  return qx::Unpack(s, graphic, SIZE_MAX, transparency, false);
}

QX_END_EXTERN_C
