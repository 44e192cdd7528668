// qxcommon/codecs/hexforms.cpp — bytes as hexadecimal text and back.
//
//   byte 0xAB  <->  "AB" (high nibble first; "ab" is read too)
//
// Invalid input:
//   - a character that is not a hexadecimal digit (the NUL of a text that is
//     shorter than its count among them): decoding stops, result NULL / 0,
//     the bytes decoded so far are kept
//   - an odd count for Binify: the pairs are decoded, the last character is
//     ignored, result NULL
#include <qxcommon/codecs.h>

namespace {

constexpr char kDigits[] = "0123456789ABCDEF";

// The value of a hexadecimal digit, or -1.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

QX_BEGIN_EXTERN_C

void Asciify(char* dst, const unsigned char* src, size_t n) {
  if (dst == nullptr || src == nullptr) return;
  for (size_t i = 0; i < n; ++i) {
    *dst++ = kDigits[src[i] >> 4];
    *dst++ = kDigits[src[i] & 0x0F];
  }
  *dst = '\0';
}

unsigned char* Binify(unsigned char* dst, const char* src, size_t n) {
  if (dst == nullptr || src == nullptr) return nullptr;
  // Both characters of a pair are checked before the second is read, so a
  // short text is never read past its NUL.
  for (size_t i = 0; i + 1 < n; i += 2) {
    const int high = HexValue(src[i]);
    if (high < 0) return nullptr;
    const int low = HexValue(src[i + 1]);
    if (low < 0) return nullptr;
    dst[i / 2] = static_cast<unsigned char>(high << 4 | low);
  }
  return n % 2 == 0 ? dst : nullptr;
}

int TOHEX(const char* src, unsigned char* out) {
  if (src == nullptr || *src == '\0' || out == nullptr) return 0;
  *out = 0;
  for (int i = 0; i < 2; ++i) {
    const int v = HexValue(src[i]);
    if (v < 0) return 0;
    *out = static_cast<unsigned char>(*out << 4 | v);
  }
  return 1;
}

int A2I(char c) {
  const int v = HexValue(c);
  return v < 0 ? 0 : v;
}

QX_END_EXTERN_C
