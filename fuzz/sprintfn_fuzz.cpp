// fuzz/sprintfn_fuzz.cpp — sprintfn with random sizes and a canary.
//
// Input: 2 bytes of buffer size (little-endian, up to 8191), then the format.
// Properties: nothing is written past the buffer; on -1 the buffer is
// untouched; otherwise the result is below the size and the buffer holds the
// text followed by NULs to its end.
#include <stdarg.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "formatter_args.h"
#include "strings/format_engine.h"
#include "support/fuzz_check.h"

namespace {

constexpr unsigned char kCanary = 0xA5;
constexpr size_t kCanaryBytes = 16;

int IntoBuffer(char* buffer, unsigned size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = qx::formatting::FormatIntoBuffer(buffer, size, format, args);
  va_end(args);
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 8192) return 0;
  const unsigned buf_size = static_cast<unsigned>((data[0] | (data[1] << 8)) & 0x1FFF);
  const std::string format(reinterpret_cast<const char*>(data + 2), size - 2);
  const char* f = format.c_str();
  const long count = qx::formatting::CountConversions(f);
  if (count < 0 || count > qx::fuzz::kMaxConversions || qx::fuzz::HasLongNumber(f)) return 0;

  // An exact heap block, so ASan also sees a write past the canary.
  unsigned char* area = static_cast<unsigned char*>(malloc(buf_size + kCanaryBytes));
  QX_FUZZ_CHECK(area != nullptr);
  memset(area, kCanary, buf_size + kCanaryBytes);
  qx::fuzz::Pool pool;
  pool.Reset();
  char* p = pool.bytes;
  const int n = IntoBuffer(reinterpret_cast<char*>(area), buf_size, f, QX_FUZZ_POOL_ARGS(p));
  for (size_t i = buf_size; i < buf_size + kCanaryBytes; ++i) QX_FUZZ_CHECK(area[i] == kCanary);
  if (n < 0) {
    QX_FUZZ_CHECK(n == -1);
    for (size_t i = 0; i < buf_size; ++i) QX_FUZZ_CHECK(area[i] == kCanary);
  } else {
    QX_FUZZ_CHECK(buf_size > 0 && static_cast<unsigned>(n) < buf_size);
    const size_t len = strnlen(reinterpret_cast<char*>(area), buf_size);
    QX_FUZZ_CHECK(len < buf_size);
    for (size_t i = len; i < buf_size; ++i) QX_FUZZ_CHECK(area[i] == 0);
  }
  free(area);
  return 0;
}
