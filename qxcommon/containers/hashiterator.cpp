// qxcommon/containers/hashiterator.cpp — walks over a snapshot of a hash
// table's keys.
//
// The snapshot is always taken with lent keys (one allocation: the record
// array). When the iterator must own its keys, every key of 16 bytes or more
// is then copied into one more block and its record re-pointed there, so the
// records never need FreeKey: either they are lent (keys mode with
// HASH_ITER_NOCOPY on an unlocked table) or they point into keyStore.
//
// Values mode always owns its keys: a removal or Replace between two steps
// frees the table's key block, and the next lookup would read it.
#include <stdlib.h>
#include <string.h>

#include <qxcommon/containers.h>

#include "frame/memory.h"

namespace {

constexpr unsigned int kInlineLimit = 16;

bool KeysMode(unsigned long flags) noexcept { return (flags & HASH_ITER_KEYS) != 0; }
bool ValuesMode(unsigned long flags) noexcept { return !KeysMode(flags) && (flags & HASH_ITER_VALUES) != 0; }

int CompareKeyText(const void* a, const void* b) {
  if (a == nullptr || b == nullptr) return 0;
  auto& ka = *static_cast<CBaseHashKey*>(const_cast<void*>(a));
  auto& kb = *static_cast<CBaseHashKey*>(const_cast<void*>(b));
  return strcmp(reinterpret_cast<const char*>(GetKey(ka, nullptr)), reinterpret_cast<const char*>(GetKey(kb, nullptr)));
}

}  // namespace

CBaseHashTableIterator::CBaseHashTableIterator(CBaseHashTable& table_, unsigned long flags_) noexcept
    : CBaseHashTableIterator(table_, flags_, NoSnapshot{}) {
  Init(table_, flags_);
}

CBaseHashTableIterator::CBaseHashTableIterator(CBaseHashTable& table_, unsigned long flags_, NoSnapshot) noexcept
    : table(&table_),
      keys(nullptr),
      keyCount(-1),
      flags(flags_),
      position(-1),
      current(nullptr),
      keyStore(nullptr),
      currentIsCopy(false) {}

CBaseHashTableIterator::~CBaseHashTableIterator() { Release(); }

void CBaseHashTableIterator::Init(CBaseHashTable& table_, unsigned long flags_) noexcept {
  Init(table_, flags_, ValuesMode(flags_) || (flags_ & HASH_ITER_NOCOPY) == 0);
}

void CBaseHashTableIterator::Init(CBaseHashTable& table_, unsigned long flags_, bool ownKeys) noexcept {
  Release();
  table = &table_;
  flags = flags_;
  if (!table_.isValidState()) {
    SetState(table_.GetState());
    return;
  }
  // Nothing would ever be yielded: spare the snapshot.
  if (!KeysMode(flags) && !ValuesMode(flags)) return;
  const int n = table_.Size();
  if (n < 1) return;
  keys = static_cast<CBaseHashKey*>(qx::Calloc(static_cast<size_t>(n), sizeof(CBaseHashKey)));
  if (keys == nullptr) {
    SetState(CBR_ERROR);
    return;
  }
  if (table_.GetKeys(keys, n, 1) != CBR_SUCCESS) {
    qx::Free(keys);
    keys = nullptr;
    SetState(CBR_ERROR);
    return;
  }
  if (ownKeys) {
    size_t total = 0;
    for (int i = 0; i < n; ++i)
      if (keys[i].length >= kInlineLimit) total += static_cast<size_t>(keys[i].length) + 1;
    if (total > 0) {
      keyStore = static_cast<unsigned char*>(qx::Malloc(total));
      if (keyStore == nullptr) {
        qx::Free(keys);
        keys = nullptr;
        SetState(CBR_ERROR);
        return;
      }
      unsigned char* at = keyStore;
      for (int i = 0; i < n; ++i) {
        if (keys[i].length < kInlineLimit) continue;
        memcpy(at, keys[i].key.outside, static_cast<size_t>(keys[i].length) + 1);
        keys[i].key.outside = at;
        at += keys[i].length + 1;
      }
    }
  }
  keyCount = n;
  position = 0;
}

void CBaseHashTableIterator::Sort(int (*compare)(const void*, const void*)) noexcept {
  if (keys == nullptr || keyCount < 2) return;
  qsort(keys, static_cast<size_t>(keyCount), sizeof(CBaseHashKey), compare != nullptr ? compare : CompareKeyText);
}

void CBaseHashTableIterator::ReleaseCurrent() noexcept {
  if (current != nullptr && currentIsCopy && table != nullptr) table->FreeData(current);
  current = nullptr;
  currentIsCopy = false;
}

void CBaseHashTableIterator::Release() noexcept {
  ReleaseCurrent();
  qx::Free(keyStore);
  keyStore = nullptr;
  qx::Free(keys);
  keys = nullptr;
  keyCount = -1;
  position = -1;
}

const void* CBaseHashTableIterator::nextElement() noexcept {
  if (!isValidState() || position < 0 || keyCount < 1 || position >= keyCount || keys == nullptr) return nullptr;
  if (KeysMode(flags)) return &keys[position++];
  if (!ValuesMode(flags)) return nullptr;
  ReleaseCurrent();
  const void* found = nullptr;
  while (position < keyCount && found == nullptr) {
    unsigned int length = 0;
    const unsigned char* bytes = GetKey(keys[position++], &length);
    found = table->Get(bytes, length);
  }
  if (found == nullptr) return nullptr;
  if ((flags & HASH_ITER_NOCOPY) != 0) {
    current = const_cast<void*>(found);
    return current;
  }
  void* copy = table->CopyData(found);
  if (copy == nullptr) {
    // Not the end of the walk: the failure shows in the state, and after a
    // reset the same entry is tried again.
    --position;
    SetState(CBR_ERROR);
    return nullptr;
  }
  current = copy;
  // A CopyData that hands back the stored pointer leaves it the table's.
  currentIsCopy = copy != found;
  return current;
}

const unsigned char* CBaseHashTableIterator::nextKey(unsigned int* length) noexcept {
  if (!KeysMode(flags)) return nullptr;
  auto* record = static_cast<CBaseHashKey*>(const_cast<void*>(nextElement()));
  if (record == nullptr) return nullptr;
  return GetKey(*record, length);
}

void CBaseHashTableIterator::restart() noexcept { position = keys != nullptr ? 0 : -1; }

// --- Sorted ------------------------------------------------------------------------

CBaseHashTableSortedIterator::CBaseHashTableSortedIterator(CBaseHashTable& table_, unsigned long flags_,
                                                           int (*compare)(const void*, const void*)) noexcept
    : CBaseHashTableIterator(table_, flags_) {
  Sort(compare);
}

CBaseHashTableSortedIterator::CBaseHashTableSortedIterator(CBaseHashTable& table_, unsigned long flags_,
                                                           NoSnapshot tag) noexcept
    : CBaseHashTableIterator(table_, flags_, tag) {}

CBaseHashTableSortedIterator::~CBaseHashTableSortedIterator() = default;
