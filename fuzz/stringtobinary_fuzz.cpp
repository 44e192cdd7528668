// fuzz/stringtobinary_fuzz.cpp — hexadecimal text (as settings and credential
// files carry it) decoded by CCString::StringToBinary.
//
// Input: one byte choosing n, then the text. The output buffer is exactly n
// bytes, so a decode past it is caught; the result must match a decoder
// written here, and BinaryToString of the bytes must give the text back
// (in upper case).
#include <ctype.h>
#include <stdint.h>
#include <string.h>

#include <memory>
#include <string>

#include <qxcommon/strings.h>

#include "support/fuzz_check.h"

namespace {
int Nibble(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 4096) return 0;
  const unsigned n = data[0] % 64;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  const CCString s(text.c_str());
  std::unique_ptr<unsigned char[]> out(new unsigned char[n == 0 ? 1 : n]);
  const long rc = s.StringToBinary(out.get(), n);
  const std::string visible(text.c_str());
  bool ok = 2u * n <= visible.size();
  for (size_t i = 0; ok && i < 2u * n; ++i) ok = Nibble(visible[i]) >= 0;
  QX_FUZZ_CHECK(rc == (ok ? 0 : -1));
  if (!ok) return 0;
  for (unsigned i = 0; i < n; ++i)
    QX_FUZZ_CHECK(out[i] == (Nibble(visible[2 * i]) << 4 | Nibble(visible[2 * i + 1])));
  CCString back;
  QX_FUZZ_CHECK(back.BinaryToString(out.get(), n) == 0);
  QX_FUZZ_CHECK(back.Length() == 2u * n);
  for (unsigned i = 0; i < 2u * n; ++i)
    QX_FUZZ_CHECK(back.GetCharAt(i) == toupper(static_cast<unsigned char>(visible[i])));
  return 0;
}
