// qxcommon/containers/stringhashtable.cpp — string keys to owned string
// values, with and without case, and their sorted iterator.
//
// Key forms: the case-sensitive table keys by the string with its NUL
// (so "" is a key of one byte); the no-case table by the folded string
// without it. Each operation measures the key by its family's rule and hands
// it to the CBaseHashTable operation, whose results pass through unchanged.
#include <limits.h>
#include <string.h>

#include <qxcommon/containers.h>

#include "containers/asciicase.h"
#include "frame/memory.h"

namespace {

const unsigned char* Bytes(const char* s) noexcept { return reinterpret_cast<const unsigned char*>(s); }

// The key length with its NUL; 0 (refused by the base) from 4 GiB on.
unsigned int KeyWithNul(const char* key) noexcept {
  const size_t n = strlen(key);
  return n >= UINT_MAX ? 0 : static_cast<unsigned int>(n + 1);
}

CBaseResult NullKey(const CBaseState& table) noexcept {
  return table.isValidState() ? CBR_INVALID_PARAMETER : table.GetState();
}

}  // namespace

// --- CCStringHashTable ---------------------------------------------------------------

CCStringHashTable::CCStringHashTable(int size, float load) noexcept : CBaseHashTable(size, load) {}

// Built small: the assignment takes the source's bucket count anyway.
CCStringHashTable::CCStringHashTable(const CCStringHashTable& other) noexcept : CBaseHashTable(1) { *this = other; }

CCStringHashTable::~CCStringHashTable() { RemoveAll(); }

CCStringHashTable& CCStringHashTable::operator=(const CCStringHashTable& other) noexcept {
  if (&other != this) Copy(other);
  return *this;
}

void* CCStringHashTable::CopyData(const void* data) {
  if (data == nullptr) return nullptr;
  const size_t n = strlen(static_cast<const char*>(data));
  void* copy = qx::Malloc(n + 1);
  if (copy != nullptr) memcpy(copy, data, n + 1);
  return copy;
}

void CCStringHashTable::FreeData(void* data) { qx::Free(data); }

CBaseResult CCStringHashTable::Add(const char* key, const char* value) noexcept {
  if (key == nullptr) return NullKey(*this);
  return CBaseHashTable::Add(value, Bytes(key), KeyWithNul(key));
}

CBaseResult CCStringHashTable::Replace(const char* key, const char* value) noexcept {
  if (key == nullptr) return NullKey(*this);
  return CBaseHashTable::Replace(value, Bytes(key), KeyWithNul(key));
}

CBaseResult CCStringHashTable::Remove(const char* key) noexcept {
  if (key == nullptr) return NullKey(*this);
  return CBaseHashTable::Remove(Bytes(key), KeyWithNul(key));
}

const char* CCStringHashTable::Get(const char* key) const noexcept {
  if (key == nullptr) return nullptr;
  return static_cast<const char*>(CBaseHashTable::Get(Bytes(key), KeyWithNul(key)));
}

// --- CCStringNoCaseHashTable -----------------------------------------------------------

CCStringNoCaseHashTable::CCStringNoCaseHashTable(int size, float load) noexcept
    : CCStringHashTable(size, load) {}

CCStringNoCaseHashTable::CCStringNoCaseHashTable(const CCStringNoCaseHashTable& other) noexcept
    : CCStringHashTable(1) {
  *this = other;
}

CCStringNoCaseHashTable::~CCStringNoCaseHashTable() { RemoveAll(); }

CCStringNoCaseHashTable& CCStringNoCaseHashTable::operator=(const CCStringNoCaseHashTable& other) noexcept {
  if (&other == this) return *this;
  CCStringHashTable::operator=(other);
  lowered = other.lowered;
  return *this;
}

const unsigned char* CCStringNoCaseHashTable::Fold(const char* key, unsigned int* length) noexcept {
  const size_t n = strlen(key);
  if (n >= UINT_MAX) {
    *length = 0;  // refused by the base as a bad argument
    return Bytes(key);
  }
  *length = static_cast<unsigned int>(n);
  if (n == 0) return Bytes("");
  // Working on the previous key after a failed copy would hit the wrong
  // entry; the failure is recorded instead.
  if (lowered.NCopy(key, static_cast<unsigned int>(n)) != 0 || lowered.Length() != n) {
    SetState(CBR_ERROR);
    return nullptr;
  }
  auto* p = reinterpret_cast<unsigned char*>(lowered.GetPointer());
  for (size_t i = 0; i < n; ++i) p[i] = qx::AsciiLower(p[i]);
  return p;
}

CBaseResult CCStringNoCaseHashTable::Add(const char* key, const char* value) noexcept {
  if (key == nullptr || !isValidState()) return NullKey(*this);
  unsigned int length = 0;
  const unsigned char* k = Fold(key, &length);
  if (k == nullptr) return CBR_ERROR;
  return CBaseHashTable::Add(value, k, length);
}

CBaseResult CCStringNoCaseHashTable::Replace(const char* key, const char* value) noexcept {
  if (key == nullptr || !isValidState()) return NullKey(*this);
  unsigned int length = 0;
  const unsigned char* k = Fold(key, &length);
  if (k == nullptr) return CBR_ERROR;
  return CBaseHashTable::Replace(value, k, length);
}

CBaseResult CCStringNoCaseHashTable::Remove(const char* key) noexcept {
  if (key == nullptr || !isValidState()) return NullKey(*this);
  unsigned int length = 0;
  const unsigned char* k = Fold(key, &length);
  if (k == nullptr) return CBR_ERROR;
  return CBaseHashTable::Remove(k, length);
}

const char* CCStringNoCaseHashTable::Get(const char* key) noexcept {
  if (key == nullptr || !isValidState()) return nullptr;
  unsigned int length = 0;
  const unsigned char* k = Fold(key, &length);
  if (k == nullptr) return nullptr;
  return static_cast<const char*>(CBaseHashTable::Get(k, length));
}

// --- CCStringHashTableIterator -----------------------------------------------------------

CCStringHashTableIterator::CCStringHashTableIterator(CCStringHashTable& table_, unsigned long flags_) noexcept
    : CBaseHashTableSortedIterator(table_, flags_, nullptr) {}

CCStringHashTableIterator::~CCStringHashTableIterator() = default;

const char* CCStringHashTableIterator::nextValue() noexcept {
  // In keys mode nextElement yields key records, not text.
  if ((flags & HASH_ITER_KEYS) != 0) return nullptr;
  return static_cast<const char*>(nextElement());
}

const char* CCStringHashTableIterator::nextKey() noexcept {
  return reinterpret_cast<const char*>(CBaseHashTableIterator::nextKey(nullptr));
}
