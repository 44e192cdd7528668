// qxcommon/strings/utf8.cpp — the library's own UTF-8 coder.
//
// Forms (Basic Multilingual Plane only):
//   lead 0x00-0x7F   one byte, the unit itself
//   lead 0xC0-0xDF   + 1 continuation: (lead & 0x1F) << 6 | (c1 & 0x3F)
//   lead 0xE0-0xEF   + 2 continuations: (lead & 0x0F) << 12 | (c1 & 0x3F) << 6 | (c2 & 0x3F)
// Encoding writes the shortest form of each unit; surrogates are encoded one
// by one (three bytes each), never combined.
//
// Invalid input when decoding (result -1, units before it kept, unterminated):
//   - a continuation byte (0x80-0xBF) where a lead byte is expected
//   - a lead byte 0xF0-0xFF (four-byte forms and beyond)
//   - a continuation byte that is NUL or not of the form 10xxxxxx
//   - a sequence that does not end within the byte count: the bytes after
//     the count are never read, so a buffer without a NUL is safe
//   - a count above INT_MAX implied by a NUL-terminated source
// Overlong forms and encoded surrogates are accepted and decoded as they say.
#include <limits.h>
#include <stdint.h>
#include <string.h>

#include <qxcommon/strings.h>

namespace {

// True when none of the 8 bytes at p has its high bit set.
inline bool Ascii8(const unsigned char* p) noexcept {
  uint64_t w;
  memcpy(&w, p, sizeof w);
  return (w & 0x8080808080808080ull) == 0;
}

constexpr uint64_t kOnes = 0x0001000100010001ull;
constexpr bool kLittleEndian = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;

inline bool Continuation(unsigned char c) noexcept { return (c & 0xC0) == 0x80; }

}  // namespace

extern "C" int xUTF8ToUnicode(unsigned short* dst, const char* src, unsigned int capacity, int count) {
  if (dst == nullptr || src == nullptr) return 0;
  // Measuring first bounds every read: no byte at or after the first NUL or
  // the count is ever looked at, and the copy loops need no NUL test.
  size_t total;
  if (count < 0) {
    total = strlen(src);
    if (total > INT_MAX) return -1;
  } else {
    total = strnlen(src, static_cast<size_t>(count));
  }
  const unsigned char* in = reinterpret_cast<const unsigned char*>(src);
  // No sequence yields more units than it has bytes, so with room for all
  // of them and the terminator no unit needs its own room check.
  const bool roomy = capacity > total;
  const size_t cap = capacity;
  size_t i = 0;  // bytes consumed
  size_t o = 0;  // units written
  while (i < total) {
    const unsigned char lead = in[i];
    if (lead < 0x80) {
      // Runs of ASCII go eight at a time while the output has room for them
      // and the terminator's place (so the room rule is unchanged).
      while (i + 8 <= total && (roomy || o + 8 < cap) && Ascii8(in + i)) {
        for (size_t k = 0; k < 8; ++k) dst[o + k] = in[i + k];
        i += 8;
        o += 8;
      }
      if (i >= total) break;
      if (in[i] < 0x80) {
        if (!roomy && o >= cap) return -1;
        dst[o++] = in[i++];
      }
      continue;
    }
    unsigned int unit;
    if (lead < 0xC0 || lead >= 0xF0) {
      return -1;
    } else if (lead < 0xE0) {
      if (total - i < 2 || !Continuation(in[i + 1])) return -1;
      unit = (lead & 0x1Fu) << 6 | (in[i + 1] & 0x3Fu);
      i += 2;
    } else {
      if (total - i < 3 || !Continuation(in[i + 1]) || !Continuation(in[i + 2])) return -1;
      unit = (lead & 0x0Fu) << 12 | (in[i + 1] & 0x3Fu) << 6 | (in[i + 2] & 0x3Fu);
      i += 3;
    }
    if (!roomy && o >= cap) return -1;
    dst[o++] = static_cast<unsigned short>(unit);
  }
  if (o >= cap) return -1;
  dst[o] = 0;
  return 0;
}

extern "C" int xUnicodeToUTF8(char* dst, const unsigned short* src, unsigned int capacity, int count) {
  if (dst == nullptr || src == nullptr) return 0;
  // A text given by its 0 unit is measured first; a counted one is read in
  // one pass (its `count` units are the caller's to give).
  size_t limit;
  if (count < 0) {
    limit = 0;
    while (src[limit] != 0) ++limit;
  } else {
    limit = static_cast<size_t>(count);
  }
  unsigned char* out = reinterpret_cast<unsigned char*>(dst);
  // With three bytes for every unit and the NUL available, no sequence
  // needs its own room check.
  const bool roomy = capacity / 3 > limit;
  const size_t cap = capacity;
  size_t o = 0;
  size_t i = 0;
  while (i < limit) {
    const unsigned int u = src[i];
    if (u < 0x80) {
      if (u == 0) break;
      // Runs of ASCII go eight units at a time (a 0 unit among them sends
      // the run back to the unit-by-unit path, which stops there).
      while (i + 8 <= limit && (roomy || o + 8 <= cap)) {
        uint64_t a, b;
        memcpy(&a, src + i, sizeof a);
        memcpy(&b, src + i + 4, sizeof b);
        const uint64_t zero = ((a - kOnes) & ~a) | ((b - kOnes) & ~b);
        if (((a | b) & 0xFF80FF80FF80FF80ull) != 0 || (zero & 0x8000800080008000ull) != 0) break;
        for (size_t k = 0; k < 8; ++k) out[o + k] = static_cast<unsigned char>(src[i + k]);
        i += 8;
        o += 8;
      }
      // Then up to eight more one by one, so a text of short runs does not
      // retry the wide test at every unit.
      const size_t stop = limit - i < 8 ? limit : i + 8;
      while (i < stop) {
        const unsigned int v = src[i];
        if (v >= 0x80 || v == 0) break;
        if (!roomy && o + 1 > cap) return -1;
        out[o++] = static_cast<unsigned char>(v);
        ++i;
      }
      if (i < limit && src[i] == 0) break;
      continue;
    } else if (u < 0x800) {
      if (!roomy && o + 2 > cap) return -1;
      out[o] = static_cast<unsigned char>(0xC0 | (u >> 6));
      out[o + 1] = static_cast<unsigned char>(0x80 | (u & 0x3F));
      o += 2;
    } else {
      const uint32_t form = (0xE0u | (u >> 12)) | (0x80u | ((u >> 6) & 0x3F)) << 8 | (0x80u | (u & 0x3F)) << 16;
      if (kLittleEndian && roomy) {
        // At least one more byte of room (the NUL's) follows, so the form
        // goes in one 4-byte store whose last byte is overwritten later.
        memcpy(out + o, &form, 4);
      } else {
        if (o + 3 > cap) return -1;
        out[o] = static_cast<unsigned char>(form);
        out[o + 1] = static_cast<unsigned char>(form >> 8);
        out[o + 2] = static_cast<unsigned char>(form >> 16);
      }
      o += 3;
    }
    ++i;
  }
  if (o >= cap) return -1;
  out[o] = 0;
  return 0;
}
