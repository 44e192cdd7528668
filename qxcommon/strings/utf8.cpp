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
//
// Long texts go through a vector path (SSSE3, chosen at run time) 16 bytes or
// 8 units at a time; whatever it cannot take whole (the end of the text, a
// refused sequence, a 0 unit, the last bytes of room) is left to the scalar
// loops, which alone decide every failure. The vector path writes exactly
// what the scalar loops would: its wide stores run past the units they
// complete only when the next block is known to follow and cover them, so
// the caller's buffer beyond the result is never touched (CWString relies on
// that after a refused sequence).
#include <limits.h>
#include <stdint.h>
#include <string.h>

#include <atomic>

#include <qxcommon/strings.h>

#include "strings/utf8_paths.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define QX_UTF_VECTOR 1
#include <immintrin.h>
#define QX_VECTOR_FN __attribute__((target("ssse3,popcnt")))
#endif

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

// --- Choosing the path -------------------------------------------------------------

// -1 until the CPU has been asked; then 1 for the vector path, 0 for scalar.
std::atomic<int> g_vector{-1};

bool CpuHasVector() noexcept {
#ifdef QX_UTF_VECTOR
  __builtin_cpu_init();
  return __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("popcnt");
#else
  return false;
#endif
}

inline bool VectorPath() noexcept {
  int v = g_vector.load(std::memory_order_relaxed);
  if (v < 0) {
    v = CpuHasVector() ? 1 : 0;
    g_vector.store(v, std::memory_order_relaxed);
  }
  return v == 1;
}

#ifdef QX_UTF_VECTOR

// --- Shuffle tables -----------------------------------------------------------------

// kPackLanes[m]: moves the 16-bit lanes whose bit is set in m to the front,
// in order (used to keep the unit of each sequence's last byte).
// kLatinBytes[m]: for 8 lanes of (first byte, second byte), keeps both bytes
// of a lane, or only the first where m marks the lane as one-byte.
// kWideBytes[k]: for 4 lanes of (lead, middle, last, -), k holding two bits a
// lane (bit 0: one byte, bit 1: three bytes, neither: two bytes), keeps
// last; middle, last; or all three.
struct Tables {
  alignas(16) unsigned char pack_lanes[256][16];
  alignas(16) unsigned char latin_bytes[256][16];
  alignas(16) unsigned char wide_bytes[256][16];
};

constexpr Tables MakeTables() {
  Tables t{};
  for (unsigned m = 0; m < 256; ++m) {
    unsigned a = 0, b = 0, c = 0;
    for (unsigned k = 0; k < 16; ++k) t.pack_lanes[m][k] = t.latin_bytes[m][k] = t.wide_bytes[m][k] = 0x80;
    for (unsigned lane = 0; lane < 8; ++lane) {
      if (m >> lane & 1) {
        t.pack_lanes[m][a++] = static_cast<unsigned char>(2 * lane);
        t.pack_lanes[m][a++] = static_cast<unsigned char>(2 * lane + 1);
      }
      t.latin_bytes[m][b++] = static_cast<unsigned char>(2 * lane);
      if (!(m >> lane & 1)) t.latin_bytes[m][b++] = static_cast<unsigned char>(2 * lane + 1);
    }
    for (unsigned lane = 0; lane < 4; ++lane) {
      const unsigned kind = m >> (2 * lane) & 3;
      const unsigned first = kind == 2 ? 0 : kind == 0 ? 1 : 2;  // 3-byte, 2-byte, 1-byte (3: unused)
      for (unsigned k = first; k < 3; ++k) t.wide_bytes[m][c++] = static_cast<unsigned char>(4 * lane + k);
    }
  }
  return t;
}

constexpr Tables kTables = MakeTables();

QX_VECTOR_FN inline __m128i Load(const void* p) noexcept {
  return _mm_loadu_si128(static_cast<const __m128i*>(p));
}
QX_VECTOR_FN inline void Store(void* p, __m128i v) noexcept { _mm_storeu_si128(static_cast<__m128i*>(p), v); }
QX_VECTOR_FN inline __m128i Bytes(int b) noexcept { return _mm_set1_epi8(static_cast<char>(b)); }
QX_VECTOR_FN inline __m128i Units(int u) noexcept { return _mm_set1_epi16(static_cast<short>(u)); }
QX_VECTOR_FN inline unsigned Mask(__m128i v) noexcept { return static_cast<unsigned>(_mm_movemask_epi8(v)); }
QX_VECTOR_FN inline unsigned Count(unsigned m) noexcept { return static_cast<unsigned>(__builtin_popcount(m)); }

// --- UTF-8 to 16-bit units, 16 bytes at a time --------------------------------------

// The whole sequences at the front of a block of 16 bytes: `bytes` of them
// (14 to 16: a sequence cut by the block's end waits for the next block)
// giving `units` units, held as `lo` (the first `lo_units`) and `hi`.
struct DecodeBlock {
  __m128i lo, hi;
  unsigned lo_units, units, bytes;
};

// False when the block holds a sequence the scalar loop will refuse, which
// then lies within these 16 bytes: a continuation byte first or out of
// place, a lead byte without its continuations, or a lead byte of 0xF0 or
// above. The block starts on a sequence boundary.
QX_VECTOR_FN inline bool DecodeBlockAt(const unsigned char* p, DecodeBlock* b) noexcept {
  const __m128i v = Load(p);
  const unsigned high = Mask(v);
  if (high == 0) {
    b->lo = _mm_unpacklo_epi8(v, _mm_setzero_si128());
    b->hi = _mm_unpackhi_epi8(v, _mm_setzero_si128());
    b->lo_units = 8;
    b->units = b->bytes = 16;
    return true;
  }
  // Signed compares: 0x80-0xBF are -128..-65, 0xE0-0xFF are -32..-1.
  const __m128i cont_v = _mm_cmplt_epi8(v, Bytes(-64));
  const unsigned cont = Mask(cont_v);
  const unsigned lead = high & ~cont;
  const unsigned lead3 = Mask(_mm_cmpgt_epi8(v, Bytes(-33))) & high;
  const unsigned bad = Mask(_mm_cmpgt_epi8(v, Bytes(-17))) & high;
  unsigned bytes = 16;
  if (lead & 0x8000u) {
    bytes = 15;
  } else if (lead3 & 0x4000u) {
    bytes = 14;
  }
  const unsigned keep = (1u << bytes) - 1;
  // Every lead byte claims the continuation bytes its form needs; the block
  // is sound when exactly the claimed bytes are continuations.
  const unsigned claimed = (lead & keep) << 1 | (lead3 & keep) << 2;
  if (claimed != (cont & keep) || (bad & keep) != 0) return false;

  // Each sequence's unit is built at its last byte: the low 8 bits from that
  // byte and the one before, the high 8 bits from the two before it.
  const __m128i prev1 = _mm_slli_si128(v, 1);
  const __m128i prev2 = _mm_slli_si128(v, 2);
  const __m128i prev_cont = _mm_slli_si128(cont_v, 1);
  const __m128i low_cont =
      _mm_or_si128(_mm_and_si128(v, Bytes(0x3F)), _mm_and_si128(_mm_slli_epi16(prev1, 6), Bytes(0xC0)));
  const __m128i low = _mm_or_si128(_mm_and_si128(cont_v, low_cont), _mm_andnot_si128(cont_v, v));
  const __m128i top3 = _mm_and_si128(prev_cont, _mm_and_si128(_mm_slli_epi16(prev2, 4), Bytes(0xF0)));
  const __m128i high8 =
      _mm_and_si128(cont_v, _mm_or_si128(_mm_and_si128(_mm_srli_epi16(prev1, 2), Bytes(0x0F)), top3));
  const unsigned ends = ~(cont >> 1) & keep;
  const unsigned lo_ends = ends & 0xFFu;
  const unsigned hi_ends = ends >> 8;
  b->lo = _mm_shuffle_epi8(_mm_unpacklo_epi8(low, high8), Load(kTables.pack_lanes[lo_ends]));
  b->hi = _mm_shuffle_epi8(_mm_unpackhi_epi8(low, high8), Load(kTables.pack_lanes[hi_ends]));
  b->lo_units = Count(lo_ends);
  b->units = b->lo_units + Count(hi_ends);
  b->bytes = bytes;
  return true;
}

// Decodes the longest run of whole blocks from `*i`/`*o`; `total` bytes in
// all, `cap` units of room unless `roomy`. Leaves the rest to the caller.
QX_VECTOR_FN void DecodeVector(unsigned short* dst, const unsigned char* in, size_t total, size_t cap, bool roomy,
                               size_t* pi, size_t* po) noexcept {
  size_t i = *pi;
  size_t o = *po;
  // A block writes at most 16 units from its first.
  auto fits = [&](size_t at_in, size_t at_out) { return at_in + 16 <= total && (roomy || at_out + 16 <= cap); };
  DecodeBlock cur;
  if (!fits(i, o) || !DecodeBlockAt(in + i, &cur)) return;
  for (;;) {
    const size_t ni = i + cur.bytes;
    const size_t no = o + cur.units;
    DecodeBlock next;
    const bool more = fits(ni, no) && DecodeBlockAt(in + ni, &next);
    if (more) {
      // At most 4 units are left past this block's units; the next block
      // yields at least 5, whichever way it is stored.
      Store(dst + o, cur.lo);
      if (cur.units - cur.lo_units > 4) {
        Store(dst + o + cur.lo_units, cur.hi);
      } else {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + o + cur.lo_units), cur.hi);
      }
    } else {
      unsigned short staged[24];
      Store(staged, cur.lo);
      Store(staged + cur.lo_units, cur.hi);
      memcpy(dst + o, staged, cur.units * sizeof(unsigned short));
    }
    i = ni;
    o = no;
    if (!more) break;
    cur = next;
  }
  *pi = i;
  *po = o;
}

// --- 16-bit units to UTF-8, 8 units at a time ----------------------------------------

// The bytes of 8 units: `first` (its first `first_bytes`) then `second`,
// `bytes` in all (the second part is empty for units below 0x800).
struct EncodeBlock {
  __m128i first, second;
  unsigned first_bytes, bytes;
};

// False when the block holds a 0 unit (the text ends there).
QX_VECTOR_FN inline bool EncodeBlockAt(const unsigned short* p, EncodeBlock* b) noexcept {
  const __m128i u = Load(p);
  const __m128i zero = _mm_setzero_si128();
  if (Mask(_mm_cmpeq_epi16(u, zero)) != 0) return false;
  const __m128i one_v = _mm_cmpeq_epi16(_mm_and_si128(u, Units(0xFF80)), zero);
  const unsigned one = Mask(one_v);  // two bits a unit
  const __m128i two_v = _mm_cmpeq_epi16(_mm_and_si128(u, Units(0xF800)), zero);  // below 0x800
  const unsigned two = Mask(two_v);
  const __m128i last = _mm_or_si128(_mm_and_si128(one_v, u),
                                    _mm_andnot_si128(one_v, _mm_or_si128(_mm_and_si128(u, Units(0x3F)), Units(0x80))));
  if (two == 0xFFFFu) {
    // One or two bytes a unit: (lead, last) in each lane, or the unit alone.
    const __m128i lead = _mm_or_si128(_mm_srli_epi16(u, 6), Units(0xC0));
    const __m128i first = _mm_or_si128(_mm_and_si128(one_v, u), _mm_andnot_si128(one_v, lead));
    const __m128i lanes = _mm_or_si128(first, _mm_slli_epi16(last, 8));
    const unsigned ones = Mask(_mm_packs_epi16(one_v, zero));  // one bit a unit
    b->first = b->second = _mm_shuffle_epi8(lanes, Load(kTables.latin_bytes[ones]));
    b->first_bytes = b->bytes = 16 - Count(ones);
    return true;
  }
  // (lead, middle, last) in 4 lanes of 32 bits for each half. The middle
  // byte is a two-byte form's lead when the unit is below 0x800.
  const __m128i lead3 = _mm_or_si128(_mm_srli_epi16(u, 12), Units(0xE0));
  const __m128i middle = _mm_or_si128(_mm_and_si128(_mm_srli_epi16(u, 6), Units(0x3F)),
                                      _mm_or_si128(Units(0x80), _mm_and_si128(two_v, Units(0x40))));
  const __m128i lm = _mm_packus_epi16(lead3, middle);
  const __m128i lm_pairs = _mm_unpacklo_epi8(lm, _mm_srli_si128(lm, 8));
  const __m128i last_pairs = _mm_unpacklo_epi8(_mm_packus_epi16(last, zero), zero);
  const unsigned kinds = (one & 0x5555u) | (~two & 0xAAAAu);
  const unsigned lo = kinds & 0xFFu;
  const unsigned hi = kinds >> 8;
  b->first = _mm_shuffle_epi8(_mm_unpacklo_epi16(lm_pairs, last_pairs), Load(kTables.wide_bytes[lo]));
  b->second = _mm_shuffle_epi8(_mm_unpackhi_epi16(lm_pairs, last_pairs), Load(kTables.wide_bytes[hi]));
  // Two bytes a unit, one less for a one-byte unit, one more for a three-byte one.
  b->first_bytes = 8 + Count(lo & 0xAAu) - Count(lo & 0x55u);
  b->bytes = b->first_bytes + 8 + Count(hi & 0xAAu) - Count(hi & 0x55u);
  return true;
}

// Writes the first `bytes` (at most 16) of `v` and at most 8 more.
QX_VECTOR_FN inline void StorePart(unsigned char* p, __m128i v, unsigned bytes) noexcept {
  if (bytes > 8) {
    Store(p, v);
  } else {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v);
  }
}

// Encodes the longest run of whole blocks from `*i`/`*o`: `limit` units in
// all, `cap` bytes of room. Leaves the rest to the caller.
QX_VECTOR_FN void EncodeVector(unsigned char* out, const unsigned short* src, size_t limit, size_t cap, size_t* pi,
                               size_t* po) noexcept {
  size_t i = *pi;
  size_t o = *po;
  // A block writes at most 28 bytes from its first.
  auto fits = [&](size_t at_in, size_t at_out) { return at_in + 8 <= limit && at_out + 28 <= cap; };
  EncodeBlock cur;
  if (!fits(i, o) || !EncodeBlockAt(src + i, &cur)) return;
  for (;;) {
    const size_t ni = i + 8;
    const size_t no = o + cur.bytes;
    EncodeBlock next;
    const bool more = fits(ni, no) && EncodeBlockAt(src + ni, &next);
    if (more) {
      // At most 8 bytes are left past this block's (the first part has 4
      // or more after it, or is the only one and 8 or more long; the second
      // goes out in 8 bytes or 16); the next block yields at least 8.
      Store(out + o, cur.first);
      if (cur.bytes > cur.first_bytes) StorePart(out + o + cur.first_bytes, cur.second, cur.bytes - cur.first_bytes);
    } else {
      unsigned char staged[48];
      Store(staged, cur.first);
      Store(staged + cur.first_bytes, cur.second);
      memcpy(out + o, staged, cur.bytes);
    }
    i = ni;
    o = no;
    if (!more) break;
    cur = next;
  }
  *pi = i;
  *po = o;
}

#endif  // QX_UTF_VECTOR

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
#ifdef QX_UTF_VECTOR
  if (total >= 16 && VectorPath()) DecodeVector(dst, in, total, cap, roomy, &i, &o);
#endif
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
#ifdef QX_UTF_VECTOR
  if (limit >= 8 && VectorPath()) EncodeVector(out, src, limit, cap, &i, &o);
#endif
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

namespace qx {

bool UtfVectorPath(bool on) noexcept {
  const bool use = on && CpuHasVector();
  g_vector.store(use ? 1 : 0, std::memory_order_relaxed);
  return use;
}

}  // namespace qx
