// fuzz/cwstring_fuzz.cpp — wide strings built from arbitrary 8-bit text.
//
// The input (cut at its first NUL) goes into a CWString, which must be
// terminated at its length with the length equal to the 16-bit length; the
// units go on through C8String and CCString, which must agree, and back into
// a CWString, which must give the same units again.
#include <stdint.h>
#include <string.h>

#include <string>

#include <qxcommon/strings.h>

#include "strings/wide.h"
#include "support/fuzz_check.h"

namespace {

struct W : CWString {
  using CWString::CWString;
  bool Sound() const {
    return buffer[length] == 0 && qx::WideLength(buffer) == length && (capacity == 0 || length < capacity);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  W w(text.c_str());
  QX_FUZZ_CHECK(w.Sound());
  QX_FUZZ_CHECK(w.Length() <= strlen(text.c_str()));
  C8String e(w);
  CCString c(w);
  QX_FUZZ_CHECK(strcmp(e, c) == 0);
  QX_FUZZ_CHECK(e.Length() == strlen(e));
  W back(static_cast<const char*>(e));
  QX_FUZZ_CHECK(back.Sound());
  QX_FUZZ_CHECK(back.Length() == w.Length());
  QX_FUZZ_CHECK(memcmp(static_cast<const unsigned short*>(back), static_cast<const unsigned short*>(w),
                       2 * static_cast<size_t>(w.Length())) == 0);
  return 0;
}
