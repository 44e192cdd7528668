// qxcommon/scrambling/cypherstring.cpp — key-cypher strings: the printable
// form of a key cypher, and credentials scrambled as text.
//
//   characters 0-7    the key, 8 hexadecimal digits, most significant first
//   characters 8-11   n, 4 digits, most significant first
//   characters 12-    each data byte as 2 digits, high nibble first
//
// A text payload holds one 16-bit unit per character, high byte first: the
// character sign-extended ("a" is 00 61, 0xE9 is FF E9).
//
// Invalid input:
//   - odd length, fewer than 12 characters, a non-hexadecimal character, a
//     negative n, or an n that disagrees with the number of data digits:
//     not a key-cypher string; the unscrambling functions hand it back as
//     plain text
//   - a key-cypher string whose record does not fit the output: empty output,
//     never the scrambled digits
//
// Every buffer that held clear text, or a record the clear text can be
// rebuilt from, is wiped before it is released.
#include <qxcommon/codecs.h>
#include <qxcommon/scrambling.h>

#include <string.h>

#include "scrambling/keystream.h"

using namespace qx::scrambling;

namespace {

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// n from characters 8-11 of a text already known to be hexadecimal.
int CountField(const char* text) {
  unsigned char be[2];
  (void)Binify(be, text + 8, 4);
  return static_cast<int16_t>(static_cast<uint16_t>(be[0] << 8 | be[1]));
}

// A key cypher record with two spare zero bytes behind it, wiped when it goes.
struct Record {
  unsigned char bytes[kRecordBytes + kSpareZeros] = {};
  ~Record() { explicit_bzero(bytes, sizeof bytes); }
  Record() = default;
  Record(const Record&) = delete;
  Record& operator=(const Record&) = delete;
};

enum class Unpacked { kPlain, kNoFit, kRecord };

// Steps shared by the two unscrambling functions: `out` cleared, then either
// the plain text copied into it, or the record decoded and its data bytes
// unscrambled in `rec`. The data are unscrambled with the keystream
// directly; their scrambled form may well hold zero bytes, which is why
// encrDecrypt's end test cannot be used here.
Unpacked Unpack(const char* text, char* out, unsigned int size, Record& rec, int& n) {
  if (size > 0) memset(out, 0, size);
  const unsigned int limit = size < kRecordBytes ? size : static_cast<unsigned int>(kRecordBytes);
  if (KeyCypherValueOf(text, rec.bytes, limit) != 1) {
    if (StrIsKeyCypher(text) == 1) return Unpacked::kNoFit;
    if (size > 0) StrNCpyIntoBuf(out, text, size - 1, size);
    return Unpacked::kPlain;
  }
  n = ReadCount(rec.bytes + kKeyBytes);
  ApplyKeystream(ReadKey(rec.bytes), rec.bytes + kHeaderBytes, static_cast<size_t>(n));
  return Unpacked::kRecord;
}

}  // namespace

QX_BEGIN_EXTERN_C

void KeyCypherStringOf(const unsigned char* cypher, char* text, unsigned int size) {
  if (cypher == nullptr || text == nullptr || size == 0) return;
  text[0] = '\0';
  if (size < 13) return;
  const int n = ReadCount(cypher + kKeyBytes);
  if (n < 0 || static_cast<size_t>(size) <= 2 * static_cast<size_t>(n) + 12) return;
  const unsigned char head[6] = {cypher[3], cypher[2], cypher[1], cypher[0], cypher[5], cypher[4]};
  Asciify(text, head, sizeof head);
  Asciify(text + 12, cypher + kHeaderBytes, static_cast<size_t>(n));
}

int StrIsKeyCypher(const char* text) {
  if (text == nullptr) return 0;
  const size_t len = strlen(text);
  if (len < 12 || len % 2 != 0) return 0;
  for (size_t i = 0; i < len; ++i)
    if (!IsHexDigit(text[i])) return 0;
  const int n = CountField(text);
  if (n < 0) return 0;
  if (n == 0) return 1;
  return static_cast<size_t>(n) == (len - 12) / 2 ? 1 : 0;
}

int KeyCypherValueOf(const char* text, unsigned char* cypher, unsigned int size) {
  if (text == nullptr || cypher == nullptr || StrIsKeyCypher(text) == 0 || size < kHeaderBytes) return -1;
  unsigned char head[6];
  (void)Binify(head, text, 12);
  const unsigned char le[6] = {head[3], head[2], head[1], head[0], head[5], head[4]};
  memcpy(cypher, le, sizeof le);
  const int n = ReadCount(cypher + kKeyBytes);
  if (n < 0 || size < static_cast<unsigned int>(n) + kHeaderBytes) return -1;
  (void)Binify(cypher + kHeaderBytes, text + 12, 2 * static_cast<size_t>(n));
  return 1;
}

void MakeKeyCypherStr(const char* text, char* out, unsigned int size) {
  if (text == nullptr || out == nullptr) return;
  // Two bytes per character, for every character taken before the record
  // cuts the payload to what fits.
  unsigned char units[2 * kMaxTextChars];
  size_t chars = 0;
  for (; chars < kMaxTextChars && text[chars] != '\0'; ++chars) {
    const int16_t unit = static_cast<signed char>(text[chars]);
    units[2 * chars] = static_cast<unsigned char>(static_cast<uint16_t>(unit) >> 8);
    units[2 * chars + 1] = static_cast<unsigned char>(unit);
  }
  Record rec;
  MakeKeyCypher(units, static_cast<unsigned int>(2 * chars), rec.bytes, kRecordBytes);
  explicit_bzero(units, sizeof units);
  KeyCypherStringOf(rec.bytes, out, size);
}

void GetPasswordFromKeyCypherStr(const char* text, char* out, unsigned int size) {
  if (text == nullptr || out == nullptr) return;
  Record rec;
  int n = 0;
  if (Unpack(text, out, size, rec, n) != Unpacked::kRecord) return;
  unsigned char* data = rec.bytes + kHeaderBytes;
  for (int i = 0; i < n / 2; ++i) out[i] = static_cast<char>(data[2 * i + 1]);
  out[n / 2] = '\0';
}

void GetStringFromKeyCypherStr(const char* text, char* out, unsigned int size) {
  if (text == nullptr || out == nullptr) return;
  Record rec;
  int n = 0;
  if (Unpack(text, out, size, rec, n) != Unpacked::kRecord) return;
  memcpy(out, rec.bytes + kHeaderBytes, static_cast<size_t>(n));
  out[n] = '\0';
}

QX_END_EXTERN_C
