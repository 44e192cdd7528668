// qxcommon/graphics/lzw_decode.cpp
//
// Codes are read least significant bit first, min+1 bits wide after each
// clear code, one bit wider each time the next free code reaches 2^width,
// up to 12 bits; once 4096 codes are in the table it stops growing until the
// next clear code.
//
// Two decoders share those rules:
//   - linear: rows follow each other in the graphic exactly as in the data
//     (not interlaced, image as wide as the graphic). Every table string was
//     written out once already, so a code is copied from where it first
//     appeared instead of being walked back through the prefix chain; this
//     is what makes decoding fast.
//   - rows: interlaced or clipped images. Strings are rebuilt from the
//     prefix chain into a small buffer and dealt out row by row.
//
// Invalid input:
//   - a code above the next free code, or equal to it right after a clear
//     code: decoding stops, completed rows are kept
//   - the data runs out before the end code: the same
//   - more pixels than the image holds: the rest is ignored
#include "graphics/lzw_decode.h"

#include <string.h>

namespace qx {
namespace {

constexpr unsigned kMaxCodes = 4096;
constexpr unsigned kMaxWidth = 12;

inline uint64_t Load64(const uint8_t* p) noexcept {
  uint64_t v;
  memcpy(&v, p, sizeof v);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  v = __builtin_bswap64(v);
#endif
  return v;
}

inline void Move8(uint8_t* dst, const uint8_t* src) noexcept {
  uint64_t v;
  memcpy(&v, src, sizeof v);
  memcpy(dst, &v, sizeof v);
}

class BitReader {
 public:
  BitReader(const uint8_t* data, size_t size) noexcept : data_(data), end_(static_cast<uint64_t>(size) * 8) {}

  // False when fewer than `width` bits are left.
  bool Next(unsigned width, unsigned* code) noexcept {
    if (pos_ + width > end_) return false;
    const uint64_t word = Load64(data_ + (pos_ >> 3));
    *code = static_cast<unsigned>((word >> (pos_ & 7)) & ((1u << width) - 1));
    pos_ += width;
    return true;
  }

 private:
  const uint8_t* data_;
  uint64_t end_;
  uint64_t pos_ = 0;
};

// The code-width state both decoders step through.
struct CodeState {
  explicit CodeState(unsigned min) noexcept : clear(1u << min), end(clear + 1), min_width(min + 1) { Reset(); }
  void Reset() noexcept {
    next = clear + 2;
    width = min_width;
    limit = 1u << width;
  }
  // Called after the next free code has been assigned.
  void Advance() noexcept {
    ++next;
    if (next == limit && width < kMaxWidth) {
      ++width;
      limit <<= 1;
    }
  }
  const unsigned clear;
  const unsigned end;
  const unsigned min_width;
  unsigned next = 0;
  unsigned width = 0;
  unsigned limit = 0;
};

// Strings of the roots, padded so that a whole-word load of any of them
// stays inside the array.
struct RootStrings {
  uint8_t byte[256 + 8];
  constexpr RootStrings() : byte{} {
    for (int i = 0; i < 256; ++i) byte[i] = static_cast<uint8_t>(i);
  }
};
constexpr RootStrings kRoots;

// Copies `n` bytes from `src` to `dst` in whole words. The source always
// ends at or before `dst`, so the bytes that matter are never overwritten
// while copying; up to 7 bytes past dst + n are written as well, which the
// next string overwrites and the caller clears after the last one.
inline void CopyWords(uint8_t* dst, const uint8_t* src, size_t n) noexcept {
  Move8(dst, src);
  for (size_t i = 8; i < n; i += 8) Move8(dst + i, src + i);
}

// Decodes straight into `out` (`limit` bytes, rows of `row_bytes`): each
// code's string is copied from where it first appeared. The bytes after the
// last complete row, up to the end of what was touched, are cleared again.
void DecodeLinear(unsigned min, BitReader bits, uint8_t* out, size_t limit, size_t row_bytes) noexcept {
  CodeState st(min);
  const uint8_t* source[kMaxCodes];
  uint16_t length[kMaxCodes];
  for (unsigned c = 0; c < st.clear; ++c) {
    source[c] = kRoots.byte + c;
    length[c] = 1;
  }
  bool have_prev = false;
  size_t prev_at = 0;
  size_t prev_len = 0;
  size_t cur = 0;

  for (;;) {
    unsigned code;
    if (!bits.Next(st.width, &code)) break;
    size_t len;
    if (code < st.next && code - st.clear > 1) {
      // A root or a table code: the common case.
      len = length[code];
      if (cur + len + 8 <= limit) {
        CopyWords(out + cur, source[code], len);
      } else {
        const size_t k = len < limit - cur ? len : limit - cur;
        memcpy(out + cur, source[code], k);
        if (k < len) {
          cur += k;
          break;
        }
      }
    } else if (code == st.clear) {
      st.Reset();
      have_prev = false;
      continue;
    } else if (code == st.next && have_prev) {
      // The code being defined: the previous string plus its own first byte.
      len = prev_len + 1;
      if (cur + len + 8 <= limit) {
        CopyWords(out + cur, out + prev_at, prev_len);
        out[cur + prev_len] = out[prev_at];
      } else {
        const size_t k = len < limit - cur ? len : limit - cur;
        for (size_t i = 0; i < k; ++i) out[cur + i] = out[prev_at + i % prev_len];
        if (k < len) {
          cur += k;
          break;
        }
      }
    } else {
      break;  // the end code, or a code not in the table
    }
    if (have_prev && st.next < kMaxCodes) {
      // prev's string followed directly by this one's first byte.
      source[st.next] = out + prev_at;
      length[st.next] = static_cast<uint16_t>(prev_len + 1);
      st.Advance();
    }
    have_prev = true;
    prev_at = cur;
    prev_len = len;
    cur += len;
    if (cur >= limit) break;
  }

  const size_t kept = cur - cur % row_bytes;
  const size_t touched = cur + 8 < limit ? cur + 8 : limit;
  if (touched > kept) memset(out + kept, 0, touched - kept);
}

// Deals decoded bytes out to the graphic's rows, following the interlace
// passes, clipping to the graphic.
class RowSink {
 public:
  explicit RowSink(const LzwTarget& t) noexcept
      : t_(t), copy_(t.image_width < t.width ? t.image_width : t.width) {
    done_ = t.image_height == 0 || t.image_width == 0;
    Select();
  }

  bool done() const noexcept { return done_; }

  void Put(const uint8_t* s, size_t n) noexcept {
    while (n > 0 && !done_) {
      const size_t room = t_.image_width - col_;
      const size_t k = n < room ? n : room;
      if (row_ptr_ != nullptr && col_ < copy_) {
        const size_t visible = copy_ - col_;
        memcpy(row_ptr_ + col_, s, k < visible ? k : visible);
      }
      col_ += static_cast<uint32_t>(k);
      s += k;
      n -= k;
      if (col_ == t_.image_width) NextRow();
    }
  }

  // A partial last row is not part of the image.
  void Finish() noexcept {
    if (!done_ && row_ptr_ != nullptr && col_ > 0) memset(row_ptr_, 0, col_ < copy_ ? col_ : copy_);
  }

 private:
  void NextRow() noexcept {
    static constexpr uint32_t kStart[4] = {0, 4, 2, 1};
    static constexpr uint32_t kStep[4] = {8, 8, 4, 2};
    col_ = 0;
    if (!t_.interlaced) {
      ++row_;
      // Rows below the graphic can never be written: stop reading.
      if (row_ >= t_.image_height || row_ >= t_.height) done_ = true;
    } else {
      row_ += kStep[pass_];
      // A pass whose start row is past the image is skipped, repeatedly.
      while (row_ >= t_.image_height) {
        if (++pass_ >= 4) {
          done_ = true;
          break;
        }
        row_ = kStart[pass_];
      }
    }
    Select();
  }

  void Select() noexcept {
    row_ptr_ = !done_ && row_ < t_.height ? t_.pixels + static_cast<size_t>(row_) * t_.width : nullptr;
  }

  const LzwTarget& t_;
  const uint32_t copy_;
  uint32_t row_ = 0;
  uint32_t col_ = 0;
  int pass_ = 0;
  bool done_ = false;
  uint8_t* row_ptr_ = nullptr;
};

void DecodeRows(unsigned min, BitReader bits, const LzwTarget& target) noexcept {
  CodeState st(min);
  RowSink sink(target);
  uint16_t prefix[kMaxCodes];
  uint8_t suffix[kMaxCodes];
  uint16_t length[kMaxCodes];
  uint8_t text[kMaxCodes + 1];
  for (unsigned c = 0; c < st.clear; ++c) length[c] = 1;
  bool have_prev = false;
  unsigned prev = 0;

  while (!sink.done()) {
    unsigned code;
    if (!bits.Next(st.width, &code)) break;
    if (code == st.end || code > st.next) break;
    if (code == st.clear) {
      st.Reset();
      have_prev = false;
      continue;
    }
    unsigned walk = code;
    size_t len;
    if (code == st.next) {
      if (!have_prev) break;
      walk = prev;
      len = static_cast<size_t>(length[prev]) + 1;
    } else {
      len = length[code];
    }
    // Rebuild walk's string backwards; prefix codes are always below the
    // code they define, so the chain ends, and `i` stays in the buffer.
    size_t i = length[walk];
    if (len > kMaxCodes || i == 0) break;
    while (walk >= st.clear && i > 1) {
      text[--i] = suffix[walk];
      walk = prefix[walk];
    }
    text[0] = static_cast<uint8_t>(walk);
    if (code == st.next) text[len - 1] = text[0];
    sink.Put(text, len);

    if (have_prev && st.next < kMaxCodes) {
      prefix[st.next] = static_cast<uint16_t>(prev);
      suffix[st.next] = text[0];
      length[st.next] = static_cast<uint16_t>(length[prev] + 1);
      st.Advance();
    }
    have_prev = true;
    prev = code;
  }
  sink.Finish();
}

}  // namespace

void LzwDecode(int min_code_size, const uint8_t* data, size_t size, const LzwTarget& target) noexcept {
  if (min_code_size < 2 || min_code_size > 8) return;
  if (target.width == 0 || target.height == 0 || target.image_width == 0 || target.image_height == 0) return;
  const unsigned min = static_cast<unsigned>(min_code_size);
  BitReader bits(data, size);
  if (!target.interlaced && target.image_width == target.width) {
    const uint32_t rows = target.image_height < target.height ? target.image_height : target.height;
    DecodeLinear(min, bits, target.pixels, static_cast<size_t>(rows) * target.width, target.width);
  } else {
    DecodeRows(min, bits, target);
  }
}

}  // namespace qx
