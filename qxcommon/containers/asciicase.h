// qxcommon/containers/asciicase.h — case folding that never consults the
// locale.
//
// The library sets the process locale from the environment at start-up, and
// glibc's tolower/strcasecmp then fold bytes >= 0x80 by that locale: a key
// stored under one locale would be lost under another. Only A-Z fold here.
#pragma once

namespace qx {

[[nodiscard]] inline unsigned char AsciiLower(unsigned char c) noexcept {
  return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

/// strcmp on the ASCII-folded bytes: negative, 0 or positive.
[[nodiscard]] inline int AsciiCaseCompare(const char* a, const char* b) noexcept {
  const auto* p = reinterpret_cast<const unsigned char*>(a);
  const auto* q = reinterpret_cast<const unsigned char*>(b);
  for (;; ++p, ++q) {
    const int d = AsciiLower(*p) - AsciiLower(*q);
    if (d != 0 || *p == 0) return d;
  }
}

}  // namespace qx
