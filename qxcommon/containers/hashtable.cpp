// qxcommon/containers/hashtable.cpp — byte-keyed hash table.
//
// Entry (one 32-byte record of a bucket's CFastList):
//   data     8   the stored pointer (from CopyData)
//   key     16   inline bytes + NUL (length < 16), or the outside pointer
//   length   4   key bytes
//   hash     4   the full ELF hash, so rehashing never reads the key again
//                and a lookup compares bytes only on a hash match
//
// Bad settings and states:
//   - size 0 or negative: 1 bucket; maxLoad not above 0 or NaN: 0.75
//   - no bucket array (its allocation failed, then the state was reset):
//     Get null, Remove CBR_NOT_FOUND, Add/Replace allocate it first
//   - a growth that cannot get its new array leaves the old one in place,
//     with every entry, and records CBR_ERROR
#include <limits.h>
#include <math.h>
#include <stdint.h>
#include <string.h>

#include <new>

#include <qxcommon/containers.h>

#include "containers/elfhash.h"
#include "containers/primes.h"
#include "frame/memory.h"
#include "frame/sticky.h"

namespace {
struct Entry {
  void* data;
  union {
    unsigned char bytes[16];
    unsigned char* outside;
  } key;
  uint32_t length;
  uint32_t hash;
};

constexpr unsigned int kInlineLimit = 16;
constexpr unsigned int kEntryWidth = 32;
constexpr float kBucketGrowth = 1.1f;
constexpr float kDefaultMaxLoad = 0.75f;

__extension__ typedef unsigned __int128 u128;

// Exact a % d for 32-bit a and d >= 1 by two multiplications (Lemire's
// remainder): the divisor is fixed between rehashes, so its inverse is kept.
uint64_t ModInverse(uint32_t d) noexcept { return UINT64_MAX / d + 1; }
uint32_t FastMod(uint32_t a, uint64_t inverse, uint32_t d) noexcept {
  const uint64_t low = inverse * a;
  return static_cast<uint32_t>((static_cast<u128>(low) * static_cast<uint64_t>(d)) >> 64);
}

// `capacities` (optional) gives each bucket's first allocation, so a rehash
// allocates every new bucket once, at its final size.
CFastList* NewBuckets(int count, const int* capacities = nullptr) noexcept {
  if (count < 1 || static_cast<size_t>(count) > SIZE_MAX / sizeof(CFastList)) return nullptr;
  auto* b = static_cast<CFastList*>(qx::Malloc(static_cast<size_t>(count) * sizeof(CFastList)));
  if (b == nullptr) return nullptr;
  for (int i = 0; i < count; ++i)
    ::new (b + i) CFastList(kEntryWidth, capacities != nullptr ? capacities[i] : 1, kBucketGrowth);
  return b;
}

void DeleteBuckets(CFastList* b, int count) noexcept {
  if (b == nullptr) return;
  for (int i = 0; i < count; ++i) b[i].~CFastList();
  qx::Free(b);
}

size_t KeyLength(const unsigned char* key) noexcept { return strlen(reinterpret_cast<const char*>(key)); }

unsigned int StringKeyLength(const unsigned char* key) noexcept {
  const size_t n = KeyLength(key);
  return n > UINT_MAX ? UINT_MAX : static_cast<unsigned int>(n);
}

}  // namespace

static_assert(sizeof(Entry) == kEntryWidth, "bucket records are 32 bytes");

// --- Key records -----------------------------------------------------------------

int CreateKey(CBaseHashKey& key, const unsigned char* bytes, unsigned int length, int lend) {
  memset(&key, 0, sizeof key);
  if (bytes == nullptr || length == 0) return 0;
  if (length < kInlineLimit) {
    memcpy(key.key.bytes, bytes, length);
    key.key.bytes[length] = 0;
  } else if (lend != 0) {
    key.key.outside = const_cast<unsigned char*>(bytes);
  } else {
    auto* copy = static_cast<unsigned char*>(qx::Malloc(static_cast<size_t>(length) + 1));
    if (copy == nullptr) return 0;
    memcpy(copy, bytes, length);
    copy[length] = 0;
    key.key.outside = copy;
  }
  key.length = length;
  return 1;
}

void FreeKey(CBaseHashKey& key) {
  if (key.length >= kInlineLimit && key.key.outside != nullptr) {
    qx::Free(key.key.outside);
    key.key.outside = nullptr;
  }
}

unsigned char* GetKey(CBaseHashKey& key, unsigned int* length) {
  if (length != nullptr) *length = key.length;
  return key.length < kInlineLimit ? key.key.bytes : key.key.outside;
}

int CopyKey(CBaseHashKey& to, CBaseHashKey& from, int lend) {
  unsigned int length = 0;
  const unsigned char* bytes = GetKey(from, &length);
  return CreateKey(to, bytes, length, lend);
}

namespace {

uint64_t Load64(const unsigned char* p) noexcept {
  uint64_t v;
  memcpy(&v, p, sizeof v);
  return v;
}

uint32_t Load32(const unsigned char* p) noexcept {
  uint32_t v;
  memcpy(&v, p, sizeof v);
  return v;
}

// Whether two keys of `n` >= 1 bytes are equal, reading neither past its
// end. Keys are mostly short, and for them a call to memcmp costs more than
// the comparison: whole words, the last one overlapping the one before.
[[gnu::always_inline]] inline bool SameBytes(const unsigned char* a, const unsigned char* b, unsigned int n) noexcept {
  if (n >= 8) {
    if (n > 64) return memcmp(a, b, n) == 0;
    uint64_t diff = Load64(a + n - 8) ^ Load64(b + n - 8);
    for (unsigned int i = 0; i + 8 < n; i += 8) diff |= Load64(a + i) ^ Load64(b + i);
    return diff == 0;
  }
  if (n >= 4) return ((Load32(a) ^ Load32(b)) | (Load32(a + n - 4) ^ Load32(b + n - 4))) == 0;
  // 1 to 3 bytes: the first, middle and last cover them all.
  return a[0] == b[0] && a[n / 2] == b[n / 2] && a[n - 1] == b[n - 1];
}

const unsigned char* EntryKey(const Entry& e) noexcept {
  return e.length < kInlineLimit ? e.key.bytes : e.key.outside;
}

void FreeEntryKey(Entry& e) noexcept {
  if (e.length >= kInlineLimit) {
    qx::Free(e.key.outside);
    e.key.outside = nullptr;
  }
}

// Bucket records start at multiples of 32 bytes in a malloc'd block, so they
// are suitably aligned for Entry.
const Entry& EntryAt(const CFastList& bucket, int i) noexcept {
  return *reinterpret_cast<const Entry*>(bucket.Get(i));
}

CBaseHashKey KeyOf(const Entry& e) noexcept {
  CBaseHashKey k;
  memset(&k, 0, sizeof k);
  memcpy(&k.key, &e.key, sizeof k.key);
  k.length = e.length;
  return k;
}

}  // namespace

// --- Construction ------------------------------------------------------------------

CBaseHashTable::CBaseHashTable(int size, float maxLoad_) noexcept
    : currentLoad(0),
      maxLoad(maxLoad_ > 0 ? maxLoad_ : kDefaultMaxLoad),  // NaN fails the test too
      entryCount(0),
      occupiedBuckets(0),
      bucketCount(0),
      buckets(nullptr),
      wantedBuckets(size < 1 ? 1 : size),
      modInverse(0) {
  (void)Grow(wantedBuckets);
}

CBaseHashTable::CBaseHashTable(const CBaseHashTable& other) noexcept
    : ValidityChecker(),
      CBaseState(),
      currentLoad(0),
      maxLoad(other.maxLoad),
      entryCount(0),
      occupiedBuckets(0),
      bucketCount(0),
      buckets(nullptr),
      wantedBuckets(other.wantedBuckets),
      modInverse(0) {
  Copy(other);
}

CBaseHashTable::~CBaseHashTable() {
  RemoveAll();
  DeleteBuckets(buckets, bucketCount);
}

CBaseHashTable& CBaseHashTable::operator=(const CBaseHashTable& other) noexcept {
  Copy(other);
  return *this;
}

void* CBaseHashTable::CopyData(const void* data) { return const_cast<void*>(data); }

void CBaseHashTable::FreeData(void*) {}

void CBaseHashTable::Init() noexcept {
  entryCount = 0;
  occupiedBuckets = 0;
  bucketCount = 0;
  currentLoad = 0;
  buckets = nullptr;
  modInverse = 0;
}

// --- Buckets -------------------------------------------------------------------------

unsigned long CBaseHashTable::BucketOf(uint32_t hash) const noexcept {
  return FastMod(hash, modInverse, static_cast<uint32_t>(bucketCount));
}

unsigned long CBaseHashTable::HashBytes(const unsigned char* key, unsigned int length) const noexcept {
  if (key == nullptr || bucketCount < 1) return 0;
  return BucketOf(qx::ElfHash(key, length));
}

int CBaseHashTable::CompareKeys(const unsigned char* a, unsigned int aLength, const unsigned char* b,
                                unsigned int bLength) const noexcept {
  return aLength == bLength && (aLength == 0 || SameBytes(a, b, aLength)) ? 1 : 0;
}

namespace {

// The entry of this key in `bucket`, or null. Records are contiguous: walk
// them directly, and look at the bytes only when length and full hash both
// match (CompareKeys' test, without the call).
[[gnu::always_inline]] inline const Entry* FindEntry(const CFastList& bucket, const unsigned char* key,
                                                     unsigned int length, uint32_t hash) noexcept {
  const int n = bucket.Size();
  if (n == 0) return nullptr;
  const auto* e = reinterpret_cast<const Entry*>(bucket.Get(0));
  for (const Entry* end = e + n; e != end; ++e)
    if (e->hash == hash && e->length == length && SameBytes(EntryKey(*e), key, length)) return e;
  return nullptr;
}

}  // namespace

int CBaseHashTable::FindInBucket(const CFastList& bucket, const unsigned char* key, unsigned int length,
                                 uint32_t hash) const noexcept {
  const Entry* e = FindEntry(bucket, key, length, hash);
  return e == nullptr ? -1 : static_cast<int>(e - reinterpret_cast<const Entry*>(bucket.Get(0)));
}

CBaseResult CBaseHashTable::Grow(int count) noexcept {
  if (count < 1) return qx::RecordOutOfMemory(*this);
  const uint64_t inverse = ModInverse(static_cast<uint32_t>(count));
  const auto d = static_cast<uint32_t>(count);
  // First the size of every new bucket, so each is allocated once.
  int* sizes = nullptr;
  if (entryCount > 0) {
    sizes = static_cast<int*>(qx::Calloc(static_cast<size_t>(count), sizeof(int)));
    if (sizes == nullptr) return qx::RecordOutOfMemory(*this);
    for (int b = 0; b < bucketCount; ++b) {
      const CFastList& from = buckets[b];
      for (int i = 0; i < from.Size(); ++i) ++sizes[FastMod(EntryAt(from, i).hash, inverse, d)];
    }
  }
  CFastList* fresh = NewBuckets(count, sizes);
  qx::Free(sizes);
  if (fresh == nullptr) return qx::RecordOutOfMemory(*this);
  int occupied = 0;
  // Every record is copied into the new array before the old one goes, so a
  // bucket that cannot be allocated costs nothing but the attempt.
  for (int b = 0; b < bucketCount; ++b) {
    const CFastList& from = buckets[b];
    const int n = from.Size();
    for (int i = 0; i < n; ++i) {
      CFastList& to = fresh[FastMod(EntryAt(from, i).hash, inverse, d)];
      if (to.Size() == 0) ++occupied;
      if (to.Add(to.Size(), from.Get(i)) != CBR_SUCCESS) {
        DeleteBuckets(fresh, count);
        return qx::RecordOutOfMemory(*this);
      }
    }
  }
  DeleteBuckets(buckets, bucketCount);
  buckets = fresh;
  bucketCount = count;
  modInverse = inverse;
  occupiedBuckets = occupied;
  return CBR_SUCCESS;
}

CBaseResult CBaseHashTable::CheckGrow() noexcept {
  // Growing to a prime count changes the occupancy, so one step may not be
  // enough for a small maximum load; each step at least doubles nearly.
  for (;;) {
    currentLoad = static_cast<float>(static_cast<double>(occupiedBuckets) / bucketCount);
    if (currentLoad < maxLoad) return CBR_SUCCESS;
    const long long doubled = 2LL * bucketCount;
    const int next = qx::NextTableSize(doubled > INT_MAX ? INT_MAX : static_cast<int>(doubled), bucketCount);
    if (next == -1) return qx::RecordOutOfMemory(*this);
    if (next < 1) return CBR_INVALID_PARAMETER;
    const CBaseResult r = Grow(next);
    if (r != CBR_SUCCESS) return r;
  }
}

CBaseResult CBaseHashTable::EnsureBuckets() noexcept {
  if (bucketCount > 0) return CBR_SUCCESS;
  return Grow(wantedBuckets);
}

CBaseResult CBaseHashTable::AddStored(void* stored, const CBaseHashKey& key, uint32_t hash,
                                      bool& placed) noexcept {
  placed = false;
  if (stored == nullptr) return CBR_INVALID_PARAMETER;
  CFastList& bucket = buckets[BucketOf(hash)];
  const unsigned char* bytes = key.length < kInlineLimit ? key.key.bytes : key.key.outside;
  if (FindInBucket(bucket, bytes, key.length, hash) >= 0) return CBR_ALREADY_EXISTS;
  Entry e;
  e.data = stored;
  memcpy(&e.key, &key.key, sizeof e.key);
  e.length = key.length;
  e.hash = hash;
  const bool wasEmpty = bucket.Size() == 0;
  if (bucket.Add(bucket.Size(), reinterpret_cast<const unsigned char*>(&e)) != CBR_SUCCESS) return CBR_ERROR;
  placed = true;
  if (wasEmpty) ++occupiedBuckets;
  ++entryCount;
  return CheckGrow();
}

// --- Entries -------------------------------------------------------------------------

CBaseResult CBaseHashTable::Store(const void* data, const unsigned char* key, unsigned int length,
                                  bool replace) noexcept {
  return qx::Sticky(*this, [&]() -> CBaseResult {
    if (data == nullptr || key == nullptr || length == 0) return CBR_INVALID_PARAMETER;
    if (EnsureBuckets() != CBR_SUCCESS) return CBR_ERROR;
    void* stored = CopyData(data);
    if (stored == nullptr) return CBR_ERROR;
    CBaseHashKey k;
    if (!CreateKey(k, key, length, 0)) {
      FreeData(stored);
      return CBR_ERROR;
    }
    if (replace) {
      const CBaseResult removed = Remove(key, length);
      if (removed != CBR_SUCCESS && removed != CBR_NOT_FOUND) {
        FreeData(stored);
        FreeKey(k);
        return removed;
      }
    }
    bool placed = false;
    const CBaseResult r = AddStored(stored, k, qx::ElfHash(key, length), placed);
    if (!placed) {
      FreeData(stored);
      FreeKey(k);
    }
    return r;
  });
}

CBaseResult CBaseHashTable::Add(const void* data, const unsigned char* key, unsigned int length) noexcept {
  return Store(data, key, length, false);
}

CBaseResult CBaseHashTable::Add(const void* data, const unsigned char* key) noexcept {
  if (key == nullptr) return isValidState() ? CBR_INVALID_PARAMETER : GetState();
  return Add(data, key, StringKeyLength(key));
}

CBaseResult CBaseHashTable::Replace(const void* data, const unsigned char* key, unsigned int length) noexcept {
  return Store(data, key, length, true);
}

CBaseResult CBaseHashTable::Replace(const void* data, const unsigned char* key) noexcept {
  if (key == nullptr) return isValidState() ? CBR_INVALID_PARAMETER : GetState();
  return Replace(data, key, StringKeyLength(key));
}

const void* CBaseHashTable::Get(const unsigned char* key, unsigned int length) const noexcept {
  if (!isValidState() || key == nullptr || length == 0 || bucketCount < 1) return nullptr;
  const uint32_t hash = qx::ElfHash(key, length);
  const Entry* e = FindEntry(buckets[BucketOf(hash)], key, length, hash);
  return e == nullptr ? nullptr : e->data;
}

const void* CBaseHashTable::Get(const unsigned char* key) const noexcept {
  if (key == nullptr) return nullptr;
  return Get(key, StringKeyLength(key));
}

CBaseResult CBaseHashTable::Remove(const unsigned char* key, unsigned int length) noexcept {
  return qx::Sticky(*this, [&]() -> CBaseResult {
    if (key == nullptr || length == 0) return CBR_INVALID_PARAMETER;
    if (bucketCount < 1) return CBR_NOT_FOUND;
    const uint32_t hash = qx::ElfHash(key, length);
    CFastList& bucket = buckets[BucketOf(hash)];
    const int i = FindInBucket(bucket, key, length, hash);
    if (i < 0) return CBR_NOT_FOUND;
    Entry e = EntryAt(bucket, i);
    (void)bucket.Remove(i);
    if (bucket.Size() == 0) --occupiedBuckets;
    --entryCount;
    // The table is consistent again before the datum leaves, in case
    // FreeData looks at it.
    FreeEntryKey(e);
    FreeData(e.data);
    return CBR_SUCCESS;
  });
}

CBaseResult CBaseHashTable::Remove(const unsigned char* key) noexcept {
  if (key == nullptr) return isValidState() ? CBR_INVALID_PARAMETER : GetState();
  return Remove(key, StringKeyLength(key));
}

CBaseResult CBaseHashTable::RemoveAll() noexcept {
  for (int b = 0; b < bucketCount; ++b) {
    CFastList& bucket = buckets[b];
    while (bucket.Size() > 0) {
      const int last = bucket.Size() - 1;
      Entry e = EntryAt(bucket, last);
      (void)bucket.Remove(last);
      if (bucket.Size() == 0) --occupiedBuckets;
      --entryCount;
      FreeEntryKey(e);
      if (e.data != nullptr) FreeData(e.data);
    }
  }
  entryCount = 0;
  occupiedBuckets = 0;
  return CBR_SUCCESS;
}

CBaseResult CBaseHashTable::Shrink() noexcept {
  return qx::Sticky(*this, [&]() -> CBaseResult {
    currentLoad = bucketCount < 1 ? 0.0f
                                  : static_cast<float>(static_cast<double>(occupiedBuckets) / bucketCount);
    if (currentLoad > maxLoad) return CBR_SUCCESS;
    const int target = entryCount / 2;
    const int next = qx::NextTableSize(target, target);
    if (next == -1) return CBR_ERROR;
    if (next < 1) return CBR_INVALID_PARAMETER;
    if (bucketCount > 0 && next >= bucketCount) return CBR_SUCCESS;
    // Grow never checks the load, so no growth can interrupt the shrink.
    return Grow(next);
  });
}

// --- Snapshot and assignment -----------------------------------------------------------

CBaseResult CBaseHashTable::GetKeys(CBaseHashKey* keys, int count, int lend) noexcept {
  return qx::Sticky(*this, [&]() -> CBaseResult {
    if (keys == nullptr || count < 1 || count != entryCount) return CBR_INVALID_PARAMETER;
    memset(static_cast<void*>(keys), 0, static_cast<size_t>(count) * sizeof(CBaseHashKey));
    int k = 0;
    for (int b = 0; b < bucketCount; ++b) {
      const CFastList& bucket = buckets[b];
      for (int i = 0; i < bucket.Size() && k < count; ++i, ++k) {
        CBaseHashKey from = KeyOf(EntryAt(bucket, i));
        if (!CopyKey(keys[k], from, lend)) {
          if (lend == 0)
            for (int j = 0; j < count; ++j) FreeKey(keys[j]);
          return CBR_ERROR;
        }
      }
    }
    return CBR_SUCCESS;
  });
}

void CBaseHashTable::Copy(const CBaseHashTable& source) noexcept {
  if (&source == this) return;
  // A failure already recorded here must not be hidden by the assignment.
  if (!isValidState()) return;
  if (!source.isValidState()) {
    SetState(source.GetState());
    return;
  }
  RemoveAll();
  DeleteBuckets(buckets, bucketCount);
  Init();
  maxLoad = source.maxLoad;
  wantedBuckets = source.bucketCount > 0 ? source.bucketCount : source.wantedBuckets;
  // Without buckets nothing can be inserted (and the bucket of a key could
  // not even be computed): stop here, failed.
  if (Grow(wantedBuckets) != CBR_SUCCESS) return;
  for (int b = 0; b < source.bucketCount; ++b) {
    const CFastList& bucket = source.buckets[b];
    for (int i = 0; i < bucket.Size(); ++i) {
      const Entry& e = EntryAt(bucket, i);
      void* stored = CopyData(e.data);
      if (stored == nullptr) {
        qx::RecordOutOfMemory(*this);
        return;
      }
      CBaseHashKey from = KeyOf(e);
      CBaseHashKey k;
      if (!CopyKey(k, from, 0)) {
        FreeData(stored);
        qx::RecordOutOfMemory(*this);
        return;
      }
      bool placed = false;
      const CBaseResult r = AddStored(stored, k, e.hash, placed);
      if (!placed) {
        FreeData(stored);
        FreeKey(k);
      }
      if (r != CBR_SUCCESS) {
        if (r == CBR_ERROR) qx::RecordOutOfMemory(*this);
        return;
      }
    }
  }
}
