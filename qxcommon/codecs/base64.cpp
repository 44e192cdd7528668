// qxcommon/codecs/base64.cpp — Base64 of NUL-terminated text.
//
//   3 bytes  b0 b1 b2  ->  4 characters  b0>>2 | (b0&3)<<4|b1>>4 | (b1&15)<<2|b2>>6 | b2&63
//   alphabet A-Z a-z 0-9 + /, pad "=", no line breaks
//
// The encoder's input ends at its NUL; a short last group is padded ("TQ==",
// "TWE="). The decoder's output ends at the first decoded 0 byte, since the
// result is text.
//
// Invalid input to the decoder:
//   - a character outside the alphabet (white space, "=" where data is
//     expected, bytes 0x80-0xFF): the value 45, as "t"; nothing is reported
//   - a group cut short by the end of the text: the bytes its complete pairs
//     give are kept ("TQ" is "M")
//   - a pad in the third or fourth place: decoding ends there
//   - a result that does not fit: -1, out untouched
#include <qxcommon/codecs.h>

#include <stdint.h>
#include <string.h>

#include <atomic>

#include "codecs/base64_seam.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define QX_BASE64_SSSE3 1
#endif

namespace {

constexpr char kAlphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// What a character outside the alphabet decodes as: the value of "t".
constexpr unsigned char kForeignValue = 45;

struct DecodeTable {
  unsigned char value[256];
  constexpr DecodeTable() : value() {
    for (int i = 0; i < 256; ++i) value[i] = kForeignValue;
    for (int i = 0; i < 64; ++i) value[static_cast<unsigned char>(kAlphabet[i])] = static_cast<unsigned char>(i);
  }
};
constexpr DecodeTable kDecode;

inline unsigned Value(char c) { return kDecode.value[static_cast<unsigned char>(c)]; }

// The fast decoding path looks up each character of a group already shifted
// into place, with one flag bit for the characters that need the careful
// path (the NUL and the pad).
constexpr uint32_t kCareful = 1u << 24;
struct ShiftedTables {
  uint32_t at[4][256];
  constexpr ShiftedTables() : at() {
    for (int c = 0; c < 256; ++c) {
      const uint32_t v = kDecode.value[c];
      const uint32_t flag = (c == 0 || c == '=') ? kCareful : 0;
      at[0][c] = v << 18 | flag;
      at[1][c] = v << 12 | flag;
      at[2][c] = v << 6 | flag;
      at[3][c] = v | flag;
    }
  }
};
constexpr ShiftedTables kShifted;

// Two output characters for each 12 bits of input, in memory order.
struct PairTable {
  char pair[4096][2];
  constexpr PairTable() : pair() {
    for (int i = 0; i < 4096; ++i) {
      pair[i][0] = kAlphabet[i >> 6];
      pair[i][1] = kAlphabet[i & 63];
    }
  }
};
constexpr PairTable kPairs;

#ifdef QX_BASE64_SSSE3
// Sixteen lanes at a time with SSSE3 (every x86-64 processor of the last
// fifteen years; checked at run time). Each step takes 12 input bytes to 16
// characters, or 16 characters to 12 bytes; whatever the vector steps do not
// take (the tail, a character outside the alphabet, a pad, a NUL or a 0
// byte) is left to the scalar code, which has the last word on every rule.

std::atomic<int> g_lane_limit{32};

bool HaveSsse3() {
  static const bool have = __builtin_cpu_supports("ssse3") != 0;
  return have && g_lane_limit.load(std::memory_order_relaxed) >= 16;
}

inline __m128i Bytes8(int v) { return _mm_set1_epi8(static_cast<char>(v)); }

// Encodes 12-byte blocks while 16 input bytes can be read; returns the
// number of input bytes taken (a multiple of 3).
__attribute__((target("ssse3"))) size_t EncodeSsse3(const unsigned char* in, size_t n, char* out) {
  const __m128i spread = _mm_set_epi8(10, 11, 9, 10, 7, 8, 6, 7, 4, 5, 3, 4, 1, 2, 0, 1);
  const __m128i shift_lut = _mm_setr_epi8(
      static_cast<char>('a' - 26), static_cast<char>('0' - 52), static_cast<char>('0' - 52),
      static_cast<char>('0' - 52), static_cast<char>('0' - 52), static_cast<char>('0' - 52),
      static_cast<char>('0' - 52), static_cast<char>('0' - 52), static_cast<char>('0' - 52),
      static_cast<char>('0' - 52), static_cast<char>('0' - 52), static_cast<char>('+' - 62),
      static_cast<char>('/' - 63), 'A', 0, 0);
  size_t i = 0;
  for (; i + 16 <= n; i += 12, out += 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
    v = _mm_shuffle_epi8(v, spread);
    // Each 32-bit lane holds b1 b0 b2 b1; pick the four 6-bit fields into
    // bytes 0-3 of the lane.
    const __m128i ac = _mm_mulhi_epu16(_mm_and_si128(v, _mm_set1_epi32(0x0FC0FC00)), _mm_set1_epi32(0x04000040));
    const __m128i bd = _mm_mullo_epi16(_mm_and_si128(v, _mm_set1_epi32(0x003F03F0)), _mm_set1_epi32(0x01000010));
    const __m128i idx = _mm_or_si128(ac, bd);
    // 0-25 -> 13, 26-51 -> 0, 52-61 -> 1-10, 62 -> 11, 63 -> 12: the row of
    // the offset that turns the index into its character.
    __m128i row = _mm_subs_epu8(idx, Bytes8(51));
    row = _mm_or_si128(row, _mm_and_si128(_mm_cmpgt_epi8(Bytes8(26), idx), Bytes8(13)));
    const __m128i chars = _mm_add_epi8(_mm_shuffle_epi8(shift_lut, row), idx);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), chars);
  }
  return i;
}

// Decodes 16-character blocks made only of alphabet characters whose 12
// bytes hold no 0, while 16 bytes of out may be written; returns the number
// of characters taken (a multiple of 4).
__attribute__((target("ssse3"))) size_t DecodeSsse3(const unsigned char* in, size_t len, char* out, size_t out_room) {
  // Class bits: 0x01 row 2 ("+", "/"), 0x02 row 3 (digits), 0x04 rows 4 and
  // 6 (letters from 1), 0x08 rows 5 and 7 (letters to 10), 0x10 rows that
  // hold no alphabet character. A low nibble carries the bits of the rows in
  // which it is not a character of the alphabet.
  const __m128i lo_classes = _mm_setr_epi8(0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x13, 0x1A,
                                           0x1B, 0x1B, 0x1B, 0x1A);
  const __m128i hi_classes = _mm_setr_epi8(0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10, 0x10, 0x10,
                                           0x10, 0x10, 0x10, 0x10);
  const __m128i offsets = _mm_setr_epi8(0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0);
  size_t i = 0, o = 0;
  for (; i + 16 <= len && o + 16 <= out_room; i += 16, o += 12) {
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
    // Classified by nibbles: a character is in the alphabet when the class
    // bits of its low nibble and of its high nibble have nothing in common.
    // pshufb looks at bits 0-3 (and 7, cleared here) of each index, so the
    // neighbouring bits the shift brings in do not matter.
    const __m128i mask = Bytes8(0x2F);
    const __m128i hi = _mm_and_si128(_mm_srli_epi32(c, 4), mask);
    const __m128i lo = _mm_and_si128(c, mask);
    const __m128i bad = _mm_and_si128(_mm_shuffle_epi8(lo_classes, lo), _mm_shuffle_epi8(hi_classes, hi));
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(bad, _mm_setzero_si128())) != 0xFFFF) break;
    // The offset from character to value goes by the high nibble, with "/"
    // moved to a row of its own.
    const __m128i shift = _mm_shuffle_epi8(offsets, _mm_add_epi8(hi, _mm_cmpeq_epi8(c, mask)));
    const __m128i values = _mm_add_epi8(c, shift);
    // a*64 + b and c*64 + d in each 16-bit half, then the 24 bits of the
    // group in each 32-bit lane, then the lanes' three bytes high first.
    const __m128i pairs = _mm_maddubs_epi16(values, _mm_set1_epi32(0x01400140));
    const __m128i groups = _mm_madd_epi16(pairs, _mm_set1_epi32(0x00011000));
    const __m128i bytes =
        _mm_shuffle_epi8(groups, _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1));
    if ((_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_setzero_si128())) & 0x0FFF) != 0) break;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + o), bytes);
  }
  return i;
}

// The same steps on 32 lanes with AVX2, two 128-bit halves side by side
// (pshufb works within each half). These run first where the processor has
// AVX2; the SSSE3 steps and the scalar code take what they leave.

bool HaveAvx2() {
  static const bool have = __builtin_cpu_supports("avx2") != 0;
  return have && g_lane_limit.load(std::memory_order_relaxed) >= 32;
}

#define QX_BYTES32(v) _mm256_set1_epi8(static_cast<char>(v))

// The four 6-bit indices of each group of three bytes: `v` holds the group
// as b1 b0 b2 b1 in each 32-bit lane.
__attribute__((target("avx2"))) inline __m256i SplitAvx2(__m256i v) {
  const __m256i ac =
      _mm256_mulhi_epu16(_mm256_and_si256(v, _mm256_set1_epi32(0x0FC0FC00)), _mm256_set1_epi32(0x04000040));
  const __m256i bd =
      _mm256_mullo_epi16(_mm256_and_si256(v, _mm256_set1_epi32(0x003F03F0)), _mm256_set1_epi32(0x01000010));
  return _mm256_or_si256(ac, bd);
}

// The characters of 32 indices. Rows as in EncodeSsse3; "not above 25"
// comes from one signed compare and an and-not, which keeps the step at
// six operations.
__attribute__((target("avx2"))) inline __m256i CharsAvx2(__m256i idx, __m256i shift_lut) {
  __m256i row = _mm256_subs_epu8(idx, QX_BYTES32(51));
  row = _mm256_or_si256(row, _mm256_andnot_si256(_mm256_cmpgt_epi8(idx, QX_BYTES32(25)), QX_BYTES32(13)));
  return _mm256_add_epi8(_mm256_shuffle_epi8(shift_lut, row), idx);
}

// 24 bytes make 32 characters, 12 in each 128-bit half. After the first
// block every load starts 4 bytes early, so one 32-byte load puts the
// half's 12 bytes at bytes 4-15 of the low half and 0-11 of the high half,
// and the shuffle that spreads them picks from those places; that saves
// the second load and the insert of each block.
__attribute__((target("avx2"))) size_t EncodeAvx2(const unsigned char* in, size_t n, char* out) {
  const __m256i shift_lut = _mm256_broadcastsi128_si256(_mm_setr_epi8(
      static_cast<char>('a' - 26), static_cast<char>('0' - 52), static_cast<char>('0' - 52),
      static_cast<char>('0' - 52), static_cast<char>('0' - 52), static_cast<char>('0' - 52),
      static_cast<char>('0' - 52), static_cast<char>('0' - 52), static_cast<char>('0' - 52),
      static_cast<char>('0' - 52), static_cast<char>('0' - 52), static_cast<char>('+' - 62),
      static_cast<char>('/' - 63), 'A', 0, 0));
  if (n < 28) return 0;
  {
    const __m256i spread =
        _mm256_broadcastsi128_si256(_mm_setr_epi8(1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10));
    const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 12));
    const __m256i v = _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out),
                        CharsAvx2(SplitAvx2(_mm256_shuffle_epi8(v, spread)), shift_lut));
  }
  const __m256i spread = _mm256_setr_epi8(5, 4, 6, 5, 8, 7, 9, 8, 11, 10, 12, 11, 14, 13, 15, 14,  //
                                          1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10);
  size_t i = 24;
  out += 32;
  // Two blocks a turn while both can be read (the second reads up to
  // in[i + 51]), then one.
  for (; i + 52 <= n; i += 48, out += 64) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i - 4));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i + 20));
    const __m256i ca = CharsAvx2(SplitAvx2(_mm256_shuffle_epi8(a, spread)), shift_lut);
    const __m256i cb = CharsAvx2(SplitAvx2(_mm256_shuffle_epi8(b, spread)), shift_lut);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), ca);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32), cb);
  }
  if (i + 28 <= n) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i - 4));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), CharsAvx2(SplitAvx2(_mm256_shuffle_epi8(a, spread)), shift_lut));
    i += 24;
  }
  return i;
}

// One block of 32 characters into 24 bytes, written whatever the block
// holds: the 12 bytes of each half are stored apart (each store writes 4
// bytes of rubbish past its 12, which the next store or the scalar code
// overwrites) instead of being moved together first. The result is 0 when
// the block is sound, non-zero when it holds a character outside the
// alphabet or decodes to a 0 byte.
__attribute__((target("avx2"))) inline __m256i DecodeBlockAvx2(const unsigned char* in, char* out) {
  const __m256i lo_classes = _mm256_setr_epi8(0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x13, 0x1A,
                                              0x1B, 0x1B, 0x1B, 0x1A, 0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11,
                                              0x11, 0x11, 0x13, 0x1A, 0x1B, 0x1B, 0x1B, 0x1A);
  const __m256i hi_classes = _mm256_setr_epi8(0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10, 0x10, 0x10,
                                              0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08,
                                              0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10);
  const __m256i offsets = _mm256_setr_epi8(0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0,  //
                                           0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0);
  const __m256i pick = _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1,  //
                                        2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
  const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
  const __m256i mask = QX_BYTES32(0x2F);
  const __m256i hi = _mm256_and_si256(_mm256_srli_epi32(c, 4), mask);
  const __m256i lo = _mm256_and_si256(c, mask);
  const __m256i bad = _mm256_and_si256(_mm256_shuffle_epi8(lo_classes, lo), _mm256_shuffle_epi8(hi_classes, hi));
  const __m256i shift = _mm256_shuffle_epi8(offsets, _mm256_add_epi8(hi, _mm256_cmpeq_epi8(c, mask)));
  const __m256i values = _mm256_add_epi8(c, shift);
  const __m256i pairs = _mm256_maddubs_epi16(values, _mm256_set1_epi32(0x01400140));
  const __m256i groups = _mm256_madd_epi16(pairs, _mm256_set1_epi32(0x00011000));
  const __m256i bytes = _mm256_shuffle_epi8(groups, pick);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(bytes));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 12), _mm256_extracti128_si256(bytes, 1));
  // The fourth byte of each 32-bit lane of `groups` is always 0; comparing
  // it with 0xFF leaves only the three real bytes able to count as 0.
  return _mm256_or_si256(bad, _mm256_cmpeq_epi8(groups, _mm256_set1_epi32(static_cast<int>(0xFF000000u))));
}

// Decodes 32-character blocks as DecodeSsse3 does, while 28 bytes of out may
// be written. Two blocks are decoded before their verdicts are looked at,
// so the loop takes one branch per 64 characters; when one of them is not
// sound, both are left to the narrower code, which writes their bytes
// again (whatever lies past the end of the result is cleared by the
// caller).
__attribute__((target("avx2"))) size_t DecodeAvx2(const unsigned char* in, size_t len, char* out, size_t out_room) {
  size_t i = 0, o = 0;
  for (; i + 64 <= len && o + 52 <= out_room; i += 64, o += 48) {
    const __m256i a = DecodeBlockAvx2(in + i, out + o);
    const __m256i b = DecodeBlockAvx2(in + i + 32, out + o + 24);
    const __m256i any = _mm256_or_si256(a, b);
    if (!_mm256_testz_si256(any, any)) break;
  }
  for (; i + 32 <= len && o + 28 <= out_room; i += 32, o += 24) {
    const __m256i a = DecodeBlockAvx2(in + i, out + o);
    if (!_mm256_testz_si256(a, a)) break;
  }
  return i;
}
#undef QX_BYTES32
#endif  // QX_BASE64_SSSE3

// Walks the groups of `text`, handing each decoded byte to `emit` until the
// text ends, a pad ends it, or a decoded 0 ends the result; returns the
// number of bytes emitted. Every character is tested for the NUL before the
// next one is read, so the walk never leaves the text.
template <class Emit>
size_t DecodeWalk(const char* text, Emit emit) {
  size_t n = 0;
  const char* p = text;
  for (;;) {
    const char c0 = p[0];
    if (c0 == '\0') break;
    const char c1 = p[1];
    if (c1 == '\0') break;
    const unsigned v1 = Value(c1);
    const unsigned char b0 = static_cast<unsigned char>(Value(c0) << 2 | v1 >> 4);
    if (b0 == 0) break;
    emit(n++, b0);
    const char c2 = p[2];
    if (c2 == '\0' || c2 == '=') break;
    const unsigned v2 = Value(c2);
    const unsigned char b1 = static_cast<unsigned char>(v1 << 4 | v2 >> 2);
    if (b1 == 0) break;
    emit(n++, b1);
    const char c3 = p[3];
    if (c3 == '\0' || c3 == '=') break;
    const unsigned char b2 = static_cast<unsigned char>(v2 << 6 | Value(c3));
    if (b2 == 0) break;
    emit(n++, b2);
    p += 4;
  }
  return n;
}

// Decodes the groups of `text` (of `len` characters) while they hold neither
// the NUL nor a pad and decode to no 0 byte, then hands the rest to the
// careful walk. With `Write` false only counts.
template <bool Write>
size_t Decode(const char* text, size_t len, char* out, size_t out_size) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  const unsigned char* const fast_end = p + (len & ~static_cast<size_t>(3));
  size_t n = 0;
#ifdef QX_BASE64_SSSE3
  if (Write && HaveSsse3()) {
    size_t taken = HaveAvx2() ? DecodeAvx2(p, len, out, out_size) : 0;
    taken += DecodeSsse3(p + taken, len - taken, out + taken / 4 * 3, out_size - taken / 4 * 3);
    p += taken;
    n = taken / 4 * 3;
  }
#else
  (void)out_size;
#endif
  while (p < fast_end) {
    const uint32_t x = kShifted.at[0][p[0]] | kShifted.at[1][p[1]] | kShifted.at[2][p[2]] | kShifted.at[3][p[3]];
    if ((x & kCareful) != 0 || (x & 0xFF0000u) == 0 || (x & 0xFF00u) == 0 || (x & 0xFFu) == 0) break;
    if (Write) {
      out[n] = static_cast<char>(x >> 16);
      out[n + 1] = static_cast<char>(x >> 8);
      out[n + 2] = static_cast<char>(x);
    }
    n += 3;
    p += 4;
  }
  const char* rest = reinterpret_cast<const char*>(p);
  if (Write) return n + DecodeWalk(rest, [out, n](size_t i, unsigned char b) { out[n + i] = static_cast<char>(b); });
  return n + DecodeWalk(rest, [](size_t, unsigned char) {});
}

}  // namespace

namespace qx::codecs::testing {

void LimitBase64Vectors(int lanes) noexcept {
#ifdef QX_BASE64_SSSE3
  g_lane_limit.store(lanes, std::memory_order_relaxed);
#else
  (void)lanes;
#endif
}

}  // namespace qx::codecs::testing

QX_BEGIN_EXTERN_C

int EncodeBase64(const char* text, char* out, unsigned int size) {
  if (text == nullptr || out == nullptr || size == 0) return -1;
  const size_t n = strlen(text);
  const size_t needed = (n + 2) / 3 * 4;
  if (needed > static_cast<size_t>(size) - 1) return -1;

  const unsigned char* in = reinterpret_cast<const unsigned char*>(text);
  char* o = out;
  size_t i = 0;
#ifdef QX_BASE64_SSSE3
  if (HaveSsse3()) {
    i = HaveAvx2() ? EncodeAvx2(in, n, o) : 0;
    i += EncodeSsse3(in + i, n - i, o + i / 3 * 4);
    o += i / 3 * 4;
  }
#endif
  for (; i + 3 <= n; i += 3) {
    const uint32_t v = uint32_t{in[i]} << 16 | uint32_t{in[i + 1]} << 8 | in[i + 2];
    memcpy(o, kPairs.pair[v >> 12], 2);
    memcpy(o + 2, kPairs.pair[v & 0xFFF], 2);
    o += 4;
  }
  if (i < n) {
    const unsigned b0 = in[i];
    const unsigned b1 = i + 1 < n ? in[i + 1] : 0;
    o[0] = kAlphabet[b0 >> 2];
    o[1] = kAlphabet[(b0 & 0x03) << 4 | b1 >> 4];
    o[2] = i + 1 < n ? kAlphabet[(b1 & 0x0F) << 2] : '=';
    o[3] = '=';
    o += 4;
  }
  // The result is delivered the way StrNCpyIntoBuf delivers text: the rest
  // of the buffer is cleared.
  memset(o, 0, static_cast<size_t>(size) - needed);
  return 0;
}

int DecodeBase64(const char* text, char* out, unsigned int size) {
  if (text == nullptr || out == nullptr || size == 0) return -1;
  const size_t room = static_cast<size_t>(size) - 1;
  const size_t len = strlen(text);
  // Four characters never give more than three bytes; only when that bound
  // does not fit is a counting pass needed before out may be written.
  size_t bound = (len + 3) / 4 * 3;
  // A padded last group gives one or two bytes fewer, so the usual output
  // buffer (three bytes for each group, less the pads, and the NUL) needs no
  // counting pass.
  if (len >= 4 && len % 4 == 0 && text[len - 1] == '=') bound -= text[len - 2] == '=' ? 2 : 1;
  if (bound > room && Decode<false>(text, len, nullptr, 0) > room) return -1;
  const size_t n = Decode<true>(text, len, out, size);
  memset(out + n, 0, static_cast<size_t>(size) - n);
  return 0;
}

QX_END_EXTERN_C
