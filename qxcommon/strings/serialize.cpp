// qxcommon/strings/serialize.cpp — string records in an archive.
//
// Record: count (4 bytes, signed, little-endian), then count bytes holding
// the text and its terminator.
//
// Invalid input:
//   - a count below 1: success, the string unchanged
//   - a count larger than the bytes left: result 0, the string unchanged;
//     the bytes are read in 64 KiB steps and memory grows as they arrive,
//     so a record claiming 2 GiB costs no more than the file holds
//   - no terminator among the bytes: the text is all of them, terminated
//   - an odd count for wide text: the last byte is dropped
//   - a file error or short memory: result 0, the string unchanged
#include <qxcommon/files.h>
#include <qxcommon/strings.h>

#include <stdint.h>
#include <string.h>

#include "frame/memory.h"
#include "strings/wide.h"

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "wide records store the units' memory image");

namespace {

constexpr uint32_t kStep = 64 * 1024;

// The `count` bytes of a record, in a block from the seam (released by the
// owner); null when they did not all arrive or memory is short.
unsigned char* ReadRecord(DArchive& archive, uint32_t count) noexcept {
  uint32_t room = count < kStep ? count : kStep;
  unsigned char* bytes = static_cast<unsigned char*>(qx::Malloc(room));
  if (bytes == nullptr) return nullptr;
  uint32_t have = 0;
  while (have < count) {
    if (have == room) {
      const uint64_t doubled = static_cast<uint64_t>(room) * 2;
      const uint32_t next = doubled < count ? static_cast<uint32_t>(doubled) : count;
      unsigned char* grown = static_cast<unsigned char*>(qx::Realloc(bytes, next));
      if (grown == nullptr) break;
      bytes = grown;
      room = next;
    }
    const uint32_t want = room - have < kStep ? room - have : kStep;
    if (archive.Read(bytes + have, want) != static_cast<int>(want)) break;
    have += want;
  }
  if (have != count) {
    qx::Free(bytes);
    return nullptr;
  }
  return bytes;
}

// The record's count, sign-extended from its 4 bytes; false on failure.
bool LoadCount(DArchive& archive, int32_t& count) noexcept {
  long v = 0;
  if (archive.Serialize(v) == 0) return false;
  count = static_cast<int32_t>(v);
  return true;
}

bool StoreRecord(DArchive& archive, const void* bytes, uint64_t count) noexcept {
  if (count > INT32_MAX) return false;
  long c = static_cast<long>(count);
  if (archive.Serialize(c) == 0) return false;
  return archive.Write(bytes, static_cast<unsigned int>(count)) == static_cast<int>(count);
}

// Loads an 8-bit record. `room(count)` makes room for `count` bytes in the
// string and gives its buffer (null when memory is short); `keep(n)` records
// the new length. The string is left as it was unless the record is whole.
template <class Room, class Keep>
int LoadNarrowRecord(DArchive& archive, Room room, Keep keep) noexcept {
  int32_t count = 0;
  if (!LoadCount(archive, count)) return 0;
  if (count < 1) return 1;
  unsigned char* bytes = ReadRecord(archive, static_cast<uint32_t>(count));
  if (bytes == nullptr) return 0;
  const size_t n = strnlen(reinterpret_cast<const char*>(bytes), static_cast<size_t>(count));
  int ok = 0;
  if (char* to = room(static_cast<unsigned int>(count))) {
    memcpy(to, bytes, n);
    to[n] = '\0';
    keep(n);
    ok = 1;
  }
  qx::Free(bytes);
  return ok;
}

}  // namespace

CCStringSerialize::~CCStringSerialize() = default;
C8StringSerialize::~C8StringSerialize() = default;
CWStringSerialize::~CWStringSerialize() = default;

int CCStringSerialize::Serialize(DArchive& archive) noexcept {
  if (!archive.IsLoading()) return StoreRecord(archive, buffer, static_cast<uint64_t>(length) + 1) ? 1 : 0;
  return LoadNarrowRecord(
      archive, [this](unsigned int count) { return RatifyBuffer(count) == 0 ? buffer : nullptr; },
      [this](size_t n) { length = static_cast<uint32_t>(n); });
}

int C8StringSerialize::Serialize(DArchive& archive) noexcept {
  if (!archive.IsLoading()) return StoreRecord(archive, buffer, static_cast<uint64_t>(length) + 1) ? 1 : 0;
  return LoadNarrowRecord(
      archive, [this](unsigned int count) { return RatifyBuffer(count) == 0 ? buffer : nullptr; },
      [this](size_t n) { length = static_cast<uint32_t>(n); });
}

int CWStringSerialize::Serialize(DArchive& archive) noexcept {
  if (!archive.IsLoading()) return StoreRecord(archive, buffer, 2 * (static_cast<uint64_t>(length) + 1)) ? 1 : 0;
  int32_t count = 0;
  if (!LoadCount(archive, count)) return 0;
  if (count < 1) return 1;
  unsigned char* bytes = ReadRecord(archive, static_cast<uint32_t>(count));
  if (bytes == nullptr) return 0;
  const uint32_t units = static_cast<uint32_t>(count) / 2;
  uint32_t n = 0;
  while (n < units && (bytes[2 * n] | bytes[2 * n + 1]) != 0) ++n;
  int ok = 0;
  if (RatifyBuffer(units) == 0) {
    memcpy(buffer, bytes, static_cast<size_t>(n) * 2);
    buffer[n] = 0;
    length = n;
    ok = 1;
  }
  qx::Free(bytes);
  return ok;
}
