// fuzz/utf16_fuzz.cpp — 16-bit units to UTF-8 on arbitrary units.
//
// Input: one byte choosing the count, one the capacity (0xFF: three bytes a
// unit and the NUL), then the units (lone surrogates, 0xFFFF and all). The
// output buffer is exactly the capacity, so any write past it is caught; the
// bytes must be the form table's, the sequences that fitted before a lack of
// room included, nothing past them may change, and the vector and scalar
// paths must leave the same buffer.
#include <stdint.h>
#include <string.h>

#include <memory>
#include <vector>

#include <qxcommon/strings.h>

#include "strings/utf8_paths.h"
#include "support/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 8192) return 0;
  const size_t n = (size - 2) / 2;
  const bool terminated = data[0] % 4 == 0;
  const int count = terminated ? -1 : static_cast<int>(data[0] % (n + 1));
  std::unique_ptr<unsigned short[]> src(new unsigned short[n + 1]);
  if (n != 0) memcpy(src.get(), data + 2, n * 2);
  src[n] = 0;
  const unsigned cap = data[1] == 0xFF ? static_cast<unsigned>(3 * n + 1) : static_cast<unsigned>(data[1] % (3 * n + 2));

  std::vector<unsigned char> want;
  size_t fitted = 0;  // the bytes of the sequences that find room
  const size_t limit = terminated ? n : static_cast<size_t>(count);
  for (size_t i = 0; i < limit && src[i] != 0; ++i) {
    if (want.size() <= cap) fitted = want.size();
    const unsigned u = src[i];
    if (u < 0x80) {
      want.push_back(static_cast<unsigned char>(u));
    } else if (u < 0x800) {
      want.push_back(static_cast<unsigned char>(0xC0 | u >> 6));
      want.push_back(static_cast<unsigned char>(0x80 | (u & 0x3F)));
    } else {
      want.push_back(static_cast<unsigned char>(0xE0 | u >> 12));
      want.push_back(static_cast<unsigned char>(0x80 | (u >> 6 & 0x3F)));
      want.push_back(static_cast<unsigned char>(0x80 | (u & 0x3F)));
    }
  }
  if (want.size() <= cap) fitted = want.size();
  constexpr char kMark = 0x5A;
  std::unique_ptr<char[]> dst(new char[cap == 0 ? 1 : cap]);
  std::unique_ptr<char[]> scalar(new char[cap == 0 ? 1 : cap]);
  memset(dst.get(), kMark, cap);
  memset(scalar.get(), kMark, cap);
  qx::UtfVectorPath(false);
  const int scalar_rc = xUnicodeToUTF8(scalar.get(), src.get(), cap, count);
  qx::UtfVectorPath(true);
  const int rc = xUnicodeToUTF8(dst.get(), src.get(), cap, count);
  QX_FUZZ_CHECK(rc == scalar_rc);
  QX_FUZZ_CHECK(cap == 0 || memcmp(dst.get(), scalar.get(), cap) == 0);
  if (want.size() + 1 > cap) {
    QX_FUZZ_CHECK(rc == -1);
    QX_FUZZ_CHECK(fitted == 0 || memcmp(dst.get(), want.data(), fitted) == 0);
    for (size_t k = fitted; k < cap; ++k) QX_FUZZ_CHECK(dst[k] == kMark);
  } else {
    QX_FUZZ_CHECK(rc == 0);
    QX_FUZZ_CHECK(want.empty() || memcmp(dst.get(), want.data(), want.size()) == 0);
    QX_FUZZ_CHECK(dst[want.size()] == '\0');
    for (size_t k = want.size() + 1; k < cap; ++k) QX_FUZZ_CHECK(dst[k] == kMark);
  }
  // The wide constructor holds exactly the same bytes.
  CCString s(src.get());
  if (terminated && s.GetPointer() != nullptr) {
    QX_FUZZ_CHECK(s.Length() == want.size());
    QX_FUZZ_CHECK(want.empty() || memcmp(s.GetPointer(), want.data(), want.size()) == 0);
  }
  return 0;
}
