// fuzz/trace_line_fuzz.cpp — the trace line's prefix on arbitrary names.
//
// The input is split at its first NUL into a source file name and a
// category. The line built with the fixed format "v=%d\n" and 7 must equal
// the reference made by snprintf from the cut base name and the category:
// a '%' in either is text and consumes no argument.
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include <qxcommon/files.h>
#include <qxcommon/strings.h>

#include "diagnostics/trace_line.h"
#include "support/fuzz_check.h"

namespace {

__attribute__((format(printf, 5, 6))) void Build(CCString& text, const char* category, const char* file, int line,
                                                const char* format, ...) {
  va_list args;
  va_start(args, format);
  qx::diag::BuildTraceLine(text, category, file, line, format, args);
  va_end(args);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  const std::string in(reinterpret_cast<const char*>(data), size);
  const size_t cut = in.find('\0');
  const std::string file = in.substr(0, cut);
  const std::string category = cut == std::string::npos ? "" : in.substr(cut + 1).c_str();
  const int line = static_cast<int>(size) - 100;

  CCString text;
  Build(text, category.c_str(), file.c_str(), line, "v=%d\n", 7);

  CCPath path(file.c_str());
  char base[13];
  snprintf(base, sizeof base, "%s", path.Basename());
  char expected[8192];
  const int n = snprintf(expected, sizeof expected, "(%12s:%-4d)[%-8s] v=%d\n", base, line, category.c_str(), 7);
  QX_FUZZ_CHECK(n > 0 && static_cast<size_t>(n) < sizeof expected);
  QX_FUZZ_CHECK(text.Length() == static_cast<unsigned int>(n));
  QX_FUZZ_CHECK(memcmp(static_cast<const char*>(text), expected, static_cast<size_t>(n)) == 0);
  return 0;
}
