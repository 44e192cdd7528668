// fuzz/expand_fuzz.cpp — message placeholders over a counted argument array.
//
// Input: one byte giving the argument count (0-8), then the format. The
// arguments lie in a heap block of exactly that many pointers, so reading
// one beyond the count is caught. Checked: -1 leaves the text empty; the
// same expansion with the format inside the output string gives the same.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include <qxcommon/config.h>
#include <qxcommon/strings.h>

#include "support/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 4096) return 0;
  const size_t count = data[0] % 9;
  const std::string format(reinterpret_cast<const char*>(data + 1), size - 1);
  static const char* const kTexts[8] = {"a", "", "%1", nullptr, "\\%", "long argument", "%s", "z"};
  const char** args = static_cast<const char**>(malloc((count == 0 ? 1 : count) * sizeof(char*)));
  QX_FUZZ_CHECK(args != nullptr);
  for (size_t i = 0; i < count; ++i) args[i] = kTexts[i];

  CCString text("previous");
  const int r = xExpandStringArgs(text, format.c_str(), args, count);
  QX_FUZZ_CHECK(r == 0 || r == -1);
  if (r == -1) QX_FUZZ_CHECK(text.Length() == 0);

  CCString aliased(format.c_str());
  const int r2 = xExpandStringArgs(aliased, aliased, args, count);
  QX_FUZZ_CHECK(r2 == r);
  QX_FUZZ_CHECK(strcmp(aliased, text) == 0);
  free(args);
  return 0;
}
