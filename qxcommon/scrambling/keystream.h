// qxcommon/scrambling/keystream.h — the scrambling generator and the record
// layout shared by the key-cypher functions. Private to this folder.
//
// Key cypher record:
//   0   4  key, little-endian
//   4   2  n, the number of data bytes, little-endian, read as signed
//   6   n  the data bytes, scrambled
//   6+n    zero bytes up to the end of the buffer
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace qx::scrambling {

// The generator's two constants are, in effect, the scheme's built-in key:
// anyone who knows them can unscramble every record. They are the well-known
// full-period pair (odd increment, multiplier = 1 mod 4), so nothing here is
// secret; the files holding key-cypher strings still need owner-only
// permissions. Changing them makes every stored key cypher unreadable.
constexpr uint32_t kMultiplier = 1664525u;
constexpr uint32_t kIncrement = 1013904223u;

constexpr size_t kKeyBytes = 4;
constexpr size_t kHeaderBytes = 6;            // key and n
constexpr int kMaxDataBytes = 0x7FFF;         // n is a signed 16-bit field
constexpr size_t kRecordBytes = 2048;         // the working record of the string functions
constexpr size_t kSpareZeros = 2;             // so a record is always followed by two zeros
constexpr size_t kMaxTextChars = 2047;        // characters taken from a text before truncation

/// XORs each of the `n` bytes with the top 8 bits of the generator's next
/// state, starting from `key`. Scrambling and unscrambling are the same.
inline void ApplyKeystream(uint32_t key, unsigned char* data, size_t n) noexcept {
  uint32_t state = key;
  for (size_t i = 0; i < n; ++i) {
    state = state * kMultiplier + kIncrement;
    data[i] = static_cast<unsigned char>(data[i] ^ (state >> 24));
  }
}

inline uint32_t ReadKey(const unsigned char* record) noexcept {
  return static_cast<uint32_t>(record[0]) | static_cast<uint32_t>(record[1]) << 8 |
         static_cast<uint32_t>(record[2]) << 16 | static_cast<uint32_t>(record[3]) << 24;
}

inline void WriteKey(unsigned char* record, uint32_t key) noexcept {
  record[0] = static_cast<unsigned char>(key);
  record[1] = static_cast<unsigned char>(key >> 8);
  record[2] = static_cast<unsigned char>(key >> 16);
  record[3] = static_cast<unsigned char>(key >> 24);
}

/// The 16-bit little-endian count at `p`, read as signed.
inline int ReadCount(const unsigned char* p) noexcept {
  return static_cast<int16_t>(static_cast<uint16_t>(p[0] | p[1] << 8));
}

inline void WriteCount(unsigned char* p, int n) noexcept {
  p[0] = static_cast<unsigned char>(n);
  p[1] = static_cast<unsigned char>(n >> 8);
}

/// A new key: the creation time in units of 256 seconds in bits 0-23, the
/// low byte of the tick count in bits 24-31.
uint32_t MakeKey() noexcept;

/// Clears `size` bytes of `dest`, then writes the count and the first
/// min(length, size - 4, 32767) bytes of `data` scrambled with `key`. Nothing
/// unless both pointers are set and `size` > 4.
void Pack(uint32_t key, const unsigned char* data, size_t length, unsigned char* dest, size_t size) noexcept;

}  // namespace qx::scrambling
