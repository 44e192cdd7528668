// qxcommon/strings/local8bit.cpp — UTF-8 to and from the locale's multibyte
// encoding.
//
// The runtime's wcstombs/mbstowcs work in wchar_t, which holds whole code
// points here (32 bits), while the library's UTF-8 coder works in 16-bit
// units. The bridge between them:
//   - to the locale: valid surrogate pairs are joined into one code point; a
//     lone surrogate cannot be expressed and fails the conversion
//   - from the locale: code points above U+FFFF are split into surrogate
//     pairs, which the coder then writes as two three-byte forms (six bytes)
//
// Invalid arguments: a null dst gives 0 and writes nothing; a size below 1
// gives -1 and writes nothing; a null src gives an empty dst and 0. A source
// longer than INT_MAX bytes gives -1.
#include <limits.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include <qxcommon/codecs.h>
#include <qxcommon/strings.h>

#include "frame/memory.h"

namespace {

bool IsHigh(unsigned u) noexcept { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLow(unsigned u) noexcept { return u >= 0xDC00 && u <= 0xDFFF; }

// Common argument handling; true when the caller should return `*rc` now.
bool Refuse(char* dst, const char* src, int size, int* rc) noexcept {
  if (dst == nullptr) {
    *rc = 0;
    return true;
  }
  if (size < 1) {
    *rc = -1;
    return true;
  }
  if (src == nullptr) {
    dst[0] = '\0';
    *rc = 0;
    return true;
  }
  return false;
}

}  // namespace

extern "C" int xUTF8ToLocal8Bit(char* dst, const char* src, int size) {
  int rc = 0;
  if (Refuse(dst, src, size, &rc)) return rc;
  const size_t bytes = static_cast<size_t>(size);
  // The raw text stays in dst when the UTF-8 cannot be decoded.
  StrNCpyIntoBuf(dst, src, bytes - 1, bytes);
  const size_t len = strlen(src);
  if (len > INT_MAX) return -1;
  // One block: the 16-bit units, then the code points they stand for.
  const size_t count = len + 1;
  void* block = qx::Calloc(count, sizeof(unsigned short) + sizeof(wchar_t));
  if (block == nullptr) return -1;
  wchar_t* points = static_cast<wchar_t*>(block);
  unsigned short* units = reinterpret_cast<unsigned short*>(points + count);
  int result = -1;
  if (xUTF8ToUnicode(units, src, static_cast<unsigned int>(size), -1) == 0) {
    memset(dst, 0, bytes);
    size_t n = 0;
    bool lone = false;
    for (size_t i = 0; units[i] != 0; ++i) {
      const unsigned u = units[i];
      if (IsHigh(u) && IsLow(units[i + 1])) {
        points[n++] = static_cast<wchar_t>(0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00u));
        ++i;
      } else if (IsHigh(u) || IsLow(u)) {
        lone = true;
        break;
      } else {
        points[n++] = static_cast<wchar_t>(u);
      }
    }
    points[n] = L'\0';
    if (!lone) {
      const size_t need = wcstombs(nullptr, points, 0);
      if (need != static_cast<size_t>(-1) && need <= bytes - 1 &&
          wcstombs(dst, points, bytes) != static_cast<size_t>(-1)) {
        result = 0;
      }
    }
    if (result != 0) memset(dst, 0, bytes);
  }
  qx::Free(block);
  return result;
}

extern "C" int xLocal8BitToUTF8(char* dst, const char* src, int size) {
  int rc = 0;
  if (Refuse(dst, src, size, &rc)) return rc;
  const size_t bytes = static_cast<size_t>(size);
  StrNCpyIntoBuf(dst, src, bytes - 1, bytes);
  const size_t len = strlen(src);
  if (len > INT_MAX) return -1;
  // Room for three bytes per character is required up front.
  if (3 * (static_cast<uint64_t>(len) + 1) > bytes) return -1;
  const size_t count = len + 1;
  // The code points, then up to two units for each.
  void* block = qx::Calloc(count, sizeof(wchar_t) + 2 * sizeof(unsigned short));
  if (block == nullptr) return -1;
  wchar_t* points = static_cast<wchar_t*>(block);
  unsigned short* units = reinterpret_cast<unsigned short*>(points + count);
  int result = -1;
  if (mbstowcs(points, src, len) != static_cast<size_t>(-1)) {
    size_t n = 0;
    bool bad = false;
    for (size_t i = 0; points[i] != L'\0'; ++i) {
      const uint32_t cp = static_cast<uint32_t>(points[i]);
      if (cp > 0x10FFFF) {
        bad = true;
        break;
      }
      if (cp >= 0x10000) {
        units[n++] = static_cast<unsigned short>(0xD800 + ((cp - 0x10000) >> 10));
        units[n++] = static_cast<unsigned short>(0xDC00 + ((cp - 0x10000) & 0x3FF));
      } else {
        units[n++] = static_cast<unsigned short>(cp);
      }
    }
    units[n] = 0;
    memset(dst, 0, bytes);
    if (!bad && xUnicodeToUTF8(dst, units, static_cast<unsigned int>(size), -1) == 0) {
      result = 0;
    } else {
      memset(dst, 0, bytes);
    }
  }
  qx::Free(block);
  return result;
}
