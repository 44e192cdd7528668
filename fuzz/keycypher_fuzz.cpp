// fuzz/keycypher_fuzz.cpp — key-cypher strings and records from arbitrary
// bytes: recognising, decoding and unscrambling stay inside their buffers.
//
// Input: byte 0 picks the output size (0-63, or 2040-2063 when its top bit
// is set), byte 1 how the text is made (raw, or mapped onto hexadecimal
// digits with one of the n fields 0000, 7FFF, 8000, FFFF or its own), the
// rest is the text; the same bytes are also read as a record.
#include <qxcommon/codecs.h>
#include <qxcommon/scrambling.h>

#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "support/fuzz_check.h"

namespace {

constexpr size_t kGuard = 16;
constexpr unsigned char kGuardByte = 0x5A;

struct Out {
  explicit Out(size_t n) : size(n), bytes(n + 2 * kGuard, kGuardByte) {}
  char* data() { return reinterpret_cast<char*>(bytes.data() + kGuard); }
  unsigned char* udata() { return bytes.data() + kGuard; }
  bool Intact() const {
    for (size_t i = 0; i < kGuard; ++i)
      if (bytes[i] != kGuardByte || bytes[kGuard + size + i] != kGuardByte) return false;
    return true;
  }
  size_t size;
  std::vector<unsigned char> bytes;
};

std::string MakeText(const uint8_t* p, size_t n, uint8_t mode) {
  if ((mode & 0x07) == 0) {
    std::string s(reinterpret_cast<const char*>(p), n);
    return s.c_str();
  }
  static const char hex[] = "0123456789abcdefABCDEF";
  std::string s;
  for (size_t i = 0; i < n; ++i) s += hex[p[i] % 22];
  static const char* const fields[] = {"0000", "7FFF", "8000", "FFFF"};
  if ((mode & 0x04) != 0 && s.size() >= 12) memcpy(&s[8], fields[mode & 0x03], 4);
  if ((mode & 0x08) != 0 && s.size() >= 12) {
    // A consistent n field, so the record path is taken often.
    char f[5];
    snprintf(f, sizeof f, "%04X", static_cast<unsigned>((s.size() - 12) / 2) & 0xFFFF);
    memcpy(&s[8], f, 4);
    if (s.size() % 2 != 0) s.pop_back();
  }
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 5000) return 0;
  const unsigned out_size = (data[0] & 0x80) != 0 ? 2040u + (data[0] & 0x1F) : data[0] & 0x3Fu;
  const std::string text = MakeText(data + 2, size - 2, data[1]);

  const int is = StrIsKeyCypher(text.c_str());
  QX_FUZZ_CHECK(is == 0 || is == 1);

  Out rec(out_size);
  const int v = KeyCypherValueOf(text.c_str(), rec.udata(), out_size);
  QX_FUZZ_CHECK(rec.Intact());
  QX_FUZZ_CHECK(v == 1 || v == -1);
  if (is == 0) QX_FUZZ_CHECK(v == -1);
  if (v == 1) {
    QX_FUZZ_CHECK(KeyCypherSizeOf(rec.udata()) >= 6);
    QX_FUZZ_CHECK(static_cast<unsigned>(KeyCypherSizeOf(rec.udata())) <= out_size);
  }

  Out pw(out_size), str(out_size);
  GetPasswordFromKeyCypherStr(text.c_str(), pw.data(), out_size);
  GetStringFromKeyCypherStr(text.c_str(), str.data(), out_size);
  QX_FUZZ_CHECK(pw.Intact() && str.Intact());
  if (out_size > 0) {
    QX_FUZZ_CHECK(memchr(pw.data(), '\0', out_size) != nullptr);
    QX_FUZZ_CHECK(memchr(str.data(), '\0', out_size) != nullptr);
    // Plain text passes through, cut to fit.
    if (is == 0) QX_FUZZ_CHECK(strncmp(pw.data(), text.c_str(), out_size - 1) == 0);
  }

  // The same bytes as a record (with room for what its n field claims).
  std::vector<unsigned char> record(data + 2, data + size);
  record.resize(record.size() + 6 + 0x7FFF + 2, 0);
  const int rsize = KeyCypherSizeOf(record.data());
  QX_FUZZ_CHECK(rsize == 0 || (rsize >= 6 && rsize <= 6 + 0x7FFF));
  Out hex(out_size);
  KeyCypherStringOf(record.data(), hex.data(), out_size);
  QX_FUZZ_CHECK(hex.Intact());
  if (out_size > 0) {
    const size_t len = strlen(hex.data());
    QX_FUZZ_CHECK(len == 0 || (len + 1 <= out_size && len == 2 * static_cast<size_t>(rsize)));
    if (len > 0) QX_FUZZ_CHECK(StrIsKeyCypher(hex.data()) == 1 || rsize == 6);
  }
  const int good = GoodPassword(data + 2, static_cast<unsigned>(size - 2), record.data());
  QX_FUZZ_CHECK(good == 0 || good == 1);
  return 0;
}
