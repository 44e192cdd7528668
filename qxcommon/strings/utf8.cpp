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
// Long texts go through a vector path (AVX2, chosen at run time) 32 bytes or
// 16 units at a time; whatever it cannot take whole (the end of the text, a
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
#define QX_VECTOR_FN __attribute__((target("avx2,popcnt")))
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
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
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

// pack_lanes[m]: moves the 16-bit lanes whose bit is set in m to the front,
// in order (used to keep the unit built at each sequence's last byte).
// latin_bytes[m]: for 8 lanes of (first byte, second byte), keeps both bytes
// of a lane, or only the first where m marks the lane as one-byte.
// wide_bytes[k]: for 4 lanes of (lead, middle, last, -), k holding two bits a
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
// Two table rows, one for each 128-bit lane.
QX_VECTOR_FN inline __m256i Rows(const unsigned char (*table)[16], unsigned lo, unsigned hi) noexcept {
  return _mm256_inserti128_si256(_mm256_castsi128_si256(Load(table[lo])), Load(table[hi]), 1);
}
QX_VECTOR_FN inline __m256i Bytes(int b) noexcept { return _mm256_set1_epi8(static_cast<char>(b)); }
QX_VECTOR_FN inline __m256i Units(int u) noexcept { return _mm256_set1_epi16(static_cast<short>(u)); }
QX_VECTOR_FN inline unsigned Mask(__m256i v) noexcept { return static_cast<unsigned>(_mm256_movemask_epi8(v)); }
QX_VECTOR_FN inline unsigned Count(unsigned m) noexcept { return static_cast<unsigned>(__builtin_popcount(m)); }
// `v` moved up by `n` bytes across the whole register, zeros coming in.
template <int n>
QX_VECTOR_FN inline __m256i Earlier(__m256i v) noexcept {
  return _mm256_alignr_epi8(v, _mm256_permute2x128_si256(v, v, 0x08), 16 - n);
}

// Both paths below cut their results into four parts of 16 bytes, which go
// out one after the other: part 0 is the low lane of `a`, part 1 the low lane
// of `b`, part 2 and part 3 their high lanes; `at[k]` is where part k starts
// and `size` where the block's result ends. Each part is stored whole, so a
// block leaves up to 16 bytes past its end, which the next block overwrites.
struct Block {
  __m256i a, b;
  unsigned at[4];
  unsigned size;  // bytes of result
  unsigned taken;  // units or bytes of source
};

template <typename T>
QX_VECTOR_FN inline void StoreParts(T* dst, const Block& k) noexcept {
  unsigned char* p = reinterpret_cast<unsigned char*>(dst);
  Store(p, _mm256_castsi256_si128(k.a));
  Store(p + k.at[1], _mm256_castsi256_si128(k.b));
  Store(p + k.at[2], _mm256_extracti128_si256(k.a, 1));
  Store(p + k.at[3], _mm256_extracti128_si256(k.b, 1));
}

// Stores only the block's own result.
template <typename T>
QX_VECTOR_FN inline void StoreExact(T* dst, const Block& k) noexcept {
  unsigned char staged[96];
  StoreParts(staged, k);
  memcpy(dst, staged, k.size);
}

// Runs over the source block by block while a block of `in_step` source
// elements and `out_room` result elements fits (`src_end` elements of
// source, `room` of result unless `roomy`) and `Analyse` takes it; a block is
// stored whole only when the next one is known to be stored after it.
template <typename Out, typename In, bool (*Analyse)(const In*, Block*)>
QX_VECTOR_FN inline void RunBlocks(Out* dst, const In* src, size_t* pi, size_t* po, size_t src_end, size_t in_step,
                                   size_t room, bool roomy, size_t out_room) noexcept {
  size_t i = *pi;
  size_t o = *po;
  Block cur;
  if (i + in_step > src_end || (!roomy && o + out_room > room) || !Analyse(src + i, &cur)) return;
  for (;;) {
    const size_t ni = i + cur.taken;
    const size_t no = o + cur.size / sizeof(Out);
    Block next;
    const bool more = ni + in_step <= src_end && (roomy || no + out_room <= room) && Analyse(src + ni, &next);
    if (more) {
      StoreParts(dst + o, cur);
    } else {
      StoreExact(dst + o, cur);
    }
    i = ni;
    o = no;
    if (!more) break;
    cur = next;
  }
  *pi = i;
  *po = o;
}

// --- UTF-8 to 16-bit units, 32 bytes at a time --------------------------------------

// Takes the whole sequences at the front of 32 bytes (30 to 32 of them: a
// sequence cut by the block's end waits for the next block). False when the
// block holds a sequence the scalar loop will refuse, which then lies within
// these 32 bytes: a continuation byte first or out of place, a lead byte
// without its continuations, or a lead byte of 0xF0 or above. The block
// starts on a sequence boundary. Part k holds the units of bytes 8k..8k+7;
// its at most 8 units leave at most 6 past the block's end (the last part
// has two sequences or more), and the next block yields 10 or more.
QX_VECTOR_FN inline bool DecodeBlock(const unsigned char* p, Block* k) noexcept {
  const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  const unsigned high = Mask(v);
  if (high == 0) {
    k->a = _mm256_unpacklo_epi8(v, _mm256_setzero_si256());
    k->b = _mm256_unpackhi_epi8(v, _mm256_setzero_si256());
    k->at[1] = 16;
    k->at[2] = 32;
    k->at[3] = 48;
    k->size = 64;
    k->taken = 32;
    return true;
  }
  // Bits 6, 5 and 4 of every byte, each moved to the top of its byte (a
  // 16-bit shift carries nothing into a byte's top bit from its neighbour).
  const unsigned bit6 = Mask(_mm256_add_epi8(v, v));
  const unsigned bit5 = Mask(_mm256_slli_epi16(v, 2));
  const unsigned bit4 = Mask(_mm256_slli_epi16(v, 3));
  const unsigned cont = high & ~bit6;
  const unsigned lead = high & bit6;
  const unsigned lead3 = lead & bit5;  // 0xE0 and above
  const unsigned bad = lead3 & bit4;   // 0xF0 and above
  // Signed compare: 0x80-0xBF are -128..-65.
  const __m256i cont_v = _mm256_cmpgt_epi8(Bytes(-64), v);
  // Read from the bytes themselves, so the next block's address does not
  // wait for the vector compares.
  const unsigned bytes = p[31] >= 0xC0 ? 31 : p[30] >= 0xE0 ? 30 : 32;
  const uint64_t keep = (uint64_t{1} << bytes) - 1;
  // Every lead byte claims the continuation bytes its form needs; the block
  // is sound when exactly the claimed bytes are continuations.
  const uint64_t claimed = (lead & keep) << 1 | (lead3 & keep) << 2;
  if (claimed != (cont & keep) || (bad & keep) != 0) return false;

  // Each sequence's unit is built at its last byte: the low 8 bits from that
  // byte and the one before, the high 8 bits from the two before it.
  const __m256i prev1 = Earlier<1>(v);
  const __m256i prev2 = Earlier<2>(v);
  const __m256i prev_cont = Earlier<1>(cont_v);
  const __m256i low_cont = _mm256_or_si256(_mm256_and_si256(v, Bytes(0x3F)),
                                           _mm256_and_si256(_mm256_slli_epi16(prev1, 6), Bytes(0xC0)));
  const __m256i low = _mm256_or_si256(_mm256_and_si256(cont_v, low_cont), _mm256_andnot_si256(cont_v, v));
  const __m256i top3 = _mm256_and_si256(prev_cont, _mm256_and_si256(_mm256_slli_epi16(prev2, 4), Bytes(0xF0)));
  const __m256i high8 =
      _mm256_and_si256(cont_v, _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi16(prev1, 2), Bytes(0x0F)), top3));
  const unsigned ends = static_cast<unsigned>(~(cont >> 1) & keep);
  const auto& pack = kTables.pack_lanes;
  k->a = _mm256_shuffle_epi8(_mm256_unpacklo_epi8(low, high8), Rows(pack, ends & 0xFFu, ends >> 16 & 0xFFu));
  k->b = _mm256_shuffle_epi8(_mm256_unpackhi_epi8(low, high8), Rows(pack, ends >> 8 & 0xFFu, ends >> 24));
  k->at[1] = 2 * Count(ends & 0xFFu);
  k->at[2] = 2 * Count(ends & 0xFFFFu);
  k->at[3] = 2 * Count(ends & 0xFFFFFFu);
  k->size = 2 * Count(ends);
  k->taken = bytes;
  return true;
}

// --- 16-bit units to UTF-8, 16 units at a time ----------------------------------------

// Takes 16 units; false when they hold a 0 unit (the text ends there). The
// next block yields 16 bytes or more.
QX_VECTOR_FN inline bool EncodeBlock(const unsigned short* p, Block* k) noexcept {
  const __m256i u = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  const __m256i zero = _mm256_setzero_si256();
  if (Mask(_mm256_cmpeq_epi16(u, zero)) != 0) return false;
  const __m256i one_v = _mm256_cmpeq_epi16(_mm256_and_si256(u, Units(0xFF80)), zero);
  const __m256i two_v = _mm256_cmpeq_epi16(_mm256_and_si256(u, Units(0xF800)), zero);  // below 0x800
  const unsigned one = Mask(one_v);  // two bits a unit
  const unsigned two = Mask(two_v);
  const __m256i last = _mm256_or_si256(
      _mm256_and_si256(one_v, u),
      _mm256_andnot_si256(one_v, _mm256_or_si256(_mm256_and_si256(u, Units(0x3F)), Units(0x80))));
  k->taken = 16;
  if (two == 0xFFFFFFFFu) {
    // One or two bytes a unit: (lead, last) in each lane, or the unit
    // alone; parts 0 and 1 hold units 0-7 and 8-15, parts 2 and 3 nothing.
    const __m256i lead = _mm256_or_si256(_mm256_srli_epi16(u, 6), Units(0xC0));
    const __m256i first = _mm256_or_si256(_mm256_and_si256(one_v, u), _mm256_andnot_si256(one_v, lead));
    const __m256i lanes = _mm256_or_si256(first, _mm256_slli_epi16(last, 8));
    const unsigned ones = Mask(_mm256_packs_epi16(one_v, zero));  // bits 0-7 and 16-23: one bit a unit
    const unsigned lo = ones & 0xFFu;
    const unsigned hi = ones >> 16 & 0xFFu;
    k->a = _mm256_shuffle_epi8(lanes, Rows(kTables.latin_bytes, lo, hi));
    k->b = _mm256_permute2x128_si256(k->a, k->a, 0x11);
    k->at[1] = 16 - Count(lo);
    k->at[2] = k->at[3] = k->size = k->at[1] + 16 - Count(hi);
    return true;
  }
  // (lead, middle, last) in lanes of 32 bits, four units a part. The middle
  // byte is a two-byte form's lead when the unit is below 0x800.
  const __m256i lead3 = _mm256_or_si256(_mm256_srli_epi16(u, 12), Units(0xE0));
  const __m256i middle = _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi16(u, 6), Units(0x3F)),
                                         _mm256_or_si256(Units(0x80), _mm256_and_si256(two_v, Units(0x40))));
  const __m256i lm = _mm256_packus_epi16(lead3, middle);
  const __m256i lm_pairs = _mm256_unpacklo_epi8(lm, _mm256_srli_si256(lm, 8));
  const __m256i last_pairs = _mm256_unpacklo_epi8(_mm256_packus_epi16(last, zero), zero);
  // Two bits a unit: bit 0 one byte, bit 1 three bytes, neither two bytes.
  const unsigned kinds = (one & 0x55555555u) | (~two & 0xAAAAAAAAu);
  const auto& wide = kTables.wide_bytes;
  k->a = _mm256_shuffle_epi8(_mm256_unpacklo_epi16(lm_pairs, last_pairs),
                             Rows(wide, kinds & 0xFFu, kinds >> 16 & 0xFFu));
  k->b = _mm256_shuffle_epi8(_mm256_unpackhi_epi16(lm_pairs, last_pairs),
                             Rows(wide, kinds >> 8 & 0xFFu, kinds >> 24));
  // Two bytes a unit, one less for a one-byte unit, one more for a three-byte one.
  const unsigned threes = kinds & 0xAAAAAAAAu;
  const unsigned ones = kinds & 0x55555555u;
  k->at[1] = 8 + Count(threes & 0xFFu) - Count(ones & 0xFFu);
  k->at[2] = 16 + Count(threes & 0xFFFFu) - Count(ones & 0xFFFFu);
  k->at[3] = 24 + Count(threes & 0xFFFFFFu) - Count(ones & 0xFFFFFFu);
  k->size = 32 + Count(threes) - Count(ones);
  return true;
}

// Decodes the longest run of whole blocks from `*pi`/`*po`: `total` bytes in
// all, `cap` units of room unless `roomy`. A block writes at most 32 units.
QX_VECTOR_FN void DecodeVector(unsigned short* dst, const unsigned char* in, size_t total, size_t cap, bool roomy,
                               size_t* pi, size_t* po) noexcept {
  RunBlocks<unsigned short, unsigned char, DecodeBlock>(dst, in, pi, po, total, 32, cap, roomy, 32);
}

// Encodes the longest run of whole blocks from `*pi`/`*po`: `limit` units in
// all, `cap` bytes of room. A block writes at most 52 bytes.
QX_VECTOR_FN void EncodeVector(unsigned char* out, const unsigned short* src, size_t limit, size_t cap, size_t* pi,
                               size_t* po) noexcept {
  RunBlocks<unsigned char, unsigned short, EncodeBlock>(out, src, pi, po, limit, 16, cap, false, 52);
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
  if (total >= 32 && VectorPath()) DecodeVector(dst, in, total, cap, roomy, &i, &o);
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
  if (limit >= 16 && VectorPath()) EncodeVector(out, src, limit, cap, &i, &o);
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
