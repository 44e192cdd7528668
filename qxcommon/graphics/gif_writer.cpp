// qxcommon/graphics/gif_writer.cpp
//
// Bytes written:
//   "GIF87a", width u16le, height u16le, 0xF7 (global table of 256 entries,
//   8-bit colour resolution), background 0, aspect 0, the 768-byte palette;
//   with an enabled record 21 F9 04 01 00 00 <index> 00; the image
//   descriptor 2C 0000 0000 <width> <height> 00; minimum code size 8; the
//   code stream in data sub-blocks; 00; 3B.
//
// The code stream: a clear code, then the classic LZW with a dictionary of
// prefix code + byte; codes widen from 9 bits when code 512, 1024 and 2048
// are assigned, and a clear code follows at 12 bits once code 4095 has been
// assigned and one more code emitted. Before each code, 254 or more
// complete bytes in the bit buffer go out as one sub-block, so sub-blocks
// carry 254 or 255 bytes except the last.
//
// Invalid input:
//   - a width or height above 65535: 5, nothing written (the 16-bit fields
//     could not describe the rows that follow)
//   - no pixels: 5 after the minimum code size byte
#include <string.h>

#include <qxcommon/graphics.h>

#include "graphics/block.h"

namespace qx {
namespace {

constexpr unsigned kClear = 256;
constexpr unsigned kEnd = 257;
constexpr unsigned kFirstFree = 258;
constexpr unsigned kMaxCode = 4095;
// The dictionary maps prefix code + byte to a code. Its layout never shows
// in the output; what matters is that a lookup always ends: 8192 slots for at
// most 3838 codes keep linear probes short. About 50 KiB of stack in all.
constexpr unsigned kSlotBits = 13;
constexpr unsigned kSlots = 1u << kSlotBits;

class Dictionary {
 public:
  Dictionary() noexcept { Clear(); }
  void Clear() noexcept {
    memset(slot_, 0, sizeof slot_);
    memset(last_, 0, sizeof last_);
  }

  // The code of prefix + byte, or 0; on 0, *free_slot is where to store it.
  // `run`: the byte repeats the one before, as in flat areas, which ask for
  // the same child of a prefix again and again; the latest child of each
  // code then answers without a hash probe. Elsewhere the check would mostly
  // miss, so it is not made.
  unsigned Find(unsigned prefix, unsigned byte, bool run, unsigned* free_slot) const noexcept {
    if (run) {
      const uint32_t last = last_[prefix];
      if (last > 0xFF && (last & 0xFF) == byte) return last >> 8;
    }
    const uint32_t key = static_cast<uint32_t>(prefix << 8 | byte);
    unsigned i = (key * 0x9E3779B1u) >> (32 - kSlotBits);
    for (;;) {
      const uint32_t s = slot_[i];
      if (s == 0) {
        *free_slot = i;
        return 0;
      }
      if ((s & 0xFFFFF) == key) return s >> 20;
      i = (i + 1) & (kSlots - 1);
    }
  }

  void Store(unsigned at, unsigned prefix, unsigned byte, unsigned code) noexcept {
    last_[prefix] = static_cast<uint32_t>(code << 8 | byte);
    slot_[at] = static_cast<uint32_t>(code << 20 | prefix << 8 | byte);
  }

 private:
  uint32_t slot_[kSlots];  // code << 20 | prefix << 8 | byte; 0 is empty (codes start at 258)
  uint32_t last_[4096];    // code << 8 | byte; 0: none since the last clear
};

// Codes packed least significant bit first into sub-blocks, collected in a
// buffer on the stack and written in large pieces.
class CodeWriter {
 public:
  explicit CodeWriter(FILE* f) noexcept : f_(f) {}

  void Emit(unsigned code, unsigned width) noexcept {
    if (n_ >= 254) EndSubBlock();
    acc_ |= static_cast<uint64_t>(code) << bits_;
    bits_ += width;
    while (bits_ >= 8) {
      block_[n_++] = static_cast<uint8_t>(acc_);
      acc_ >>= 8;
      bits_ -= 8;
    }
  }

  // The last bits, then the terminator. The end code can bring the buffer to
  // 256 bytes, more than a length byte can say: then 255 go first.
  void Finish() noexcept {
    if (bits_ > 0) {
      block_[n_++] = static_cast<uint8_t>(acc_);
      acc_ = 0;
      bits_ = 0;
    }
    if (n_ > 255) {
      const size_t rest = n_ - 255;
      n_ = 255;
      EndSubBlock();
      memmove(block_, block_ + 255, rest);  // EndSubBlock kept nothing else
      n_ = rest;
    }
    if (n_ > 0) EndSubBlock();
    Put(0);
    Flush();
  }

 private:
  void EndSubBlock() noexcept {
    if (out_n_ + 1 + n_ > sizeof out_) Flush();
    out_[out_n_++] = static_cast<uint8_t>(n_);
    memcpy(out_ + out_n_, block_, n_);
    out_n_ += n_;
    n_ = 0;
  }
  void Put(uint8_t b) noexcept {
    if (out_n_ == sizeof out_) Flush();
    out_[out_n_++] = b;
  }
  void Flush() noexcept {
    if (out_n_ > 0) (void)fwrite(out_, 1, out_n_, f_);
    out_n_ = 0;
  }

  FILE* f_;
  uint64_t acc_ = 0;
  unsigned bits_ = 0;
  size_t n_ = 0;
  uint8_t block_[260];
  size_t out_n_ = 0;
  uint8_t out_[4096];
};

inline void PutU16(uint8_t* p, uint32_t v) noexcept {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

void Encode(FILE* f, const uint8_t* px, size_t n) noexcept {
  Dictionary dict;
  CodeWriter out(f);
  unsigned width = 9;
  unsigned limit = 512;
  unsigned next = kFirstFree;

  out.Emit(kClear, width);
  unsigned prefix = px[0];
  for (size_t i = 1; i < n; ++i) {
    const unsigned c = px[i];
    unsigned slot = 0;
    const unsigned code = dict.Find(prefix, c, c == px[i - 1], &slot);
    if (code != 0) {
      prefix = code;
      continue;
    }
    out.Emit(prefix, width);
    const unsigned d = next;
    if (d <= kMaxCode) {
      dict.Store(slot, prefix, c, d);
      ++next;
    }
    if (d == limit) {
      if (width < 12) {
        ++width;
        limit <<= 1;
      } else {
        out.Emit(kClear, width);
        width = 9;
        limit = 512;
        next = kFirstFree;
        dict.Clear();
      }
    }
    prefix = c;
  }
  out.Emit(prefix, width);
  // A decoder assigns one more code on reading that last prefix; when that
  // fills the width it reads the end code one bit wider, so write it so.
  if (next == limit && width < 12) ++width;
  out.Emit(kEnd, width);
  out.Finish();
}

}  // namespace
}  // namespace qx

QX_BEGIN_EXTERN_C

int ConvertGENToGIF_FILE(FILE* stream, GenericGraphic* graphic, GenericTransparency* transparency) {
  if (stream == nullptr || graphic == nullptr) return qx::kGfxBadData;
  if (graphic->width > 0xFFFF || graphic->height > 0xFFFF) return qx::kGfxBadData;

  uint8_t head[13 + 768 + 8 + 10 + 1];
  size_t k = 0;
  memcpy(head, "GIF87a", 6);
  qx::PutU16(head + 6, graphic->width);
  qx::PutU16(head + 8, graphic->height);
  head[10] = 0xF7;
  head[11] = 0;
  head[12] = 0;
  memcpy(head + 13, graphic->palette, 768);
  k = 13 + 768;
  if (transparency != nullptr && transparency->enabled != 0) {
    const uint8_t gce[8] = {0x21, 0xF9, 0x04, 0x01, 0x00, 0x00, transparency->index, 0x00};
    memcpy(head + k, gce, sizeof gce);
    k += sizeof gce;
  }
  head[k++] = 0x2C;
  memset(head + k, 0, 4);
  k += 4;
  qx::PutU16(head + k, graphic->width);
  qx::PutU16(head + k + 2, graphic->height);
  k += 4;
  head[k++] = 0x00;
  head[k++] = 8;
  (void)fwrite(head, 1, k, stream);

  const uint64_t n = qx::PixelCount(graphic);
  if (n == 0) return qx::kGfxBadData;
  qx::Encode(stream, GenericGraphicPixels(graphic), static_cast<size_t>(n));
  (void)fputc(0x3B, stream);
  return qx::kGfxOk;
}

QX_END_EXTERN_C
