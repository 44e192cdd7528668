// fuzz/utf8_fuzz.cpp — UTF-8 to 16-bit units on arbitrary bytes.
//
// Input: one byte choosing the count, one choosing the capacity (0xFF: room
// for every byte and the terminator), then the text, handed over in an
// exact-size buffer without a NUL (and, for a count of -1, with one). Checks
// the result against a decoder written here from the form table (the units
// before a refusal included), that nothing is written past the capacity or
// past the units, that the vector and scalar paths leave the same buffer,
// and that a successful decode survives encode-then-decode unchanged.
#include <stdint.h>
#include <string.h>

#include <memory>
#include <vector>

#include <qxcommon/strings.h>

#include "strings/utf8_paths.h"
#include "support/fuzz_check.h"

namespace {

// -1 for a refusal, else 0 with the units (without the terminator). Lack of
// room is judged by the caller.
int Reference(const uint8_t* p, size_t n, std::vector<unsigned short>* out) {
  size_t i = 0;
  while (i < n && p[i] != 0) {
    const unsigned a = p[i];
    auto cont = [&](size_t k) { return i + k < n && (p[i + k] & 0xC0) == 0x80; };
    if (a < 0x80) {
      out->push_back(static_cast<unsigned short>(a));
      i += 1;
    } else if (a >= 0xC0 && a < 0xE0 && cont(1)) {
      out->push_back(static_cast<unsigned short>((a & 0x1Fu) << 6 | (p[i + 1] & 0x3Fu)));
      i += 2;
    } else if (a >= 0xE0 && a < 0xF0 && cont(1) && cont(2)) {
      out->push_back(static_cast<unsigned short>((a & 0x0Fu) << 12 | (p[i + 1] & 0x3Fu) << 6 | (p[i + 2] & 0x3Fu)));
      i += 3;
    } else {
      return -1;
    }
  }
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 4096) return 0;
  const size_t len = size - 2;
  const uint8_t* text = data + 2;
  const bool terminated = data[0] % 4 == 0;  // count -1: up to the NUL
  const int count = terminated ? -1 : static_cast<int>(data[0] % (len + 1));
  const size_t used = terminated ? strnlen(reinterpret_cast<const char*>(text), len) : static_cast<size_t>(count);
  const unsigned cap = data[1] == 0xFF ? static_cast<unsigned>(len + 1) : static_cast<unsigned>(data[1] % (2 * len + 3));

  std::unique_ptr<char[]> src(new char[terminated ? len + 1 : (len == 0 ? 1 : len)]);
  if (len != 0) memcpy(src.get(), text, len);
  if (terminated) src[len] = '\0';
  constexpr unsigned short kMark = 0xBEEF;
  std::unique_ptr<unsigned short[]> dst(new unsigned short[cap == 0 ? 1 : cap]);
  std::unique_ptr<unsigned short[]> scalar(new unsigned short[cap == 0 ? 1 : cap]);
  for (unsigned k = 0; k < cap; ++k) dst[k] = scalar[k] = kMark;
  qx::UtfVectorPath(false);
  const int scalar_rc = xUTF8ToUnicode(scalar.get(), src.get(), cap, count);
  qx::UtfVectorPath(true);
  const int rc = xUTF8ToUnicode(dst.get(), src.get(), cap, count);
  QX_FUZZ_CHECK(rc == scalar_rc);
  QX_FUZZ_CHECK(cap == 0 || memcmp(dst.get(), scalar.get(), cap * sizeof(unsigned short)) == 0);

  std::vector<unsigned short> want;
  const int ref = Reference(text, used, &want);
  if (ref == -1 || want.size() + 1 > cap) {
    QX_FUZZ_CHECK(rc == -1);
    // The units before the refusal (or those that found room) stay; nothing
    // after them is written.
    const size_t kept = want.size() < cap ? want.size() : cap;
    QX_FUZZ_CHECK(kept == 0 || memcmp(dst.get(), want.data(), kept * 2) == 0);
    for (size_t k = kept; k < cap; ++k) QX_FUZZ_CHECK(dst[k] == kMark);
    return 0;
  }
  QX_FUZZ_CHECK(rc == 0);
  QX_FUZZ_CHECK(want.empty() || memcmp(dst.get(), want.data(), want.size() * 2) == 0);
  QX_FUZZ_CHECK(dst[want.size()] == 0);
  for (size_t k = want.size() + 1; k < cap; ++k) QX_FUZZ_CHECK(dst[k] == kMark);

  // Round trip: three bytes per unit always suffice. An overlong NUL
  // (0xC0 0x80) decodes to a 0 unit, which ends the wide text there.
  size_t n = 0;
  while (n < want.size() && want[n] != 0) ++n;
  std::unique_ptr<char[]> bytes(new char[3 * n + 1]);
  QX_FUZZ_CHECK(xUnicodeToUTF8(bytes.get(), dst.get(), static_cast<unsigned>(3 * n + 1), -1) == 0);
  std::unique_ptr<unsigned short[]> again(new unsigned short[n + 1]);
  QX_FUZZ_CHECK(xUTF8ToUnicode(again.get(), bytes.get(), static_cast<unsigned>(n + 1), -1) == 0);
  QX_FUZZ_CHECK(n == 0 || memcmp(again.get(), want.data(), n * 2) == 0);
  return 0;
}
