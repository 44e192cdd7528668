// qxcommon/codecs/urlescape.cpp — percent escapes for URLs and for bytes.
//
//   escape  "%" and two upper-case hexadecimal digits ("%2F", "%E9")
//   URL set space & ^ < > { } ! @ # $ % + * ( ) [ ] / \ tab " ' | ~
//           plus every byte below 0x20 or from 0x80 up; the extended set
//           adds ; and =
//   bytes   everything outside 0x20-0x7E, and "%", is escaped
//
// Invalid input to the decoders:
//   - "%" not followed by two hexadecimal digits: the "%" is kept as it is,
//     and decoding goes on with the next character ("%zz", "50% off", "%-1")
//   - "%00": the text ends there, as any decoded NUL ends a text
#include <qxcommon/codecs.h>
#include <qxcommon/strings.h>

#include <string.h>

namespace {

constexpr char kUrlSet[] = " &^<>{}!@#$%+*()[]/\\\t\"'|~";
constexpr char kExtendedUrlSet[] = " &^<>{}!@#$%+*()[]/\\\t\"'|~;=";
constexpr char kHexDigits[] = "0123456789ABCDEF";

// Room an escape needs before it is written. The test is "at least four",
// one more than the escape takes, so an escape that would exactly fill the
// buffer is refused; results stay identical to the library's earlier ones.
constexpr size_t kEscapeRoom = 4;

// The escape's two digits are always exactly what "%2.2X" of the byte's
// unsigned value prints.
inline char* PutEscape(char* o, unsigned char c) {
  o[0] = '%';
  o[1] = kHexDigits[c >> 4];
  o[2] = kHexDigits[c & 0x0F];
  return o + 3;
}

struct EscapeSet {
  bool member[256];
  constexpr explicit EscapeSet(const char* chars) : member() {
    for (const char* p = chars; *p != '\0'; ++p) member[static_cast<unsigned char>(*p)] = true;
    // Control characters and every byte with the top bit set: below 32 as a
    // signed 8-bit value.
    for (int c = 0; c < 256; ++c)
      if (static_cast<signed char>(c) < 32) member[c] = true;
  }
};
constexpr EscapeSet kUrlEscapes(kUrlSet);
constexpr EscapeSet kExtendedUrlEscapes(kExtendedUrlSet);

char* Urlize(char* out, const char* text, unsigned int size, const EscapeSet& set) {
  if (out == nullptr || text == nullptr) return nullptr;
  if (size < strlen(text)) return nullptr;
  if (size == 0) return out;  // only the empty text gets here: nothing to write
  size_t room = static_cast<size_t>(size) - 1;
  char* o = out;
  const char* p = text;
  while (*p != '\0' && room >= 1) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (set.member[c]) {
      if (room < kEscapeRoom) break;
      o = PutEscape(o, c);
      room -= 3;
    } else {
      *o++ = static_cast<char>(c);
      room -= 1;
    }
    ++p;
  }
  *o = '\0';
  return *p == '\0' ? out : nullptr;
}

// Decodes `text` in place and returns its new length. "%" and two
// hexadecimal digits become that byte; with `plus_is_space` a "+" becomes a
// space. A decoded NUL ends the text.
size_t PercentDecodeInPlace(char* text, bool plus_is_space) {
  char* o = text;
  const char* p = text;
  while (*p != '\0') {
    unsigned char b = 0;
    if (*p == '%' && TOHEX(p + 1, &b) == 1) {
      if (b == 0) break;
      *o++ = static_cast<char>(b);
      p += 3;
    } else if (*p == '+' && plus_is_space) {
      *o++ = ' ';
      ++p;
    } else {
      *o++ = *p++;
    }
  }
  *o = '\0';
  return static_cast<size_t>(o - text);
}

// The string's text decoded in its own buffer: decoding never lengthens a
// text, so nothing is allocated and nothing can fail.
void PercentDecodeString(CCString& text, bool plus_is_space) {
  char* p = text.GetPointer();
  if (p == nullptr) return;
  const size_t n = PercentDecodeInPlace(p, plus_is_space);
  if (n < text.Length()) (void)text.SetCharAt('\0', static_cast<unsigned int>(n));
}

}  // namespace

QX_BEGIN_EXTERN_C

char* URLizeString(char* out, const char* text, unsigned int size) {
  return Urlize(out, text, size, kUrlEscapes);
}

char* ExtendedURLizeString(char* out, const char* text, unsigned int size) {
  return Urlize(out, text, size, kExtendedUrlEscapes);
}

char* DeURLizeString(char* text) {
  if (text == nullptr) return nullptr;
  PercentDecodeInPlace(text, true);
  return text;
}

char* EncodeBytesAsString(char* out, unsigned int size, const char* bytes, unsigned int count) {
  if (out == nullptr || bytes == nullptr || size == 0) return nullptr;
  size_t room = static_cast<size_t>(size) - 1;
  char* o = out;
  unsigned int i = 0;
  for (; i < count && room >= 1; ++i) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c >= 0x20 && c <= 0x7E && c != '%') {
      *o++ = static_cast<char>(c);
      room -= 1;
    } else {
      if (room < kEscapeRoom) break;
      o = PutEscape(o, c);
      room -= 3;
    }
  }
  *o = '\0';
  return i == count ? out : nullptr;
}

char* DecodeBytesAsString(char* text) {
  if (text == nullptr) return nullptr;
  PercentDecodeInPlace(text, false);
  return text;
}

QX_END_EXTERN_C

int DeURLizeCCString(CCString& text) {
  PercentDecodeString(text, true);
  return 1;
}

CCString& DecodeBytesAsString(CCString& text) {
  PercentDecodeString(text, false);
  return text;
}
