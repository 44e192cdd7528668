// qxcommon/codecs/charbuf.cpp — bounded copy and concatenation into caller
// buffers, backwards building, and the all-zero test.
//
// Invalid input:
//   - a NULL pointer or a size of 0: NULL, nothing written
//   - a destination without a NUL in its first `size` bytes, or one that
//     already fills its buffer: nothing appended, the destination returned
//     untouched (its length is measured with strnlen, so it is never read
//     beyond the buffer either)
#include <string.h>

#include <qxcommon/codecs.h>

namespace {

// Appends at most `n` characters of `src` behind the text in `dst`. The
// length of `src` is taken before anything moves, and memmove copes with a
// source inside the destination buffer (appending a buffer to itself).
char* AppendBounded(char* dst, const char* src, size_t n, size_t size) {
  if (dst == nullptr || src == nullptr || size == 0) return nullptr;
  const size_t len = strnlen(dst, size);
  if (len >= size - 1) return dst;
  const size_t room = size - 1 - len;
  const size_t count = strnlen(src, n < room ? n : room);
  memmove(dst + len, src, count);
  dst[len + count] = '\0';
  return dst;
}

}  // namespace

QX_BEGIN_EXTERN_C

char* StrNCpyIntoBuf(char* dst, const char* src, size_t n, size_t size) {
  if (dst == nullptr || src == nullptr || size == 0) return nullptr;
  const size_t count = n < size ? n : size - 1;
  // strncpy would be undefined on overlapping buffers; measuring first and
  // moving makes a copy within one buffer safe.
  const size_t copied = strnlen(src, count);
  memmove(dst, src, copied);
  memset(dst + copied, 0, count - copied + 1);
  return dst;
}

char* StrNCatIntoBuf(char* dst, const char* src, size_t n, size_t size) {
  return AppendBounded(dst, src, n, size);
}

char* StrCatIntoBuf(char* dst, const char* src, size_t size) {
  return AppendBounded(dst, src, static_cast<size_t>(-1), size);
}

char* AddStrToBuffer(char* end, const char* s) {
  if (end == nullptr || s == nullptr) return nullptr;
  const size_t bytes = strlen(s) + 1;
  char* start = end - bytes;
  memmove(start, s, bytes);
  return start;
}

int IsMemNulled(const void* p, size_t n) {
  if (p == nullptr || n == 0) return 0;
  const unsigned char* b = static_cast<const unsigned char*>(p);
  for (size_t i = 0; i < n; ++i) {
    if (b[i] != 0) return 0;
  }
  return 1;
}

QX_END_EXTERN_C
