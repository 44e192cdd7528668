// fuzz/local8bit_fuzz.cpp — UTF-8 to and from the locale's encoding, under
// C.UTF-8, on arbitrary bytes and sizes.
//
// Input: one byte choosing the size (from -2 to 3 x len + 3), then the text.
// The output buffer is exactly the size, so nothing may be written past it;
// the result is 0 or -1 and a written buffer is always terminated within it.
#include <locale.h>
#include <stdint.h>
#include <string.h>

#include <memory>
#include <string>

#include <qxcommon/strings.h>

#include "support/fuzz_check.h"

namespace {
locale_t Utf8() {
  static const locale_t loc = newlocale(LC_ALL_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  return loc;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 2048 || Utf8() == static_cast<locale_t>(nullptr)) return 0;
  const locale_t old = uselocale(Utf8());
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  const size_t len = strlen(text.c_str());
  const int dsize = static_cast<int>(data[0] % (3 * len + 6)) - 2;
  for (int dir = 0; dir < 2; ++dir) {
    const size_t room = dsize > 0 ? static_cast<size_t>(dsize) : 1u;
    std::unique_ptr<char[]> out(new char[room]);
    out[0] = 'Z';
    const int rc = dir == 0 ? xUTF8ToLocal8Bit(out.get(), text.c_str(), dsize)
                            : xLocal8BitToUTF8(out.get(), text.c_str(), dsize);
    QX_FUZZ_CHECK(rc == 0 || rc == -1);
    if (dsize < 1) {
      QX_FUZZ_CHECK(rc == -1 && out[0] == 'Z');
      continue;
    }
    QX_FUZZ_CHECK(memchr(out.get(), 0, static_cast<size_t>(dsize)) != nullptr);
    if (rc == 0 && dir == 1) {
      // What came out is the library's UTF-8: it decodes, and back in the
      // locale it is the text we started from.
      std::unique_ptr<char[]> again(new char[len + 1]);
      QX_FUZZ_CHECK(xUTF8ToLocal8Bit(again.get(), out.get(), static_cast<int>(len + 1)) == 0);
      QX_FUZZ_CHECK(strcmp(again.get(), text.c_str()) == 0);
    }
  }
  uselocale(old);
  return 0;
}
