// qxcommon/containers/elfhash.h — the key hash of the hash table.
#pragma once

#include <stdint.h>

namespace qx {

/// The ELF symbol hash (System V ABI) of `length` bytes, each taken as
/// unsigned; 0 for a null key. Always 32 bits, whatever `long` is.
[[nodiscard]] inline uint32_t ElfHash(const unsigned char* key, unsigned int length) noexcept {
  uint32_t h = 0;
  if (key == nullptr) return 0;
  // The textbook step is: h = (h << 4) + byte; g = h & 0xF0000000;
  // if (g) h ^= g >> 24; h &= ~g. Clearing g clears the whole top nibble,
  // and the xor only touches bits 4-7, so the step needs no branch.
  for (unsigned int i = 0; i < length; ++i) {
    h = (h << 4) + key[i];
    h = (h ^ ((h >> 24) & 0xF0u)) & 0x0FFFFFFFu;
  }
  return h;
}

}  // namespace qx
