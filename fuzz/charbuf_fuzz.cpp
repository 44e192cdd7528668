// fuzz/charbuf_fuzz.cpp — bounded copy and concatenation on random, possibly
// unterminated destinations and random sizes, with guard bytes; the in-place
// line-end functions on random text.
//
// Input: size byte, count byte, destination length byte, then the
// destination's bytes (as many as that length, possibly with no NUL), then
// the source.
#include <qxcommon/codecs.h>
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "support/fuzz_check.h"

namespace {

constexpr size_t kGuard = 8;
constexpr unsigned char kGuardByte = 0xA5;

// What the buffer must hold after appending at most `n` characters of `src`.
std::string ExpectedCat(const std::string& before, const char* src, size_t n, size_t size) {
  std::string after = before;
  const size_t len = strnlen(before.data(), size);
  if (len + 1 >= size) return after;
  size_t count = 0;
  while (count < n && len + count < size - 1 && src[count] != '\0') {
    after[len + count] = src[count];
    ++count;
  }
  after[len + count] = '\0';
  return after;
}

std::string ExpectedCpy(const std::string& before, const char* src, size_t n, size_t size) {
  std::string after = before;
  const size_t count = n < size ? n : size - 1;
  size_t i = 0;
  for (; i < count && src[i] != '\0'; ++i) after[i] = src[i];
  for (; i <= count; ++i) after[i] = '\0';
  return after;
}

struct Buffer {
  explicit Buffer(const std::string& init) : bytes(init.size() + 2 * kGuard, kGuardByte) {
    memcpy(bytes.data() + kGuard, init.data(), init.size());
  }
  char* data() { return reinterpret_cast<char*>(bytes.data() + kGuard); }
  std::string Content(size_t size) { return std::string(data(), size); }
  bool GuardsIntact(size_t size) const {
    for (size_t i = 0; i < kGuard; ++i) {
      if (bytes[i] != kGuardByte || bytes[kGuard + size + i] != kGuardByte) return false;
    }
    return true;
  }
  std::vector<unsigned char> bytes;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3 || size > 4096) return 0;
  const size_t bufsize = data[0] % 48 + 1;
  const size_t n = data[1] == 0xFF ? static_cast<size_t>(-1) : data[1];
  const size_t dstlen = data[2] % (bufsize + 1);
  const uint8_t* rest = data + 3;
  const size_t restlen = size - 3;
  std::string init(bufsize, '#');
  memcpy(init.data(), rest, dstlen < restlen ? dstlen : restlen);
  const std::string source(reinterpret_cast<const char*>(rest) + (dstlen < restlen ? dstlen : restlen),
                           restlen - (dstlen < restlen ? dstlen : restlen));
  const char* src = source.c_str();

  {
    Buffer b(init);
    QX_FUZZ_CHECK(StrNCatIntoBuf(b.data(), src, n, bufsize) == b.data());
    QX_FUZZ_CHECK(b.GuardsIntact(bufsize));
    QX_FUZZ_CHECK(b.Content(bufsize) == ExpectedCat(init, src, n, bufsize));
  }
  {
    Buffer b(init);
    QX_FUZZ_CHECK(StrCatIntoBuf(b.data(), src, bufsize) == b.data());
    QX_FUZZ_CHECK(b.GuardsIntact(bufsize));
    QX_FUZZ_CHECK(b.Content(bufsize) == ExpectedCat(init, src, static_cast<size_t>(-1), bufsize));
  }
  {
    Buffer b(init);
    QX_FUZZ_CHECK(StrNCpyIntoBuf(b.data(), src, n, bufsize) == b.data());
    QX_FUZZ_CHECK(b.GuardsIntact(bufsize));
    QX_FUZZ_CHECK(b.Content(bufsize) == ExpectedCpy(init, src, n, bufsize));
  }

  // The in-place functions on the source as a terminated text in a block of
  // its exact size: they shorten or keep the text, never run past it.
  const size_t srclen = strlen(src);
  for (int which = 0; which < 3; ++which) {
    std::vector<char> t(src, src + srclen + 1);
    if (which == 0) ConvertNewLine(t.data());
    if (which == 1) QX_FUZZ_CHECK(Stripcr(t.data()) == t.data());
    if (which == 2) QX_FUZZ_CHECK(StripcrOnly(t.data()) == t.data());
    QX_FUZZ_CHECK(strlen(t.data()) <= srclen);
  }
  return 0;
}
