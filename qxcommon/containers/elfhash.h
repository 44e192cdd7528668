// qxcommon/containers/elfhash.h — the key hash of the hash table.
#pragma once

#include <stdint.h>

namespace qx {

/// The ELF symbol hash (System V ABI) of `length` bytes, each taken as
/// unsigned; 0 for a null key. Always 32 bits, whatever `long` is.
[[nodiscard]] inline uint32_t ElfHash(const unsigned char* key, unsigned int length) noexcept {
  uint32_t h = 0;
  if (key == nullptr) return 0;
  for (unsigned int i = 0; i < length; ++i) {
    h = (h << 4) + key[i];
    const uint32_t g = h & 0xF0000000u;
    if (g != 0) h ^= g >> 24;
    h &= ~g;
  }
  return h;
}

}  // namespace qx
