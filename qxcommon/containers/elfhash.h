// qxcommon/containers/elfhash.h — the key hash of the hash table.
#pragma once

#include <stdint.h>

namespace qx {

/// The ELF symbol hash (System V ABI) of `length` bytes, each taken as
/// unsigned; 0 for a null key. Always 32 bits, whatever `long` is.
[[nodiscard]] inline uint32_t ElfHash(const unsigned char* key, unsigned int length) noexcept {
  if (key == nullptr) return 0;
  // The textbook step is: h = (h << 4) + byte; g = h & 0xF0000000;
  // if (g) h ^= g >> 24; h &= ~g. Every lookup pays for it byte by byte,
  // so the loop carries s = h << 4 instead (h stays below 2^28, so nothing
  // is lost): the sum t = s + byte is then the textbook h before the fold
  // (modulo 2^32, as there), and the next s is t << 4 with the top nibble
  // of t moved down into bits 8-11, where g >> 24 lands after the shift.
  // One shift and one mask fewer per byte, and a shorter chain between bytes.
  // Four bytes a round: the loop's own counting is then a small share.
  const auto step = [](uint32_t s, unsigned char byte) {
    const uint32_t t = s + byte;
    return (t << 4) ^ ((t >> 20) & 0xF00u);
  };
  uint32_t s = 0;
  unsigned int i = 0;
  for (; length - i >= 4; i += 4) {
    s = step(s, key[i]);
    s = step(s, key[i + 1]);
    s = step(s, key[i + 2]);
    s = step(s, key[i + 3]);
  }
  for (; i < length; ++i) s = step(s, key[i]);
  return s >> 4;
}

}  // namespace qx
