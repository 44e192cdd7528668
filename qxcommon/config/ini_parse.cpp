// qxcommon/config/ini_parse.cpp — reading settings-file text.
//
// Encodings, by the first bytes:
//   FF FE     UTF-16 little-endian, converted to UTF-8
//   FE FF     UTF-16 big-endian, converted to UTF-8
//   EF BB BF  UTF-8; the mark is skipped
//   other     8-bit text, taken as it stands
//
// A line is everything up to its LF (or the end of the data). Within a line
// the text ends at the first NUL (UTF-16: the first 0 unit) without losing
// the line boundary behind it; CR and what follows are dropped later.
//
// Invalid input:
//   - an odd last byte of UTF-16 data is ignored
//   - UTF-16 surrogates are encoded one unit at a time (three bytes each)
//   - headers without ']' or with an empty name, keys that are empty and
//     lines without '=' are skipped; nothing here ever fails for bad text
#include "config/ini_parse.h"

#include <string.h>

#include <qxcommon/strings.h>

#include "frame/bytebuf.h"

namespace qx {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// One line's text [p, p + n) without its LF, already cut at a NUL.
class LineParser {
 public:
  explicit LineParser(CIniFile& file) : file_(file) {}

  // 0, or 1 when memory ran out.
  int Line(char* p, size_t n) {
    char* end = p + n;
    while (p < end && IsBlank(*p)) ++p;
    for (char* q = p; q < end; ++q) {
      if (*q == '\r' || *q == '\n') { end = q; break; }
    }
    while (end > p && IsBlank(end[-1])) --end;
    if (p == end || *p == ';' || *p == '#' || *p == ':') return 0;
    if (*p == '[') return Header(p + 1, end);
    if (section_ == nullptr) return 0;
    char* eq = static_cast<char*>(memchr(p, '=', static_cast<size_t>(end - p)));
    if (eq == nullptr) return 0;
    char* key_end = eq;
    while (key_end > p && IsBlank(key_end[-1])) --key_end;
    if (key_end == p) return 0;
    char* value = eq + 1;
    while (value < end && IsBlank(*value)) ++value;
    *key_end = '\0';
    *end = '\0';
    const CBaseResult r = section_->SetValue(p, value);
    return r == CBR_SUCCESS ? 0 : 1;
  }

 private:
  int Header(char* p, char* end) {
    while (p < end && IsBlank(*p)) ++p;
    char* close = static_cast<char*>(memchr(p, ']', static_cast<size_t>(end - p)));
    if (close == nullptr) return 0;
    while (close > p && IsBlank(close[-1])) --close;
    if (close == p) return 0;
    *close = '\0';
    bool added = false;
    section_ = file_.FindOrAddSection(p, &added);
    if (section_ == nullptr) return 1;
    if (!added) section_ = nullptr;  // a repeated header: its lines are ignored
    return 0;
  }

  CIniFile& file_;
  CIniSection* section_ = nullptr;
};

int Parse8Bit(CIniFile& file, const unsigned char* data, size_t size) {
  LineParser parser(file);
  ByteBuffer line;
  size_t pos = 0;
  while (pos < size) {
    const auto* lf = static_cast<const unsigned char*>(memchr(data + pos, '\n', size - pos));
    const size_t stop = lf != nullptr ? static_cast<size_t>(lf - data) : size;
    size_t n = stop - pos;
    const void* nul = memchr(data + pos, '\0', n);
    if (nul != nullptr) n = static_cast<size_t>(static_cast<const unsigned char*>(nul) - (data + pos));
    line.clear();
    if (!line.Reserve(n + 1)) return 1;
    memcpy(line.data(), data + pos, n);
    line.data()[n] = 0;
    if (parser.Line(reinterpret_cast<char*>(line.data()), n) != 0) return 1;
    pos = stop + 1;
  }
  return 0;
}

int Parse16Bit(CIniFile& file, const unsigned char* data, size_t size, bool big_endian) {
  LineParser parser(file);
  ByteBuffer units;  // the line's 16-bit units, then a 0
  ByteBuffer text;   // their UTF-8 form
  const size_t count = size / 2;
  size_t i = 0;
  while (i < count) {
    units.clear();
    bool cut = false;  // a 0 unit ended the text; skip to the LF
    size_t n = 0;
    for (; i < count; ++i) {
      const unsigned lo = data[2 * i], hi = data[2 * i + 1];
      const unsigned short u =
          static_cast<unsigned short>(big_endian ? (lo << 8 | hi) : (hi << 8 | lo));
      if (u == '\n') { ++i; break; }
      if (u == 0) cut = true;
      if (cut) continue;
      if (!units.Append(&u, sizeof u)) return 1;
      ++n;
    }
    const unsigned short zero = 0;
    if (!units.Append(&zero, sizeof zero)) return 1;
    // Three bytes per unit always suffice, whatever the units are.
    text.clear();
    if (!text.Reserve(3 * n + 1)) return 1;
    auto* w = reinterpret_cast<unsigned short*>(units.data());
    char* out = reinterpret_cast<char*>(text.data());
    // Surrogates are encoded one by one, so this cannot fail for lack of
    // room; an empty line is the safe answer if it ever did.
    if (xUnicodeToUTF8(out, w, static_cast<unsigned int>(3 * n + 1), static_cast<int>(n)) != 0) {
      out[0] = '\0';
    }
    if (parser.Line(out, strlen(out)) != 0) return 1;
  }
  return 0;
}

}  // namespace

int ParseIniText(CIniFile& file, const unsigned char* data, size_t size) noexcept {
  if (data == nullptr || size == 0) return 0;
  if (size >= 2 && data[0] == 0xFF && data[1] == 0xFE) return Parse16Bit(file, data + 2, size - 2, false);
  if (size >= 2 && data[0] == 0xFE && data[1] == 0xFF) return Parse16Bit(file, data + 2, size - 2, true);
  if (size >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF) {
    return Parse8Bit(file, data + 3, size - 3);
  }
  return Parse8Bit(file, data, size);
}

}  // namespace qx
