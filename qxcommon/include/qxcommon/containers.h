// qxcommon/include/qxcommon/containers.h
//
// The containers every keyed and ordered collection of the library stands on:
//   CFastList        a growable array of fixed-width records, copied by value
//   CBaseHashTable   byte-string keys to data pointers, chained in CFastLists
//   CBaseList        positional list of data pointers, with iterator slots
//   CSortedBaseList  a CBaseList with insertion in compare order
//   CBaseListIterator  a head-to-tail walk that stays in step with removals
//   CBaseHashTableIterator, CBaseHashTableSortedIterator  walks over a
//                    snapshot of a table's keys, in bucket or sorted order
//   CCStringList, CCDelimitedStringList  owned string lists; splitting and
//                    joining delimited and NUL-separated text
//   CCStringHashTable, CCStringNoCaseHashTable, CCStringHashTableIterator
//                    string keys to owned string values
//   CBaseHashTable_MT, CBaseList_MT and their _MT iterators, and
//   CCStringPtrHashTable_MT: the same under a per-object re-entrant lock
//
// Ownership of stored data is chosen by a derived class through the virtual
// pair CopyData/FreeData; the base classes store the caller's pointers as
// given and never free them. Nothing here throws: failures are results, and
// a failure to obtain memory is also recorded in the object's state (the
// sticky-state rule of <qxcommon/frame.h>).
#pragma once

#include <qxcommon/frame.h>
#include <qxcommon/strings.h>
#include <qxcommon/threads.h>
#include <string.h>

#ifdef __cplusplus

class CBaseListIterator;
class CBaseHashTableIterator;

// --- Fast list ---------------------------------------------------------------

/// A growable array of records of one fixed width, copied in and out as raw
/// bytes. The list never interprets a record; the caller owns whatever a
/// record points to. It has no state word: every operation reports through
/// its result, and every failing operation leaves the list unchanged.
/// Thread safety: none; the owner serialises access.
class QX_API CFastList {
 public:
  /// An empty list of `width`-byte records. Nothing is allocated until the
  /// first insertion, which allocates `initialCapacity` records (a capacity
  /// below 1 counts as 1). When full, the capacity is multiplied by `growth`
  /// (in single precision, truncated); a product that does not exceed the old
  /// capacity, or a factor that is not finite, grows by one record instead.
  CFastList(unsigned int width, int initialCapacity, float growth) noexcept;
  /// A copy of `other`'s settings and records. When memory for the records
  /// cannot be obtained, the copy is empty (with `other`'s settings).
  CFastList(const CFastList& other) noexcept;
  /// Frees the buffer.
  ~CFastList();

  /// Takes `other`'s width, growth factor, capacity and records. When memory
  /// for the records cannot be obtained, this list is left as it was.
  CFastList& operator=(const CFastList& other) noexcept;

  // --- Records ---------------------------------------------------------------

  /// Inserts a copy of `record` (width bytes) before position `index`, or at
  /// the end when `index` >= Size(). CBR_INVALID_PARAMETER for a negative
  /// `index`, a null `record` or a list of width 0; CBR_ERROR when the buffer
  /// cannot grow (also when the size would overflow).
  CBaseResult Add(int index, const unsigned char* record) noexcept;
  /// Exchanges records `i` and `j`. CBR_INVALID_PARAMETER when either is
  /// outside the list. A full list grows by one step first, for the scratch
  /// record the exchange goes through; CBR_ERROR when it cannot.
  CBaseResult Swap(int i, int j) noexcept;
  /// Removes record `index`; later records move down one place. CBR_NOT_FOUND
  /// when `index` is outside the list. The buffer never shrinks.
  CBaseResult Remove(int index) noexcept {
    if (index < 0 || index >= count || records == nullptr) return CBR_NOT_FOUND;
    if (index < count - 1) {
      unsigned char* at = records + static_cast<unsigned long>(index) * width;
      memmove(at, at + width, static_cast<unsigned long>(count - 1 - index) * width);
    }
    --count;
    return CBR_SUCCESS;
  }
  /// Forgets every record, keeping the buffer for reuse. CBR_SUCCESS.
  CBaseResult RemoveAll() noexcept;
  /// The address of record `index` inside the buffer, or null when `index` is
  /// outside the list. Valid until the next insertion (which may move the
  /// buffer) or a removal before it. Records lie `width` bytes apart from the
  /// start of a malloc'd block: when the width is not a multiple of the
  /// alignment of what the record holds, copy it out with memcpy.
  const unsigned char* Get(int index) const noexcept {
    return (index < 0 || index >= count || records == nullptr)
               ? nullptr
               : records + static_cast<unsigned long>(index) * width;
  }
  /// The number of records.
  int Length() const noexcept { return count; }
  /// The number of records.
  int Size() const noexcept { return count; }

 private:
  // 1 when the buffer now holds `capacity` records, 0 (list unchanged) when it
  // cannot be obtained.
  int GrowList(int newCapacity) noexcept;
  // Makes room for one more record: the first allocation, or one growth step.
  CBaseResult Reserve() noexcept;

  unsigned char* records;
  unsigned int width;
  float growth;
  int capacity;
  int count;
};

// --- Hash keys ---------------------------------------------------------------

/// A key record: the key's bytes, held inline when shorter than 16 bytes and
/// in a block of their own from 16 bytes on. Keys copied by CreateKey are
/// followed by a NUL byte that is not part of the key, so text keys read as
/// C strings. An outside key is either owned (made by CreateKey with `lend`
/// 0, released with FreeKey) or lent (pointing at the caller's bytes); the
/// record does not say which, so whoever made it must remember. Its size is
/// platform-dependent: use sizeof.
struct CBaseHashKey {
  union {
    unsigned char bytes[16];  ///< keys of 1 to 15 bytes, then a NUL
    unsigned char* outside;   ///< keys of 16 bytes and more
  } key;
  uint32_t length;  ///< key bytes, not counting the NUL
};

QX_BEGIN_EXTERN_C

/// Fills `key` with `length` bytes from `bytes`: inline below 16 bytes;
/// otherwise an owned copy (`lend` 0) or `bytes` itself (`lend` non-zero).
/// 1 on success; 0 when `bytes` is null, `length` is 0 or the copy cannot be
/// allocated, and then the record is cleared (so FreeKey is safe on it).
QX_API int CreateKey(CBaseHashKey& key, const unsigned char* bytes, unsigned int length, int lend);
/// Frees an owned outside key and clears its pointer; inline keys: nothing.
/// Never call it on a lent record.
QX_API void FreeKey(CBaseHashKey& key);
/// The address of the key's bytes (inline area or outside block); stores the
/// key length through `length` when it is not null.
QX_API unsigned char* GetKey(CBaseHashKey& key, unsigned int* length);
/// CreateKey(to, from's bytes, from's length, lend): 1 on success, else 0.
QX_API int CopyKey(CBaseHashKey& to, CBaseHashKey& from, int lend);

QX_END_EXTERN_C

// --- Hash table --------------------------------------------------------------

/// Maps byte-string keys to data pointers, by separate chaining: each bucket
/// is a CFastList of entries, the bucket index is the ELF hash of the key
/// modulo the bucket count. When three quarters (the maximum load) of the
/// buckets are occupied, the table grows to the largest prime not above twice
/// its bucket count; it shrinks only when asked. Keys are compared by length
/// and bytes, case-sensitively; there is never more than one entry per key.
///
/// Ownership: the table owns its buckets and its key copies, and passes each
/// stored pointer (as made by CopyData) to FreeData exactly once, when its
/// entry is removed, replaced, emptied or destroyed with the table. The base
/// pair stores the caller's pointer and frees nothing. A class that overrides
/// FreeData calls RemoveAll in its own destructor (the base destructor can no
/// longer reach the override), and a class whose FreeData frees must make a
/// real copy in CopyData. Get returns the stored pointer itself.
///
/// State: a failure to obtain memory is recorded (CBR_ERROR); from then on
/// Add, Replace, Get, Remove and Shrink refuse work (Get returns null) until
/// the caller resets it with SetState(CBR_SUCCESS). RemoveAll and the
/// destructor work in any state. Bad arguments, CBR_NOT_FOUND and
/// CBR_ALREADY_EXISTS leave the state alone.
/// Thread safety: none; CBaseHashTable_MT adds the locking.
class QX_API CBaseHashTable : public ValidityChecker, public CBaseState {
 public:
  /// A table of `size` buckets (1 when `size` is 0 or negative), used as
  /// given, not rounded to a prime. A `maxLoad` that is not above 0 (or not a
  /// number) is 0.75. When the buckets cannot be allocated the state is
  /// CBR_ERROR and the table has none; after a reset, the first Add tries to
  /// allocate them again.
  CBaseHashTable(int size = 97, float maxLoad = 0.75) noexcept;
  /// A copy of `other`, made like an assignment to an empty table. The
  /// copy's data come from this class's CopyData.
  CBaseHashTable(const CBaseHashTable& other) noexcept;
  /// RemoveAll, then frees the buckets.
  ~CBaseHashTable() override;

  /// Copy (below); assigning a table to itself changes nothing.
  CBaseHashTable& operator=(const CBaseHashTable& other) noexcept;

  // --- Entries -----------------------------------------------------------------

  /// Inserts `data` under the `length` bytes at `key`. CBR_INVALID_PARAMETER
  /// for a null `data` or `key` or a length of 0; CBR_ALREADY_EXISTS when the
  /// key is present (the existing entry stays; the new copy goes through
  /// FreeData); CBR_ERROR when a copy, the key or a bucket cannot be
  /// allocated (nothing is kept). When the entry was placed but the table
  /// could not grow afterwards, the result is CBR_ERROR too, and the entry
  /// stays in the table, which keeps owning its datum and key.
  CBaseResult Add(const void* data, const unsigned char* key, unsigned int length) noexcept;
  /// Add with the string length of the NUL-terminated `key` (without the NUL).
  CBaseResult Add(const void* data, const unsigned char* key) noexcept;
  /// Removes the entry with this key, if any (its datum goes through
  /// FreeData), then inserts `data`. Results as for Add; an absent key is
  /// simply inserted (CBR_SUCCESS).
  CBaseResult Replace(const void* data, const unsigned char* key, unsigned int length) noexcept;
  /// Replace with the string length of the NUL-terminated `key`.
  CBaseResult Replace(const void* data, const unsigned char* key) noexcept;
  /// The stored pointer of the entry with this key; null when there is none,
  /// when `key` is null or `length` 0, or when the state is not CBR_SUCCESS.
  const void* Get(const unsigned char* key, unsigned int length) const noexcept;
  /// Get with the string length of the NUL-terminated `key`.
  const void* Get(const unsigned char* key) const noexcept;
  /// Removes the entry with this key (datum through FreeData). CBR_NOT_FOUND
  /// when absent; CBR_INVALID_PARAMETER for a null `key` or a length of 0.
  /// The bucket count never drops on removal; only Shrink lowers it.
  CBaseResult Remove(const unsigned char* key, unsigned int length) noexcept;
  /// Remove with the string length of the NUL-terminated `key`.
  CBaseResult Remove(const unsigned char* key) noexcept;
  /// Removes every entry, in any state; the buckets stay. CBR_SUCCESS.
  CBaseResult RemoveAll() noexcept;
  /// Lowers the bucket count to a prime above half the entry count: the
  /// largest prime at most the target, the target starting at half the
  /// entries and rising by a tenth until that prime is above half (1 bucket
  /// for 0 or 1 entries, 2 for 2 or 3, 7 for 10). Nothing changes when more
  /// than the maximum load of the buckets is occupied or the count would not
  /// drop. CBR_ERROR, recorded, when memory for the search or the new
  /// buckets cannot be had; the table is then unchanged.
  CBaseResult Shrink() noexcept;
  /// The number of entries.
  int Size() const noexcept { return entryCount; }

 protected:
  /// The ELF hash of the key's bytes modulo the bucket count (0 for a null
  /// key, and when the table has no buckets).
  unsigned long HashBytes(const unsigned char* key, unsigned int length) const noexcept;
  /// Fills `keys[0..count)` with copies of every key (bucket by bucket, each
  /// from first to last entry); with `lend` non-zero, outside keys point into
  /// the table's own copies (valid while their entries exist). The records
  /// are cleared first. CBR_INVALID_PARAMETER when `keys` is null, `count` is
  /// below 1 or differs from Size() (so always for an empty table); CBR_ERROR
  /// (recorded) when a copy fails, and then no owned copy is left behind.
  CBaseResult GetKeys(CBaseHashKey* keys, int count, int lend) noexcept;
  /// The assignment: takes the source's maximum load and bucket count and a
  /// copy of every entry (data through this table's CopyData). When this
  /// table has failed, nothing happens; when the source has failed, this
  /// table takes its state and nothing else happens.
  void Copy(const CBaseHashTable& source) noexcept;

  /// The pointer to store for `data`; null when no copy can be made. The base
  /// stores `data` itself.
  virtual void* CopyData(const void* data);
  /// Releases a stored pointer whose entry leaves the table. The base does
  /// nothing.
  virtual void FreeData(void* data);

 private:
  friend class CBaseHashTableIterator;

  void Init() noexcept;
  // Moves every entry into `count` new buckets; CBR_ERROR (table unchanged)
  // when they cannot be allocated.
  CBaseResult Grow(int count) noexcept;
  // Grows while the load has reached the maximum.
  CBaseResult CheckGrow() noexcept;
  // Inserts an already copied datum and key. `placed` tells whether the
  // entry is now in the table (a growth failure after placing it is still a
  // CBR_ERROR result).
  CBaseResult AddStored(void* stored, const CBaseHashKey& key, uint32_t hash, bool& placed) noexcept;
  // Add and Replace: copies the datum and the key and places them, an entry
  // of the same key removed first when `replace`; whatever is not placed is
  // released.
  CBaseResult Store(const void* data, const unsigned char* key, unsigned int length, bool replace) noexcept;
  CBaseResult EnsureBuckets() noexcept;
  int FindInBucket(const CFastList& bucket, const unsigned char* key, unsigned int length,
                   uint32_t hash) const noexcept;
  int CompareKeys(const unsigned char* a, unsigned int aLength, const unsigned char* b,
                  unsigned int bLength) const noexcept;
  unsigned long BucketOf(uint32_t hash) const noexcept;

  float currentLoad;
  float maxLoad;
  int entryCount;
  int occupiedBuckets;
  int bucketCount;
  CFastList* buckets;
  int wantedBuckets;           // what to allocate when the table has no buckets
  uint64_t modInverse;  // turns the modulo by bucketCount into multiplications
};

// --- List ----------------------------------------------------------------------

/// An ordered list of data pointers; index 0 is the head. Elements sit in one
/// contiguous array that doubles when full, so positional access is constant
/// time and insertion or removal moves the pointers behind the position.
///
/// Ownership: each stored pointer (as made by CopyData) goes to FreeData
/// exactly once, when its element is removed, replaced, emptied or destroyed
/// with the list; the base pair stores the caller's pointer and frees
/// nothing. A class that overrides FreeData calls RemoveAll in its own
/// destructor; a class whose FreeData frees must make a real copy in
/// CopyData (iterators free the copies they hand out through FreeData). A
/// derived class that overrides CopyData defines its copy constructor as
/// default construction followed by assignment, so the copy goes through
/// its own CopyData.
///
/// Iterators: a list built with iterator slots knows its attached iterators
/// and keeps them in step: an insertion or removal at or before an
/// iterator's position moves it with its element, so no element is skipped
/// or visited twice. Do not assign to a list while iterators are attached:
/// the assignment detaches them (they then yield nothing). A list destroyed
/// with iterators still attached detaches them too.
///
/// State: a failure to obtain memory is recorded (CBR_ERROR); from then on
/// Add and Replace return it, Get returns null and Remove returns
/// CBR_NOT_FOUND, until the caller resets it with SetState(CBR_SUCCESS).
/// Thread safety: none; CBaseList_MT adds the locking.
class QX_API CBaseList : public ValidityChecker, public CBaseState {
 public:
  /// An empty list without iterator slots (iterator capacity -1).
  CBaseList() noexcept;
  /// An empty list with room for `iterators` attached iterators (none when
  /// below 1). When the slots cannot be allocated the state is CBR_ERROR.
  explicit CBaseList(int iterators) noexcept;
  /// A copy of `other`, made like an assignment to an empty list, through
  /// this class's CopyData; its iterator slots are its own, all free.
  CBaseList(const CBaseList& other) noexcept;
  /// RemoveAll, detaches any iterator still attached, frees the slots and
  /// the elements' storage.
  ~CBaseList() override;

  /// Copy (below); assigning a list to itself changes nothing.
  CBaseList& operator=(const CBaseList& other) noexcept;

  // --- Elements ----------------------------------------------------------------

  /// Inserts CopyData(`data`) before `index` (at the end when `index` >=
  /// Size()). CBR_INVALID_PARAMETER for a negative `index` or a null `data`;
  /// CBR_ERROR (recorded) when no copy or no room can be had, and then no
  /// copy is kept.
  CBaseResult Add(int index, const void* data) noexcept;
  /// Add(0, data).
  CBaseResult AddHead(const void* data) noexcept;
  /// Add(Size(), data).
  CBaseResult AddTail(const void* data) noexcept;
  /// Puts CopyData(`data`) in place of the element at `index` (the old one
  /// goes through FreeData); an `index` at or beyond the end appends. Results
  /// as for Add. An iterator's position is not moved by a replacement.
  CBaseResult Replace(int index, const void* data) noexcept;
  /// Removes the element at `index` (through FreeData). CBR_NOT_FOUND when
  /// `index` is outside the list or the state is not CBR_SUCCESS.
  CBaseResult Remove(int index) noexcept;
  /// Remove(0).
  CBaseResult RemoveHead() noexcept;
  /// Remove(Size() - 1).
  CBaseResult RemoveTail() noexcept;
  /// Removes every element, last first, in any state. Attached iterators
  /// restart before the (new) head. CBR_SUCCESS.
  CBaseResult RemoveAll() noexcept;
  /// The stored pointer at `index`; null when `index` is outside the list or
  /// the state is not CBR_SUCCESS.
  const void* Get(int index) const noexcept {
    const unsigned char* record = isValidState() ? elements.Get(index) : nullptr;
    if (record == nullptr) return nullptr;
    const void* p;
    memcpy(&p, record, sizeof p);  // records are not necessarily aligned
    return p;
  }
  /// The number of elements.
  int Size() const noexcept { return elements.Size(); }
  /// The number of elements.
  int Length() const noexcept { return elements.Size(); }

 protected:
  /// Sets the iterator capacity to `iterators` and allocates that many free
  /// slots (none below 1: CBR_SUCCESS). CBR_ERROR, recorded, when they cannot
  /// be allocated. Iterators attached to an earlier table are detached.
  CBaseResult CreateIteratorTable(int iterators) noexcept;
  /// The assignment: this list takes the source's iterator capacity (with
  /// free slots) and a copy of each element, in order, through this list's
  /// CopyData. When this list has failed, nothing happens; when the source
  /// has failed, this list takes its state and nothing else happens.
  void Copy(const CBaseList& source) noexcept;

 private:
  friend class CBaseListIterator;

  /// The pointer to store for `data`; null when no copy can be made. The base
  /// stores `data` itself.
  virtual void* CopyData(const void* data);
  /// Releases a stored pointer whose element leaves the list. The base does
  /// nothing.
  virtual void FreeData(void* data);

  void DetachIterators() noexcept;
  void ShiftIterators(int from, int by) noexcept;

  CBaseListIterator** iteratorTable;
  int iteratorCapacity;
  CFastList elements;
};

// --- Sorted list -----------------------------------------------------------------

QX_BEGIN_EXTERN_C

/// 0 when either is null; otherwise the byte-wise comparison of the two
/// NUL-terminated strings, as strcmp.
QX_API int comparechar(const void* a, const void* b);
/// 0 when either is null; otherwise -1, 0 or 1 as the first NUL-terminated
/// string's number (read by Safe_atoi, <qxcommon/codecs.h>: decimal with an
/// optional sign, or "0x" hexadecimal; text that does not start a number
/// counts as 0) is smaller than, equal to or larger than the second's.
QX_API int csortedbaselist_compareint(const void* a, const void* b);

QX_END_EXTERN_C

/// A CBaseList kept in the order of a compare function, as long as every
/// insertion goes through AddInOrder with the same function. The compare
/// function gets the new datum first and a stored pointer second and returns
/// a negative number, 0 or a positive number as the first sorts before, with
/// or after the second. A new element equal to stored ones lands before the
/// equal element that the binary search meets first.
/// Thread safety: none.
class QX_API CSortedBaseList : public CBaseList {
 public:
  /// An empty list ordered by `compare`, with `iterators` iterator slots
  /// (the default 0 gives none, so it cannot be walked with an iterator).
  CSortedBaseList(int (*compare)(const void*, const void*) = comparechar, int iterators = 0) noexcept;
  /// A copy of `other`: its elements (through this class's CopyData), its
  /// iterator capacity and its compare function.
  CSortedBaseList(const CSortedBaseList& other) noexcept;
  /// RemoveAll, then the list's own destruction.
  ~CSortedBaseList() override;

  /// The list assignment, then the source's compare function.
  CSortedBaseList& operator=(const CSortedBaseList& other) noexcept;

  /// Replaces the compare function; stored elements are not re-sorted.
  void SetCompare(int (*compare)(const void*, const void*)) noexcept;
  /// Inserts `data` at its place in compare order. CBR_ERROR when this object
  /// is not valid; the recorded state when it is not CBR_SUCCESS;
  /// CBR_INVALID_PARAMETER for a null `data` or when there is no compare
  /// function; otherwise as Add.
  CBaseResult AddInOrder(const void* data) noexcept;

 protected:
  /// The binary search for `data`'s place, then Add there.
  CBaseResult __AddBinarySorted(const void* data) noexcept;

 private:
  void* CopyData(const void* data) override;
  void FreeData(void* data) override;

  int (*compare)(const void*, const void*);
};

// --- List iterator ---------------------------------------------------------------

/// Walks a list from head to tail. It takes one of the list's iterator slots
/// for its whole life, so the list can keep it in step with insertions and
/// removals; a list without free slots refuses it (CBR_NO_ITERATOR_SLOT in
/// the iterator's state, and then it yields nothing). Each element returned
/// is a copy made by the list's CopyData, owned by the iterator and released
/// through the list's FreeData at the next step or at destruction. Destroy
/// iterators before their list.
/// Thread safety: none; CBaseListIterator_MT adds the locking.
class QX_API CBaseListIterator : public ValidityChecker, public CBaseState {
 public:
  /// Attaches to `list` (Construct).
  explicit CBaseListIterator(CBaseList& list) noexcept;
  /// Attaches to `other`'s list in a slot of its own, at `other`'s position
  /// (as an assignment to an unattached iterator).
  CBaseListIterator(const CBaseListIterator& other) noexcept;
  /// Releases the current copy and empties this iterator's slot.
  ~CBaseListIterator() override;

  /// Nothing happens when this iterator has failed. When `other` has failed,
  /// this iterator takes its state. When `other` is attached, this iterator
  /// lets go of its copy and slot, attaches to `other`'s list in a slot of
  /// its own and takes `other`'s position (only when a slot was free). When
  /// `other` is not attached, this iterator's state becomes
  /// CBR_INVALID_PARAMETER.
  CBaseListIterator& operator=(const CBaseListIterator& other) noexcept;

  /// The next element's copy; null at the end (and on every later call), when
  /// not attached or when the iterator has failed. When the list cannot copy
  /// an element, the iterator records CBR_ERROR and returns null; after a
  /// reset, the next call tries that element again.
  const void* nextElement() noexcept;
  /// Makes the next nextElement return the head again (attached iterators).
  void restart() noexcept;

 protected:
  /// Bases only: not attached. A derived class calls Construct itself.
  CBaseListIterator() noexcept;
  /// Takes the list's first free slot (position before the head). When the
  /// list has failed, the iterator takes its state; when there is no free
  /// slot, the state becomes CBR_NO_ITERATOR_SLOT. Either way it is then not
  /// attached.
  void Construct(CBaseList& list) noexcept;
  /// Releases the current copy through the list's FreeData and the slot; the
  /// iterator is then not attached. Destructors of locking variants call it
  /// under the list's lock.
  void Detach() noexcept;

  CBaseList* list;  ///< null when not attached
  int position;     ///< element returned last; -1 before the head; -2 not attached
  int slot;         ///< index in the list's iterator table; -1 when not attached
  void* current;    ///< the copy returned last; null when none

 private:
  friend class CBaseList;
};

// --- Hash-table iterators ----------------------------------------------------------

/// Flags of the hash-table iterators (only the low three bits mean anything).
/// HASH_ITER_KEYS: yield key records (CBaseHashKey); nextKey is available.
/// HASH_ITER_VALUES: yield data pointers; consulted only without
/// HASH_ITER_KEYS. HASH_ITER_NOCOPY: lend instead of copy (see the class).
/// With neither of the first two, an iterator yields nothing.
#define HASH_ITER_KEYS 1UL
#define HASH_ITER_VALUES 2UL
#define HASH_ITER_NOCOPY 4UL

/// Walks the keys or the data of a CBaseHashTable over a snapshot of its keys
/// taken at construction (in bucket order, which means nothing). Data are
/// looked up in the live table at each step, so the table may change during
/// the walk: an entry removed meanwhile is skipped, an entry added is not
/// visited, and a Replace made after the snapshot is seen.
///
/// Flags and ownership:
///  - 1 (keys): nextElement returns the address of a snapshot record, owned
///    by the iterator and valid until its destruction.
///  - 5 (keys, no copies): the records of keys of 16 bytes or more point into
///    the table's own key blocks; they dangle once their entry is removed or
///    replaced. Nobody may remove or replace entries during such a walk
///    (holders of a CBaseHashTable_MT keep its LockMT() for the whole walk).
///    Keys mode yields the snapshot as taken: it does not skip removed keys.
///  - 2 (values): each datum is a copy made by the table's CopyData and
///    released through its FreeData at the next fetch or at destruction
///    (restart keeps it); a CopyData that returns the stored pointer itself
///    is not released, since the table still owns it.
///  - 6 (values, no copies): data are the stored pointers, valid while their
///    entries remain in the table.
/// In values mode the snapshot always holds copies of the long keys (in one
/// block), so a removal or a Replace during the walk is safe.
///
/// State: a table in a failure state passes it on; no memory for the
/// snapshot, or a CopyData that fails, records CBR_ERROR, and nextElement
/// then returns null (a failed copy never looks like the end of the walk:
/// test the state). The iterator holds a plain pointer to its table: destroy
/// it before the table. Iterators cannot be copied.
/// Thread safety: none; CBaseHashTableIterator_MT locks the table per step.
class QX_API CBaseHashTableIterator : public ValidityChecker, public CBaseState {
 public:
  /// Takes the snapshot of `table`'s keys (Init).
  CBaseHashTableIterator(CBaseHashTable& table, unsigned long flags) noexcept;
  CBaseHashTableIterator(const CBaseHashTableIterator&) = delete;
  CBaseHashTableIterator& operator=(const CBaseHashTableIterator&) = delete;
  /// Releases the snapshot and the current copy.
  ~CBaseHashTableIterator() override;

  /// The next key record (HASH_ITER_KEYS) or datum (HASH_ITER_VALUES) of the
  /// snapshot; null at the end, with neither flag, or when the iterator has
  /// failed. After a failed copy and a reset, the next call tries the same
  /// entry again.
  const void* nextElement() noexcept;
  /// Keys mode only: the next key's bytes (followed by a NUL byte), its
  /// length stored through `length` when not null; null at the end and
  /// without HASH_ITER_KEYS.
  const unsigned char* nextKey(unsigned int* length) noexcept;
  /// Begins the walk again over the same snapshot (data looked up anew).
  void restart() noexcept;

 protected:
  /// Selects the constructor that takes no snapshot, for derived classes that
  /// must hold a lock while Init runs.
  struct NoSnapshot {};
  /// Remembers the table and the flags only; the iterator yields nothing
  /// until Init.
  CBaseHashTableIterator(CBaseHashTable& table, unsigned long flags, NoSnapshot) noexcept;
  /// Takes the snapshot of `table`'s keys.
  void Init(CBaseHashTable& table, unsigned long flags) noexcept;
  /// Init; with `ownKeys`, the snapshot copies every long key whatever the
  /// flags (for walks during which other threads may remove entries).
  void Init(CBaseHashTable& table, unsigned long flags, bool ownKeys) noexcept;
  /// Sorts the snapshot with `compare`, or byte-wise as NUL-terminated
  /// strings when `compare` is null.
  void Sort(int (*compare)(const void*, const void*)) noexcept;
  /// Releases the current copy and the snapshot; the iterator then yields
  /// nothing. Destructors of locking variants call it under the table's lock.
  void Release() noexcept;

  CBaseHashTable* table;  ///< the table walked
  CBaseHashKey* keys;     ///< the snapshot; null when there is none
  int keyCount;           ///< records in the snapshot; -1 when there is none
  unsigned long flags;    ///< the flag word
  int position;           ///< next record to consider; -1 without a snapshot
  void* current;          ///< the datum returned last; null when none

 private:
  void ReleaseCurrent() noexcept;

  unsigned char* keyStore;  // the long keys of a snapshot that owns them
  bool currentIsCopy;       // current goes through FreeData when released
};

/// A hash-table iterator whose snapshot is sorted at construction, by the
/// caller's compare function or, when it is null, by the key bytes compared
/// as NUL-terminated strings (strcmp). The compare function receives two
/// pointers to CBaseHashKey records and reads their bytes with GetKey; keys
/// it finds equal come out in no defined order.
/// Thread safety: none.
class QX_API CBaseHashTableSortedIterator : public CBaseHashTableIterator {
 public:
  /// The snapshot of `table`'s keys, sorted.
  CBaseHashTableSortedIterator(CBaseHashTable& table, unsigned long flags,
                               int (*compare)(const void*, const void*)) noexcept;
  /// As the base.
  ~CBaseHashTableSortedIterator() override;

 protected:
  /// No snapshot yet: the derived class calls Init, then Sort.
  CBaseHashTableSortedIterator(CBaseHashTable& table, unsigned long flags, NoSnapshot) noexcept;
};

// --- String lists ------------------------------------------------------------------

/// A list of NUL-terminated strings that it owns: every string added is
/// copied, every string removed is freed. It is a CSortedBaseList ordered by
/// comparechar (AddInOrder sorts byte-wise) without iterator slots.
/// Insertion at a position, Replace, Remove, Size and Length are the list's.
/// Thread safety: none; callers that share a list lock it themselves.
class QX_API CCStringList : public CSortedBaseList {
 public:
  /// An empty list.
  CCStringList() noexcept;
  /// A copy of every string of `other`.
  CCStringList(const CCStringList& other) noexcept;
  /// Frees every string.
  ~CCStringList() override;

  /// The list assignment: copies of `other`'s strings replace this list's.
  CCStringList& operator=(const CCStringList& other) noexcept;

  /// Appends a copy of `text`. CBR_INVALID_PARAMETER for null; CBR_ERROR
  /// (recorded) when no copy can be made.
  CBaseResult AddTail(const char* text) noexcept;
  /// The stored string at `index`; null outside the list or when the list
  /// has failed.
  const char* Get(int index) const noexcept { return static_cast<const char*>(CBaseList::Get(index)); }
  /// Index of the first element equal to `text` (byte comparison); -1 when
  /// none, and for a null or empty `text` even if the list holds "".
  int Find(const char* text) const noexcept;
  /// Find with letters compared without regard to case; only A-Z and a-z
  /// fold (never by the locale), so the result does not change with it.
  int FindI(const char* text) const noexcept;
  /// Removes every element equal (byte comparison) to an earlier one; the
  /// first of each stays in its place.
  void RemoveDuplicates() noexcept;

 private:
  // The list's own AddTail, reachable only as the string form.
  CBaseResult AddTail(const void* data) noexcept;
  void* CopyData(const void* data) override;
  void FreeData(void* data) override;
};

/// A string list that splits delimited text ("a,b,c", at one delimiter
/// string or at several) and NUL-separated text (each string followed by a
/// NUL, the whole ended by a second NUL) into elements, and joins its
/// elements back into delimited text. Parsing appends after the elements
/// already present; it never clears the list.
/// Thread safety: none; GetDelimitedList changes the object.
class QX_API CCDelimitedStringList : public CCStringList {
 public:
  /// An empty list with an empty joined text.
  CCDelimitedStringList() noexcept;
  /// A copy of `other`'s strings and joined text.
  CCDelimitedStringList(const CCDelimitedStringList& other) noexcept;
  /// Frees the strings and the joined text.
  ~CCDelimitedStringList() override;

  /// The list assignment, then a copy of the joined text.
  CCDelimitedStringList& operator=(const CCDelimitedStringList& other) noexcept;

  /// Splits `text` at each occurrence of `delimiter` (case-sensitive, found
  /// from the left, not overlapping) and appends the pieces. Adjacent
  /// delimiters give empty pieces, a delimiter at the end an empty last
  /// piece, and "" one empty piece. An empty delimiter never matches: the
  /// whole text is one piece. CBR_INVALID_PARAMETER for a null `text` or
  /// `delimiter` (list unchanged); CBR_ERROR when the work copy cannot be
  /// made (list unchanged, state untouched). When a piece cannot be
  /// appended, the later pieces are still tried, the ones appended stay, and
  /// the result is the first failing append's (the list's state, once it
  /// has failed).
  CBaseResult Add(const char* text, const char* delimiter) noexcept;
  /// Splits at several delimiters. At each position the delimiters are tried
  /// once each, in list order; after a match the remaining ones are tried at
  /// the new position, and when none matched in the round the position
  /// moves on one byte. Empty delimiters are skipped; an empty list gives
  /// the whole text as one piece. Results as above.
  CBaseResult Add(const char* text, const CCStringList& delimiters) noexcept;
  /// Inserts a copy of `text` before `index` (CBaseList::Add).
  CBaseResult Add(int index, const char* text) noexcept;
  /// Splits NUL-separated text: each NUL ends a piece, and a NUL right after
  /// a piece's NUL ends the text. The text must hold such a pair of NULs;
  /// nothing after it is read. Two NULs alone give one empty element.
  /// CBR_INVALID_PARAMETER for null; append failures as for Add.
  CBaseResult AddNULDelim(const char* text) noexcept;
  /// Puts a copy of `text` in place of the element at `index`
  /// (CBaseList::Replace: at or beyond the end it appends).
  CBaseResult Replace(int index, const char* text) noexcept;
  /// Removes every empty string; the result of the last removal, or
  /// CBR_SUCCESS when there was none.
  CBaseResult RemoveEmpties() noexcept;
  /// The elements joined by `delimiter` (which may point into the previous
  /// joined text); "" for an empty list. Null for a null or empty delimiter,
  /// for a list that has failed, and when memory for the text cannot be
  /// obtained. The text belongs to
  /// the list and stays valid until the next GetDelimitedList or the list's
  /// destruction.
  const char* GetDelimitedList(const char* delimiter) noexcept;

 private:
  CBaseResult _ParseDelimListWithNUL(const char* text) noexcept;
  CBaseResult _ParseDelimListWithString(const char* text, const CCStringList& delimiters) noexcept;
  CBaseResult Split(const char* text, const CCStringList* delimiters, const char* delimiter) noexcept;

  CCString joined;
};

// --- String hash tables ------------------------------------------------------------

/// Maps NUL-terminated string keys to owned copies of string values. The key
/// is the string's bytes with its NUL (length = string length + 1), so ""
/// is a valid key, and keys of 4 GiB or more are refused
/// (CBR_INVALID_PARAMETER). The forms of CBaseHashTable without a length
/// (string length without the NUL) therefore do not find these entries.
/// Add, Replace, Remove and Get are not virtual: reached through a base
/// reference, the base forms run.
///
/// Results are those of CBaseHashTable: CBR_ALREADY_EXISTS for a duplicate
/// Add, CBR_NOT_FOUND for an absent Remove, CBR_INVALID_PARAMETER for a null
/// key or value, CBR_ERROR (recorded) when a copy cannot be made.
/// Thread safety: none.
class QX_API CCStringHashTable : public CBaseHashTable {
 public:
  /// A table of `size` buckets (see CBaseHashTable).
  CCStringHashTable(int size = 97, float maxLoad = 0.75) noexcept;
  /// A copy of every entry of `other`.
  CCStringHashTable(const CCStringHashTable& other) noexcept;
  /// Frees every value copy.
  ~CCStringHashTable() override;

  /// The table assignment: values copied by CopyData.
  CCStringHashTable& operator=(const CCStringHashTable& other) noexcept;

  /// Inserts a copy of `value` under `key`.
  CBaseResult Add(const char* key, const char* value) noexcept;
  /// Puts a copy of `value` under `key`, in place of any earlier one.
  CBaseResult Replace(const char* key, const char* value) noexcept;
  /// Removes the entry of `key`.
  CBaseResult Remove(const char* key) noexcept;
  /// The table's copy of the value of `key`, or null.
  const char* Get(const char* key) const noexcept;

 protected:
  /// A heap copy of the string `data`; null for null or when memory is short.
  void* CopyData(const void* data) override;
  /// Frees a copy.
  void FreeData(void* data) override;
};

/// A CCStringHashTable whose keys are folded to lower case, so that lookups
/// ignore case. Only A-Z fold, never by the locale: a key written under one
/// locale is found under any other. The key is the folded string without its
/// NUL, so "" is refused (CBR_INVALID_PARAMETER). When the folded copy of a
/// key cannot be made, the operation records CBR_ERROR (Get: null).
/// Thread safety: none, not even for readers: Get writes the work buffer.
class QX_API CCStringNoCaseHashTable : public CCStringHashTable {
 public:
  CCStringNoCaseHashTable(int size = 97, float maxLoad = 0.75) noexcept;
  /// A copy of every entry of `other`.
  CCStringNoCaseHashTable(const CCStringNoCaseHashTable& other) noexcept;
  ~CCStringNoCaseHashTable() override;

  /// The table assignment.
  CCStringNoCaseHashTable& operator=(const CCStringNoCaseHashTable& other) noexcept;

  CBaseResult Add(const char* key, const char* value) noexcept;
  CBaseResult Replace(const char* key, const char* value) noexcept;
  CBaseResult Remove(const char* key) noexcept;
  const char* Get(const char* key) noexcept;

 private:
  // The folded key in the work buffer, its length through `length`; null
  // when the copy cannot be made (CBR_ERROR is then recorded).
  const unsigned char* Fold(const char* key, unsigned int* length) noexcept;

  CCString lowered;  // the folded key of the current operation
};

/// A sorted iterator over a CCStringHashTable (or its no-case form) that
/// yields keys or values as text, in byte order of the keys.
/// Thread safety: none.
class QX_API CCStringHashTableIterator : public CBaseHashTableSortedIterator {
 public:
  /// A sorted walk of `table` with `flags` (HASH_ITER_KEYS for nextKey,
  /// HASH_ITER_VALUES for nextValue, each with or without HASH_ITER_NOCOPY).
  CCStringHashTableIterator(CCStringHashTable& table, unsigned long flags) noexcept;
  ~CCStringHashTableIterator() override;

  /// Values mode: the next value (a copy freed at the next step, or the
  /// table's own under HASH_ITER_NOCOPY); null at the end and in keys mode.
  const char* nextValue() noexcept;
  /// Keys mode: the next key's text; null at the end and in values mode.
  const char* nextKey() noexcept;
};

// --- Thread-safe containers --------------------------------------------------------

/// A CBaseHashTable with a re-entrant lock of its own (the CMultiThreaded
/// part), held for the duration of every operation below. A caller that
/// needs several operations to be atomic brackets them with LockMT() and
/// UnlockMT(); a thread that holds the lock may call any operation again.
/// CopyData and FreeData overrides run with the lock held, and may take it
/// again. A pointer returned by Get stays valid only while its entry is
/// neither removed nor replaced: a caller that shares the table holds the
/// lock while it uses the pointer.
/// Thread safety: every public operation may be called from any thread.
/// Assignment locks only the target; the source must not change meanwhile.
class QX_API CBaseHashTable_MT : public CBaseHashTable, public CMultiThreaded {
 public:
  /// A table of `size` buckets (see CBaseHashTable) and its lock.
  CBaseHashTable_MT(int size = 97, float maxLoad = 0.75) noexcept;
  /// A copy of `other`'s entries, with a lock of its own.
  CBaseHashTable_MT(const CBaseHashTable_MT& other) noexcept;
  /// Destroys the lock, then the table.
  ~CBaseHashTable_MT() override;

  /// The table assignment, under this table's lock.
  CBaseHashTable_MT& operator=(const CBaseHashTable_MT& other) noexcept;

  /// The CBaseHashTable operations of the same signatures, locked.
  CBaseResult Add(const void* data, const unsigned char* key, unsigned int length) noexcept;
  CBaseResult Add(const void* data, const unsigned char* key) noexcept;
  CBaseResult Replace(const void* data, const unsigned char* key, unsigned int length) noexcept;
  CBaseResult Replace(const void* data, const unsigned char* key) noexcept;
  const void* Get(const unsigned char* key, unsigned int length) const noexcept;
  const void* Get(const unsigned char* key) const noexcept;
  CBaseResult Remove(const unsigned char* key, unsigned int length) noexcept;
  CBaseResult Remove(const unsigned char* key) noexcept;
  CBaseResult RemoveAll() noexcept;
  CBaseResult Shrink() noexcept;
  /// The number of entries, read under the lock; it may be stale by the
  /// time the caller uses it.
  int Size() const noexcept;

 private:
  // GetKeys with owned copies, locked.
  CBaseResult GetKeys(CBaseHashKey* keys, int count) noexcept;
};

/// A CBaseList with a re-entrant lock of its own, held for the duration of
/// every operation below (Replace's inner insertion and removal run under
/// the same hold). LockMT()/UnlockMT() bracket several operations.
/// Thread safety: every public operation may be called from any thread.
/// Assignment locks only the target; the source must not change meanwhile.
class QX_API CBaseList_MT : public CBaseList, public CMultiThreaded {
 public:
  /// A list with `iterators` iterator slots (see CBaseList) and its lock.
  explicit CBaseList_MT(int iterators) noexcept;
  /// A copy of `other`'s elements and iterator capacity, with a lock of its
  /// own and free slots.
  CBaseList_MT(const CBaseList_MT& other) noexcept;
  /// Empties the list under the lock, then destroys the lock and the list.
  ~CBaseList_MT() override;

  /// The list assignment, under this list's lock.
  CBaseList_MT& operator=(const CBaseList_MT& other) noexcept;

  /// The CBaseList operations, locked.
  CBaseResult Add(int index, const void* data) noexcept;
  CBaseResult AddHead(const void* data) noexcept;
  CBaseResult AddTail(const void* data) noexcept;
  CBaseResult Replace(int index, const void* data) noexcept;
  CBaseResult Remove(int index) noexcept;
  CBaseResult RemoveHead() noexcept;
  CBaseResult RemoveTail() noexcept;
  CBaseResult RemoveAll() noexcept;
  const void* Get(int index) const noexcept;
  /// The number of elements, read under the lock (it may be stale by the
  /// time the caller uses it).
  int Size() const noexcept;
  int Length() const noexcept;
};

/// A hash-table iterator over a CBaseHashTable_MT. The snapshot is taken
/// under the table's lock and always owns copies of the keys, in every mode,
/// so other threads may add, remove and replace entries between two steps;
/// each step holds the lock. Entries removed meanwhile are skipped (values
/// mode). Under HASH_ITER_NOCOPY a returned datum is the table's own and may
/// be freed by another thread after the step: hold LockMT() while using it.
/// Copies (without HASH_ITER_NOCOPY) are the iterator's until the next step.
/// Thread safety: one iterator belongs to one thread; any number of
/// iterators and other threads may use the table at once.
class QX_API CBaseHashTableIterator_MT : public CBaseHashTableIterator {
 public:
  CBaseHashTableIterator_MT(CBaseHashTable_MT& table, unsigned long flags) noexcept;
  /// Releases the snapshot and the current copy, under the table's lock.
  ~CBaseHashTableIterator_MT() override;

  /// The base steps, under the table's lock.
  const void* nextElement() noexcept;
  const unsigned char* nextKey(unsigned int* length) noexcept;
};

/// A sorted hash-table iterator over a CBaseHashTable_MT: the snapshot is
/// taken under the table's lock (with owned keys) and sorted outside it.
/// Thread safety: as CBaseHashTableIterator_MT.
class QX_API CBaseHashTableSortedIterator_MT : public CBaseHashTableSortedIterator {
 public:
  CBaseHashTableSortedIterator_MT(CBaseHashTable_MT& table, unsigned long flags,
                                  int (*compare)(const void*, const void*)) noexcept;
  ~CBaseHashTableSortedIterator_MT() override;

  const void* nextElement() noexcept;
  const unsigned char* nextKey(unsigned int* length) noexcept;
};

/// A list iterator over a CBaseList_MT: attaching, each step, restart and
/// the release at destruction hold the list's lock, never the time between
/// steps. Other threads may change the list meanwhile; an insertion or
/// removal before the iterator's position moves it with its element.
/// It cannot be copied.
/// Thread safety: one iterator belongs to one thread.
class QX_API CBaseListIterator_MT : public CBaseListIterator {
 public:
  explicit CBaseListIterator_MT(CBaseList_MT& list) noexcept;
  CBaseListIterator_MT(const CBaseListIterator_MT&) = delete;
  CBaseListIterator_MT& operator=(const CBaseListIterator_MT&) = delete;
  ~CBaseListIterator_MT() override;

  /// Null when not attached; otherwise the base step under the list's lock.
  const void* nextElement() noexcept;
  /// The base restart under the list's lock, when attached.
  void restart() noexcept;
};

/// A thread-safe table from string keys (with their NUL, as in
/// CCStringHashTable) to CCString objects that the table creates and owns.
/// Add and Replace store a new CCString holding the value (an empty one for
/// a null value); GetCCStringPtr returns the stored object itself, valid
/// while its entry is neither removed nor replaced (hold LockMT() while
/// using it). Copying the table, or walking it with an iterator without
/// HASH_ITER_NOCOPY, makes new CCString copies; the stored objects stay the
/// table's. A null key: CBR_INVALID_PARAMETER (GetCCStringPtr: null); no
/// memory for a CCString: CBR_ERROR, recorded.
/// Thread safety: every public operation may be called from any thread.
class QX_API CCStringPtrHashTable_MT : public CBaseHashTable_MT {
 public:
  CCStringPtrHashTable_MT(int size = 97, float maxLoad = 0.75) noexcept;
  /// A copy of every entry of `other` (new CCString objects).
  CCStringPtrHashTable_MT(const CCStringPtrHashTable_MT& other) noexcept;
  /// Destroys every stored CCString under the lock.
  ~CCStringPtrHashTable_MT() override;

  /// The table assignment (new CCString objects), under this table's lock.
  CCStringPtrHashTable_MT& operator=(const CCStringPtrHashTable_MT& other) noexcept;

  /// Stores a new CCString(value) under `key`; CBR_ALREADY_EXISTS when the
  /// key is present (nothing is kept of the new value).
  CBaseResult Add(const char* key, const char* value) noexcept;
  /// Stores a new CCString(value) in place of any earlier one, which is
  /// destroyed.
  CBaseResult Replace(const char* key, const char* value) noexcept;
  /// Removes the entry; its CCString is destroyed.
  CBaseResult Remove(const char* key) noexcept;
  /// The stored CCString of `key`, or null.
  CCString* GetCCStringPtr(const char* key) const noexcept;

 protected:
  /// A new CCString copy of the CCString at `data`; null when memory is short.
  void* CopyData(const void* data) override;
  /// Destroys a CCString, under the lock.
  void FreeData(void* data) override;
};

#endif  // __cplusplus
