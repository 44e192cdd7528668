// qxcommon/graphics/cellref.cpp — cell references ("B12") to the pixel
// coordinates of a grid of square cells, and back.
//
// Columns are bijective base 26 (A = 1 ... Z = 26, AA = 27), rows decimal
// from 1. Letters are folded to upper case by ASCII alone, never through the
// locale.
//
// Invalid input:
//   - no letter, or no digit 1-9: 5 (the text is upper-cased, not rewritten)
//   - a column, a row or a pixel coordinate that does not fit 32 bits (the
//     row in 31, as its decimal text is signed): 5
//   - a scale of 0 when pixels are turned into a reference: 5
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <qxcommon/codecs.h>
#include <qxcommon/graphics.h>

#include "graphics/block.h"

namespace {

inline char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
inline bool IsLetter(char c) { return c >= 'A' && c <= 'Z'; }

// The letters of column number `n` (n >= 1) into `out`; 14 bytes hold any
// 64-bit column.
void ColumnLetters(uint64_t n, char* out) {
  char rev[16];
  size_t k = 0;
  while (n > 0) {
    const uint64_t d = (n - 1) % 26;
    rev[k++] = static_cast<char>('A' + d);
    n = (n - 1) / 26;
  }
  for (size_t i = 0; i < k; ++i) out[i] = rev[k - 1 - i];
  out[k] = '\0';
}

}  // namespace

QX_BEGIN_EXTERN_C

int ConvertStringToCoor(char* text, int textSize, unsigned scale, unsigned* x, unsigned* y) {
  if (text == nullptr || x == nullptr || y == nullptr) return qx::kGfxBadData;
  *x = 0;
  *y = 0;
  // Without room the caller's text is not written at all, not even cased.
  const bool writable = textSize > 0;
  const size_t n = strlen(text);
  if (writable) {
    for (size_t i = 0; i < n; ++i) text[i] = Upper(text[i]);
  }

  size_t col_at = n;
  for (size_t i = 0; i < n; ++i) {
    if (IsLetter(Upper(text[i]))) {
      col_at = i;
      break;
    }
  }
  size_t row_at = n;
  for (size_t i = 0; i < n; ++i) {
    if (text[i] >= '1' && text[i] <= '9') {
      row_at = i;
      break;
    }
  }
  if (col_at == n || row_at == n) return qx::kGfxBadData;

  // The column stops counting once it is past 32 bits, so the 64-bit sum
  // never wraps however long the run of letters.
  size_t col_len = 0;
  uint64_t column = 0;
  bool too_big = false;
  while (col_at + col_len < n && IsLetter(Upper(text[col_at + col_len]))) {
    if (!too_big) {
      column = column * 26 + static_cast<uint64_t>(Upper(text[col_at + col_len]) - 'A' + 1);
      too_big = column > UINT32_MAX;
    }
    ++col_len;
  }
  size_t row_len = 0;
  uint64_t row = 0;
  while (row_at + row_len < n && text[row_at + row_len] >= '0' && text[row_at + row_len] <= '9') {
    if (!too_big) {
      row = row * 10 + static_cast<uint64_t>(text[row_at + row_len] - '0');
      too_big = row > INT32_MAX;
    }
    ++row_len;
  }
  if (too_big) return qx::kGfxBadData;
  const uint64_t px = (column - 1) * scale;
  const uint64_t py = (row - 1) * scale;
  if (px > UINT32_MAX || py > UINT32_MAX) return qx::kGfxBadData;

  if (writable) {
    // The normal form is the letters and then the digits as they stand (a
    // row read from a digit 1-9 has no leading zero), never longer than the
    // text. The digits (at most 10) are kept aside first, since the letters
    // may move over them.
    char digits[16];
    memcpy(digits, text + row_at, row_len);
    const size_t limit = static_cast<size_t>(textSize) - 1;
    size_t out = col_len < limit ? col_len : limit;
    memmove(text, text + col_at, out);
    const size_t d = row_len < limit - out ? row_len : limit - out;
    memcpy(text + out, digits, d);
    out += d;
    text[out] = '\0';
  }
  *x = static_cast<unsigned>(px);
  *y = static_cast<unsigned>(py);
  return qx::kGfxOk;
}

int ConvertCoorToString(unsigned x, unsigned y, unsigned scale, char* reference, unsigned referenceSize,
                        char* column, unsigned columnSize, char* row, unsigned rowSize) {
  if (scale == 0 || reference == nullptr || column == nullptr || row == nullptr) return qx::kGfxBadData;
  char letters[16];
  ColumnLetters(uint64_t{x} / scale + 1, letters);
  char number[24];
  snprintf(number, sizeof number, "%llu", static_cast<unsigned long long>(uint64_t{y} / scale + 1));
  (void)StrCatIntoBuf(reference, letters, referenceSize);
  (void)StrNCpyIntoBuf(column, reference, strnlen(reference, referenceSize), columnSize);
  (void)StrCatIntoBuf(reference, number, referenceSize);
  (void)StrNCpyIntoBuf(row, number, strlen(number), rowSize);
  return qx::kGfxOk;
}

QX_END_EXTERN_C
