// fuzz/cellref_fuzz.cpp — cell reference parsing on arbitrary text.
//
// Input: one byte choosing the text size, four bytes of scale, the text.
// The text sits in a heap block of exactly its length + 1.
// Properties: the result is 0 or 5; nothing is written past the given size;
// a successful parse whose rewrite was not cut is given back by
// ConvertCoorToString on the pixels it produced (scale at least 1).
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <qxcommon/graphics.h>

#include "support/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5 || size > 5 + 256) return 0;
  const size_t len = strnlen(reinterpret_cast<const char*>(data + 5), size - 5);
  const int text_size = static_cast<int>(data[0] % (len + 2));
  const unsigned scale = static_cast<unsigned>(data[1] | (data[2] << 8) | (data[3] << 16)) |
                         (static_cast<unsigned>(data[4]) << 24);
  char* text = static_cast<char*>(malloc(len + 1));
  memcpy(text, data + 5, len);
  text[len] = '\0';
  char* before = static_cast<char*>(malloc(len + 1));
  memcpy(before, text, len + 1);

  unsigned x = 1, y = 1;
  const int rc = ConvertStringToCoor(text, text_size, scale, &x, &y);
  QX_FUZZ_CHECK(rc == 0 || rc == 5);
  if (text_size <= 0) QX_FUZZ_CHECK(memcmp(text, before, len + 1) == 0);
  if (rc != 0) QX_FUZZ_CHECK(x == 0 && y == 0);
  const size_t out = strlen(text);
  if (rc == 0 && text_size > 0) QX_FUZZ_CHECK(out <= static_cast<size_t>(text_size) - 1);
  if (rc == 0 && scale >= 1 && text_size > 0 && out < static_cast<size_t>(text_size) - 1) {
    // Not cut: the rewrite is the normal form, which the writer reproduces.
    char ref[300] = "", col[300], row[300];
    QX_FUZZ_CHECK(ConvertCoorToString(x, y, scale, ref, sizeof ref, col, sizeof col, row, sizeof row) == 0);
    QX_FUZZ_CHECK(strcmp(ref, text) == 0);
  }
  free(before);
  free(text);
  return 0;
}
