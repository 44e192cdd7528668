// fuzz/hexforms_fuzz.cpp — bytes to hexadecimal text and back, and decoding
// arbitrary text.
#include <qxcommon/codecs.h>
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "support/fuzz_check.h"

namespace {

int Digit(char c) {
  const char* digits = "0123456789abcdef0123456789ABCDEF";
  const char* at = c == '\0' ? nullptr : strchr(digits, c);
  return at == nullptr ? -1 : static_cast<int>(at - digits) % 16;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;

  // Any bytes survive the round trip, through Binify and pair by pair
  // through TOHEX.
  std::vector<char> text(2 * size + 1, '#');
  Asciify(text.data(), data, size);
  QX_FUZZ_CHECK(text[2 * size] == '\0' && strlen(text.data()) == 2 * size);
  std::vector<unsigned char> back(size + 1, 0);
  QX_FUZZ_CHECK(Binify(back.data(), text.data(), 2 * size) == back.data());
  QX_FUZZ_CHECK(size == 0 || memcmp(back.data(), data, size) == 0);
  for (size_t i = 0; i < size && i < 64; ++i) {
    unsigned char b = 0;
    QX_FUZZ_CHECK(TOHEX(text.data() + 2 * i, &b) == 1 && b == data[i]);
  }

  // The input itself as text (not terminated): decoding stops at the first
  // non-digit and never reads past the count.
  const char* src = reinterpret_cast<const char*>(data);
  std::vector<unsigned char> out(size / 2 + 1, 0);
  const unsigned char* res = Binify(out.data(), src, size);
  size_t valid = 0;
  while (valid < size && Digit(src[valid]) >= 0) ++valid;
  const bool ok = valid == size && size % 2 == 0;
  QX_FUZZ_CHECK(ok ? res == out.data() : res == nullptr);
  for (size_t i = 0; i + 1 < valid && i + 1 < size; i += 2) {
    QX_FUZZ_CHECK(out[i / 2] == (Digit(src[i]) << 4 | Digit(src[i + 1])));
  }
  if (size >= 2) {
    const std::string two(src, 2);
    unsigned char b = 0;
    const int r = TOHEX(two.c_str(), &b);
    QX_FUZZ_CHECK(r == (Digit(src[0]) >= 0 && Digit(src[1]) >= 0 ? 1 : 0));
    if (r == 1) QX_FUZZ_CHECK(b == (Digit(src[0]) << 4 | Digit(src[1])));
  }
  return 0;
}
