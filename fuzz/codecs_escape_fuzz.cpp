// fuzz/codecs_escape_fuzz.cpp — the Base64, URL and HTML codecs on arbitrary
// text, with guard bytes around every output buffer.
//
// Input: byte 0 picks the output size (0-63; for AddUrlMethod -8..55) in its
// low six bits and the Base64 coder's vector width in its top two, the rest
// is the text (cut at its first NUL where a text is expected).
#include <qxcommon/codecs.h>
#include <qxcommon/strings.h>

#include <stdint.h>
#include <string.h>

#include <string>

#include "codecs/base64_seam.h"
#include "support/fuzz_check.h"

namespace {

// Each buffer gets this many guard bytes before and after it, so a codec writing slightly outside
// its output changes a byte that Intact looks at.
constexpr size_t kGuard = 16;
constexpr char kGuardByte = '\x5A';

// For n = 5 the string holds 37 bytes: guards at 0-15 and 21-36, the codec's area at 16-20. That
// area starts out filled with the guard value too, which lets Untouched tell that a refused call
// wrote nothing at all.
struct Out {
  explicit Out(size_t n) : size(n), bytes(n + 2 * kGuard, kGuardByte) {}
  char* data() { return bytes.data() + kGuard; }
  bool Intact() const {
    for (size_t i = 0; i < kGuard; ++i)
      if (bytes[i] != kGuardByte || bytes[kGuard + size + i] != kGuardByte) return false;
    return true;
  }
  bool Untouched() const { return bytes.find_first_not_of(kGuardByte) == std::string::npos; }
  size_t size;
  std::string bytes;
};

// A plain reading of the Base64 decoding rules, to compare against.
std::string ModelBase64(const std::string& s) {
  static const char a[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  auto v = [](char c) -> unsigned {
    // strchr also finds the terminator of the table, so NUL is kept out by hand. A character
    // outside the alphabet decodes as 45, the same as 't', instead of ending the text.
    const char* p = c == '\0' ? nullptr : strchr(a, c);
    return p == nullptr ? 45u : static_cast<unsigned>(p - a);
  };
  std::string out;
  // A group needs at least two characters to give a byte, so a single one left at the end is
  // dropped. "QUJD" has values 16, 20, 9, 3 and gives 65, 66, 67, "ABC"; the casts cut off the
  // bits above the low eight.
  for (size_t i = 0; i + 1 < s.size(); i += 4) {
    unsigned char b = static_cast<unsigned char>(v(s[i]) << 2 | v(s[i + 1]) >> 4);
    // A decoded zero byte ends the result, because the outputs are compared as C strings.
    if (b == 0) break;
    out += static_cast<char>(b);
    if (i + 2 >= s.size() || s[i + 2] == '=') break;
    b = static_cast<unsigned char>(v(s[i + 1]) << 4 | v(s[i + 2]) >> 2);
    if (b == 0) break;
    out += static_cast<char>(b);
    if (i + 3 >= s.size() || s[i + 3] == '=') break;
    b = static_cast<unsigned char>(v(s[i + 2]) << 6 | v(s[i + 3]));
    if (b == 0) break;
    out += static_cast<char>(b);
  }
  return out;
}

void Base64(const std::string& text, unsigned size) {
  // The large output lets the vector steps run; the small one checks the fit.
  std::string big(text.size() + 32, '#');
  // Decoding gives at most three bytes for four characters, so this buffer has room for any result
  // and the call must succeed.
  QX_FUZZ_CHECK(DecodeBase64(text.c_str(), big.data(), static_cast<unsigned>(big.size())) == 0);
  QX_FUZZ_CHECK(ModelBase64(text) == big.c_str());
  Out out(size);
  const std::string expected = ModelBase64(text);
  const int rc = DecodeBase64(text.c_str(), out.data(), size);
  QX_FUZZ_CHECK(out.Intact());
  // The terminator needs a byte of its own: a three-byte result fits size 4, while size 3 must
  // give -1 and leave the buffer as it was.
  if (size > expected.size()) {
    QX_FUZZ_CHECK(rc == 0);
    QX_FUZZ_CHECK(expected == out.data());
  } else {
    QX_FUZZ_CHECK(rc == -1);
    QX_FUZZ_CHECK(out.Untouched());
  }
  // Text round trip.
  std::string enc(4 * (text.size() / 3) + 5, '#');
  // The buffer is sized for a full last group and the terminator: four bytes of text give 4 * 1 +
  // 5 = 9, which is eight characters and the NUL.
  QX_FUZZ_CHECK(EncodeBase64(text.c_str(), enc.data(), static_cast<unsigned>(enc.size())) == 0);
  std::string dec(text.size() + 1, '#');
  QX_FUZZ_CHECK(DecodeBase64(enc.c_str(), dec.data(), static_cast<unsigned>(dec.size())) == 0);
  QX_FUZZ_CHECK(text == dec.c_str());
  Out small(size);
  const int erc = EncodeBase64(text.c_str(), small.data(), size);
  QX_FUZZ_CHECK(small.Intact());
  // The encoding made above supplies the length needed, so success is expected exactly when size
  // is larger than it.
  QX_FUZZ_CHECK(erc == (size > strlen(enc.c_str()) ? 0 : -1));
}

void UrlDecoders(const std::string& text) {
  std::string url = text, bytes = text;
  // Decoding happens in place in a copy of the text, so the result must never be longer than its
  // input.
  DeURLizeString(url.data());
  DecodeBytesAsString(bytes.data());
  QX_FUZZ_CHECK(strlen(url.c_str()) <= text.size() && strlen(bytes.c_str()) <= text.size());
  CCString s(text.c_str()), b(text.c_str());
  DeURLizeCCString(s);
  DecodeBytesAsString(b);
  // The string-class forms must give the same text as the buffer forms and also bring their stored
  // length down to it.
  QX_FUZZ_CHECK(strcmp(s, url.c_str()) == 0 && s.Length() == strlen(url.c_str()));
  QX_FUZZ_CHECK(strcmp(b, bytes.c_str()) == 0 && b.Length() == strlen(bytes.c_str()));

  CCString h(text.c_str());
  DeHTMLizeCCString(h);
  QX_FUZZ_CHECK(h.Length() <= text.size() && h.Length() == strlen(h));
  CCString r(text.c_str());
  // The round trip is required only when the encoder returns 1.
  if (HTMLizeCCString(r) == 1) {
    DeHTMLizeCCString(r);
    QX_FUZZ_CHECK(text == static_cast<const char*>(r));
  }
}

void UrlEncoders(const std::string& raw, const std::string& text, unsigned size, int method_size) {
  Out a(size), b(size), c(size);
  const char* ra = URLizeString(a.data(), text.c_str(), size);
  // Only the guards are checked for this form; its text is not decoded back.
  const char* rb = ExtendedURLizeString(b.data(), text.c_str(), size);
  const char* rc = EncodeBytesAsString(c.data(), size, raw.data(), static_cast<unsigned>(raw.size()));
  QX_FUZZ_CHECK(a.Intact() && b.Intact() && c.Intact());
  if (ra != nullptr) {
    // With size 0 there is no terminator to rely on and reading a.data() would run into the
    // guards, so the empty string stands in for the output.
    std::string back = size > 0 ? a.data() : "";
    DeURLizeString(back.data());
    QX_FUZZ_CHECK(text == back.c_str());
  }
  (void)rb;
  // The comparison stops at the first NUL after decoding, so only input without one can be
  // compared whole.
  if (rc != nullptr && raw.find('\0') == std::string::npos) {
    std::string back = c.data();
    DecodeBytesAsString(back.data());
    QX_FUZZ_CHECK(raw == back.c_str());
  }
  // A zero or negative size gets an empty area between the guards, and the call must then return
  // null and write nothing.
  Out m(method_size > 0 ? static_cast<size_t>(method_size) : 0);
  const char* rm = AddUrlMethod(m.data(), text.c_str(), method_size);
  QX_FUZZ_CHECK(m.Intact());
  if (method_size < 1) QX_FUZZ_CHECK(rm == nullptr && m.Untouched());
  else QX_FUZZ_CHECK(rm == m.data() && strlen(m.data()) < m.size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 4096) return 0;
  const unsigned out_size = data[0] & 0x3F;
  static const int kLanes[4] = {0, 16, 32, 32};
  // For a first byte of 0xC5 the top bits pick entry 3, so 32, and the low bits give an output
  // size of 5.
  qx::codecs::testing::LimitBase64Vectors(kLanes[data[0] >> 6]);
  const std::string raw(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string text = raw.c_str();
  Base64(text, out_size);
  UrlDecoders(text);
  // The cast comes before the subtraction so that small sizes go negative instead of wrapping: 3
  // becomes -5.
  UrlEncoders(raw, text, out_size, static_cast<int>(out_size) - 8);
  return 0;
}
