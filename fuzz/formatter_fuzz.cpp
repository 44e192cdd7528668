// fuzz/formatter_fuzz.cpp — the printf engine on arbitrary format bytes.
//
// Input: 2 bytes of limit (little-endian), then the format. Properties: the
// engine consumes no more arguments than FormatNVARGS counts, its result is
// -1 or below the limit, the text never exceeds what the limit and the
// format allow, and xvsnprintf into a string gives the same result and text.
#include <qxcommon/strings.h>
#include <stdarg.h>
#include <stdint.h>
#include <string.h>

#include <string>

#include "formatter_args.h"
#include "strings/format_engine.h"
#include "support/fuzz_check.h"

namespace {

int Engine(qx::formatting::Sink& sink, uint32_t limit, const char* format, qx::formatting::EngineStats* stats,
           ...) {
  va_list args;
  va_start(args, stats);
  const int n = qx::formatting::RunEngine(sink, limit, format, args, stats);
  va_end(args);
  return n;
}

// The format is fuzz input, never a literal.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
int IntoString(CCString& out, uint32_t limit, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = xvsnprintf(out, limit, format, args);
  va_end(args);
  return n;
}
#pragma GCC diagnostic pop

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 8192) return 0;
  const uint32_t limit = static_cast<uint32_t>(data[0] | (data[1] << 8));
  const std::string format(reinterpret_cast<const char*>(data + 2), size - 2);
  const char* f = format.c_str();  // stops at the first NUL, as a caller's would
  const long count = qx::formatting::CountConversions(f);
  if (count < 0 || count > qx::fuzz::kMaxConversions || qx::fuzz::HasLongNumber(f)) return 0;

  qx::fuzz::Pool pool;
  pool.Reset();
  char* p = pool.bytes;
  qx::formatting::Sink sink;
  qx::formatting::EngineStats stats;
  const int n = Engine(sink, limit, f, &stats, QX_FUZZ_POOL_ARGS(p));
  QX_FUZZ_CHECK(stats.arguments <= static_cast<unsigned>(count));
  QX_FUZZ_CHECK(n == -1 || (n >= 0 && static_cast<uint32_t>(n) < limit));
  QX_FUZZ_CHECK(sink.size() <= static_cast<size_t>(limit) + strlen(f));
  QX_FUZZ_CHECK(memchr(sink.data(), '\0', sink.size()) == nullptr);

  pool.Reset();
  CCString out("previous");
  const int m = IntoString(out, limit, f, QX_FUZZ_POOL_ARGS(p));
  QX_FUZZ_CHECK(m == n);
  QX_FUZZ_CHECK(out.Length() == sink.size());
  QX_FUZZ_CHECK(memcmp(static_cast<const char*>(out), sink.data(), sink.size()) == 0);
  return 0;
}
