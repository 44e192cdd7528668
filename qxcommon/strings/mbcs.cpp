// qxcommon/strings/mbcs.cpp — 16-bit text to and from the ANSI code page.
//
// The platform functions count a zero output size as a question and leave a
// partial, unterminated text behind when the output is too small; callers of
// these two get neither: capacity 0 is refused before anything is written,
// and a failed conversion leaves an empty string.
#include <limits.h>

#include <qxcommon/strings.h>

#include "platform/codepage.h"

namespace {

// The platform sizes are ints; a larger buffer is simply used up to INT_MAX.
int Clamp(unsigned int capacity) noexcept {
  return capacity > INT_MAX ? INT_MAX : static_cast<int>(capacity);
}

}  // namespace

extern "C" int xUnicodeToMBCS(char* dst, const unsigned short* src, unsigned int capacity, int) {
  if (dst == nullptr) return 0;
  if (capacity == 0) return -1;
  if (src == nullptr || src[0] == 0) {
    dst[0] = '\0';
    return 0;
  }
  if (qx::platform::WideCharToMultiByte(CP_ACP, src, -1, dst, Clamp(capacity)) == 0) {
    dst[0] = '\0';
    return -1;
  }
  return 0;
}

extern "C" int xMBCSToUnicode(unsigned short* dst, const char* src, unsigned int capacity, int) {
  if (dst == nullptr) return 0;
  if (capacity == 0) return -1;
  if (src == nullptr || src[0] == '\0') {
    dst[0] = 0;
    return 0;
  }
  if (qx::platform::MultiByteToWideChar(CP_ACP, src, -1, dst, Clamp(capacity)) == 0) {
    dst[0] = 0;
    return -1;
  }
  return 0;
}
