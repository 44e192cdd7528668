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

#include <string.h>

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

}  // namespace

QX_BEGIN_EXTERN_C

int EncodeBase64(const char* text, char* out, unsigned int size) {
  if (text == nullptr || out == nullptr || size == 0) return -1;
  const size_t n = strlen(text);
  const size_t needed = (n + 2) / 3 * 4;
  if (needed > static_cast<size_t>(size) - 1) return -1;

  const unsigned char* in = reinterpret_cast<const unsigned char*>(text);
  char* o = out;
  size_t i = 0;
  for (; i + 3 <= n; i += 3) {
    const unsigned b0 = in[i], b1 = in[i + 1], b2 = in[i + 2];
    o[0] = kAlphabet[b0 >> 2];
    o[1] = kAlphabet[(b0 & 0x03) << 4 | b1 >> 4];
    o[2] = kAlphabet[(b1 & 0x0F) << 2 | b2 >> 6];
    o[3] = kAlphabet[b2 & 0x3F];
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
  // Four characters never give more than three bytes; only when that bound
  // does not fit is a counting pass needed before out may be written.
  const size_t bound = (strlen(text) + 3) / 4 * 3;
  if (bound > room && DecodeWalk(text, [](size_t, unsigned char) {}) > room) return -1;
  const size_t n = DecodeWalk(text, [out](size_t i, unsigned char b) { out[i] = static_cast<char>(b); });
  memset(out + n, 0, static_cast<size_t>(size) - n);
  return 0;
}

QX_END_EXTERN_C
