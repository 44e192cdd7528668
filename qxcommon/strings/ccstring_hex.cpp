// qxcommon/strings/ccstring_hex.cpp — CCString to and from hexadecimal text.
//
// Hex text arrives from settings and credential files, so it is never
// trusted: StringToBinary refuses before decoding when the text holds fewer
// than 2n characters (2n computed in 64 bits), so the decoder never reads
// past the text, not even past the shared empty string.
#include <qxcommon/codecs.h>
#include <qxcommon/strings.h>

long CCString::BinaryToString(const unsigned char* bytes, unsigned int n) noexcept {
  if (n == 0) return Copy("");
  if (bytes == nullptr) return -1;
  const uint64_t digits = 2 * static_cast<uint64_t>(n);
  if (Ratify(digits) != 0) return -1;
  Asciify(buffer, bytes, n);
  length = static_cast<uint32_t>(digits);
  return 0;
}

long CCString::StringToBinary(unsigned char* out, unsigned int n) const noexcept {
  if (out == nullptr) return -1;
  if (2 * static_cast<uint64_t>(n) > length) return -1;
  return Binify(out, buffer, 2 * static_cast<size_t>(n)) == nullptr ? -1 : 0;
}
