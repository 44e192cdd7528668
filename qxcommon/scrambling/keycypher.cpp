// qxcommon/scrambling/keycypher.cpp — key cyphers: a key and the data it
// scrambles, in one record.
//
// Invalid input:
//   - a record whose n field is negative: not a key cypher (size 0, no match)
//   - encrDecrypt on data that is not followed by exactly its two zero bytes:
//     refused, data unchanged; at most length + 2 bytes are read
//   - a cypher buffer of 5-8 bytes: cleared, key written, no data (n = 0)
#include <qxcommon/scrambling.h>
#include <qxcommon/system.h>

#include <string.h>

#include "platform/clock.h"
#include "scrambling/keystream.h"

namespace qx::scrambling {

uint32_t MakeKey() noexcept {
  const uint32_t time_part = static_cast<uint32_t>(static_cast<uint64_t>(platform::Now()) >> 8) & 0xFFFFFFu;
  const uint32_t tick_part = (static_cast<uint32_t>(xGetTickCount()) & 0xFFu) << 24;
  return time_part | tick_part;
}

void Pack(uint32_t key, const unsigned char* data, size_t length, unsigned char* dest, size_t size) noexcept {
  if (data == nullptr || dest == nullptr || size <= 4) return;
  memset(dest, 0, size);
  if (length > size - 4) length = size - 4;
  if (length > static_cast<size_t>(kMaxDataBytes)) length = kMaxDataBytes;
  WriteCount(dest, static_cast<int>(length));
  memcpy(dest + 2, data, length);
  ApplyKeystream(key, dest + 2, length);
}

}  // namespace qx::scrambling

using namespace qx::scrambling;

QX_BEGIN_EXTERN_C

int encrIsKeyAged(long key, long maxAge) {
  const uint32_t now = static_cast<uint32_t>(static_cast<uint64_t>(qx::platform::Now()));
  const int32_t age = static_cast<int32_t>(now - static_cast<uint32_t>(key) * 256u);
  return age >= 0 && age >= maxAge ? 1 : 0;
}

char* encrEncrypt(long key, char* data, int length) {
  if (data == nullptr) return nullptr;
  if (length <= 0) return data;
  ApplyKeystream(static_cast<uint32_t>(key), reinterpret_cast<unsigned char*>(data), static_cast<size_t>(length));
  return data + length;
}

char* encrDecrypt(long key, char* data, int length) {
  if (data == nullptr || length < 0) return nullptr;
  // The data ends where its first pair of zero bytes starts; that must be at
  // `length`. Tested without scanning beyond the pair it requires.
  const size_t n = static_cast<size_t>(length);
  if (data[n] != '\0' || data[n + 1] != '\0') return nullptr;
  for (size_t i = 0; i < n; ++i)
    if (data[i] == '\0' && data[i + 1] == '\0') return nullptr;
  ApplyKeystream(static_cast<uint32_t>(key), reinterpret_cast<unsigned char*>(data), n);
  return data + length;
}

void MakeKeyCypher(const unsigned char* data, unsigned int length, unsigned char* cypher, unsigned int size) {
  if (data == nullptr || cypher == nullptr || size <= 4) return;
  // Cleared first, so a buffer too small for any data still reads n = 0.
  memset(cypher, 0, size);
  const uint32_t key = MakeKey();
  WriteKey(cypher, key);
  Pack(key, data, length, cypher + kKeyBytes, size - kKeyBytes);
}

int KeyCypherSizeOf(const unsigned char* cypher) {
  if (cypher == nullptr) return 0;
  const int n = ReadCount(cypher + kKeyBytes);
  return n < 0 ? 0 : n + static_cast<int>(kHeaderBytes);
}

int GoodPassword(const unsigned char* password, unsigned int length, const unsigned char* cypher) {
  if (password == nullptr || cypher == nullptr) return 0;
  const int n = ReadCount(cypher + kKeyBytes);
  // Only a password of exactly the stored length can match: packing would
  // otherwise cut a longer one to the stored bytes.
  if (n < 0 || length != static_cast<unsigned int>(n)) return 0;
  unsigned char packed[kRecordBytes];
  Pack(ReadKey(cypher), password, length, packed, sizeof packed);
  int good = ReadCount(packed) == n ? 1 : 0;
  if (good == 1) {
    unsigned char diff = 0;
    for (size_t i = 0; i < static_cast<size_t>(n); ++i)
      diff = static_cast<unsigned char>(diff | (packed[2 + i] ^ cypher[kHeaderBytes + i]));
    good = diff == 0 ? 1 : 0;
  }
  explicit_bzero(packed, sizeof packed);
  return good;
}

QX_END_EXTERN_C
