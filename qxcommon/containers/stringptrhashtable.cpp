// qxcommon/containers/stringptrhashtable.cpp — a thread-safe table of
// CCString objects it owns.
//
// CopyData makes a real copy of a CCString, and Add/Replace hand it the
// address of a temporary on the stack. So the table's own objects exist
// only once: an assignment or a copying iterator gets new objects (never the
// stored ones, which FreeData would then destroy under the table's feet),
// and a refused insertion has nothing of its own to leak.
#include <limits.h>
#include <string.h>

#include <qxcommon/containers.h>

#include "frame/memory.h"

namespace {

const unsigned char* Bytes(const char* s) noexcept { return reinterpret_cast<const unsigned char*>(s); }

// The key length with its NUL; 0 (refused by the base) from 4 GiB on.
unsigned int KeyWithNul(const char* key) noexcept {
  const size_t n = strlen(key);
  return n >= UINT_MAX ? 0 : static_cast<unsigned int>(n + 1);
}

}  // namespace

CCStringPtrHashTable_MT::CCStringPtrHashTable_MT(int size, float load) noexcept : CBaseHashTable_MT(size, load) {}

CCStringPtrHashTable_MT::CCStringPtrHashTable_MT(const CCStringPtrHashTable_MT& other) noexcept
    : CBaseHashTable_MT(1) {
  *this = other;
}

CCStringPtrHashTable_MT::~CCStringPtrHashTable_MT() { (void)CBaseHashTable_MT::RemoveAll(); }

CCStringPtrHashTable_MT& CCStringPtrHashTable_MT::operator=(const CCStringPtrHashTable_MT& other) noexcept {
  if (&other != this) CBaseHashTable_MT::operator=(other);
  return *this;
}

void* CCStringPtrHashTable_MT::CopyData(const void* data) {
  if (data == nullptr) return nullptr;
  CCString* copy = qx::New<CCString>(*static_cast<const CCString*>(data));
  // A copy always owns a buffer; without one, its text could not be had.
  if (copy != nullptr && copy->GetPointer() == nullptr) {
    qx::Delete(copy);
    copy = nullptr;
  }
  return copy;
}

void CCStringPtrHashTable_MT::FreeData(void* data) {
  LockMT();
  qx::Delete(static_cast<CCString*>(data));
  UnlockMT();
}

CBaseResult CCStringPtrHashTable_MT::Add(const char* key, const char* value) noexcept {
  LockMT();
  CBaseResult r;
  if (!isValidState()) {
    r = GetState();
  } else if (key == nullptr) {
    r = CBR_INVALID_PARAMETER;
  } else {
    const CCString text(value);
    if (value != nullptr && text.Length() != strlen(value)) r = SetState(CBR_ERROR);
    else r = CBaseHashTable_MT::Add(&text, Bytes(key), KeyWithNul(key));
  }
  UnlockMT();
  return r;
}

CBaseResult CCStringPtrHashTable_MT::Replace(const char* key, const char* value) noexcept {
  LockMT();
  CBaseResult r;
  if (!isValidState()) {
    r = GetState();
  } else if (key == nullptr) {
    r = CBR_INVALID_PARAMETER;
  } else {
    const CCString text(value);
    if (value != nullptr && text.Length() != strlen(value)) r = SetState(CBR_ERROR);
    else r = CBaseHashTable_MT::Replace(&text, Bytes(key), KeyWithNul(key));
  }
  UnlockMT();
  return r;
}

CBaseResult CCStringPtrHashTable_MT::Remove(const char* key) noexcept {
  if (key == nullptr) {
    LockMT();
    const CBaseResult r = isValidState() ? CBR_INVALID_PARAMETER : GetState();
    UnlockMT();
    return r;
  }
  return CBaseHashTable_MT::Remove(Bytes(key), KeyWithNul(key));
}

CCString* CCStringPtrHashTable_MT::GetCCStringPtr(const char* key) const noexcept {
  if (key == nullptr) return nullptr;
  return static_cast<CCString*>(const_cast<void*>(CBaseHashTable_MT::Get(Bytes(key), KeyWithNul(key))));
}
