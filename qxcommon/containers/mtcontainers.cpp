// qxcommon/containers/mtcontainers.cpp — the hash table, the list and their
// iterators under a per-object re-entrant lock.
//
// Each operation holds the container's lock for its own duration only. The
// iterators lock the container they were built on (their table or list
// pointer is always one of these classes, so the downcast is exact) for the
// snapshot or attachment, for each step and for their release, never
// between steps. Size and Length lock too: an unlocked read of a count that
// another thread is writing is a data race, even if a stale value is fine.
#include <qxcommon/containers.h>

namespace {

// Holds a container's lock for one scope.
class Hold {
 public:
  // LockMT works through a const reference, so const operations such as Get and Size can lock too.
  // The lock is re-entrant: a caller may hold it around several calls that must act as one.
  explicit Hold(const CMultiThreaded& m) noexcept : m_(m) { m_.LockMT(); }
  ~Hold() { m_.UnlockMT(); }
  // A copy would call UnlockMT a second time for a single LockMT.
  Hold(const Hold&) = delete;
  Hold& operator=(const Hold&) = delete;

 private:
  const CMultiThreaded& m_;
};

// Nothing is checked at run time: the cast relies on the iterators' constructors taking a
// CBaseHashTable_MT, and table is dereferenced, so the stepping methods test it for null first.
const CMultiThreaded& LockOf(CBaseHashTable* table) noexcept { return *static_cast<CBaseHashTable_MT*>(table); }

}  // namespace

// --- CBaseHashTable_MT -----------------------------------------------------------------

CBaseHashTable_MT::CBaseHashTable_MT(int size, float load) noexcept : CBaseHashTable(size, load) {}

// The new table gets a lock of its own, not the source's; the contents arrive through the
// assignment.
CBaseHashTable_MT::CBaseHashTable_MT(const CBaseHashTable_MT& other) noexcept : CBaseHashTable(1), CMultiThreaded() {
  *this = other;
}

CBaseHashTable_MT::~CBaseHashTable_MT() = default;

CBaseHashTable_MT& CBaseHashTable_MT::operator=(const CBaseHashTable_MT& other) noexcept {
  if (&other == this) return *this;
  Hold h(*this);
  Copy(other);
  return *this;
}

CBaseResult CBaseHashTable_MT::Add(const void* data, const unsigned char* key, unsigned int length) noexcept {
  Hold h(*this);
  return CBaseHashTable::Add(data, key, length);
}

CBaseResult CBaseHashTable_MT::Add(const void* data, const unsigned char* key) noexcept {
  Hold h(*this);
  return CBaseHashTable::Add(data, key);
}

CBaseResult CBaseHashTable_MT::Replace(const void* data, const unsigned char* key, unsigned int length) noexcept {
  Hold h(*this);
  return CBaseHashTable::Replace(data, key, length);
}

CBaseResult CBaseHashTable_MT::Replace(const void* data, const unsigned char* key) noexcept {
  Hold h(*this);
  return CBaseHashTable::Replace(data, key);
}

const void* CBaseHashTable_MT::Get(const unsigned char* key, unsigned int length) const noexcept {
  Hold h(*this);
  return CBaseHashTable::Get(key, length);
}

const void* CBaseHashTable_MT::Get(const unsigned char* key) const noexcept {
  Hold h(*this);
  return CBaseHashTable::Get(key);
}

CBaseResult CBaseHashTable_MT::Remove(const unsigned char* key, unsigned int length) noexcept {
  Hold h(*this);
  return CBaseHashTable::Remove(key, length);
}

CBaseResult CBaseHashTable_MT::Remove(const unsigned char* key) noexcept {
  Hold h(*this);
  return CBaseHashTable::Remove(key);
}

CBaseResult CBaseHashTable_MT::RemoveAll() noexcept {
  Hold h(*this);
  return CBaseHashTable::RemoveAll();
}

CBaseResult CBaseHashTable_MT::Shrink() noexcept {
  Hold h(*this);
  return CBaseHashTable::Shrink();
}

int CBaseHashTable_MT::Size() const noexcept {
  Hold h(*this);
  return CBaseHashTable::Size();
}

CBaseResult CBaseHashTable_MT::GetKeys(CBaseHashKey* keys, int count) noexcept {
  Hold h(*this);
  return CBaseHashTable::GetKeys(keys, count, 0);
}

// --- CBaseList_MT ------------------------------------------------------------------------

CBaseList_MT::CBaseList_MT(int iterators) noexcept : CBaseList(iterators) {}

CBaseList_MT::CBaseList_MT(const CBaseList_MT& other) noexcept : CBaseList(), CMultiThreaded() { *this = other; }

// h ends with this body, before the base parts are destroyed, so there is still a lock to release.
// The RemoveAll in CBaseList's destructor then finds no elements.
CBaseList_MT::~CBaseList_MT() {
  Hold h(*this);
  CBaseList::RemoveAll();
}

// When both lists are in a valid state, Copy rebuilds the iterator table with the source's number
// of slots. That detaches the iterators of this list, and their nextElement returns null from then
// on.
CBaseList_MT& CBaseList_MT::operator=(const CBaseList_MT& other) noexcept {
  if (&other == this) return *this;
  Hold h(*this);
  Copy(other);
  return *this;
}

CBaseResult CBaseList_MT::Add(int index, const void* data) noexcept {
  Hold h(*this);
  return CBaseList::Add(index, data);
}

CBaseResult CBaseList_MT::AddHead(const void* data) noexcept {
  Hold h(*this);
  return CBaseList::AddHead(data);
}

// The base reads Size() and passes it to Add, and one hold covers both. Otherwise a thread that
// had read 3 could insert at 3 after another had appended a fourth element, and land before it.
CBaseResult CBaseList_MT::AddTail(const void* data) noexcept {
  Hold h(*this);
  return CBaseList::AddTail(data);
}

CBaseResult CBaseList_MT::Replace(int index, const void* data) noexcept {
  Hold h(*this);
  return CBaseList::Replace(index, data);
}

CBaseResult CBaseList_MT::Remove(int index) noexcept {
  Hold h(*this);
  return CBaseList::Remove(index);
}

CBaseResult CBaseList_MT::RemoveHead() noexcept {
  Hold h(*this);
  return CBaseList::RemoveHead();
}

// The hold keeps the index Size() - 1 valid until Remove uses it. On an empty list it is -1, which
// gives CBR_NOT_FOUND.
CBaseResult CBaseList_MT::RemoveTail() noexcept {
  Hold h(*this);
  return CBaseList::RemoveTail();
}

CBaseResult CBaseList_MT::RemoveAll() noexcept {
  Hold h(*this);
  return CBaseList::RemoveAll();
}

// The hold covers the lookup only; the caller uses the pointer after it has ended.
const void* CBaseList_MT::Get(int index) const noexcept {
  Hold h(*this);
  return CBaseList::Get(index);
}

int CBaseList_MT::Size() const noexcept {
  Hold h(*this);
  return CBaseList::Size();
}

int CBaseList_MT::Length() const noexcept {
  Hold h(*this);
  return CBaseList::Length();
}

// --- Hash-table iterators ---------------------------------------------------------------

CBaseHashTableIterator_MT::CBaseHashTableIterator_MT(CBaseHashTable_MT& table_, unsigned long flags_) noexcept
    : CBaseHashTableIterator(table_, flags_, NoSnapshot{}) {
  // The base is built with NoSnapshot because an initializer runs before h can exist; Init then
  // does its work with the table locked.
  Hold h(table_);
  Init(table_, flags_, true);
}

CBaseHashTableIterator_MT::~CBaseHashTableIterator_MT() {
  Hold h(LockOf(table));
  Release();
}

const void* CBaseHashTableIterator_MT::nextElement() noexcept {
  if (table == nullptr) return nullptr;
  Hold h(LockOf(table));
  return CBaseHashTableIterator::nextElement();
}

const unsigned char* CBaseHashTableIterator_MT::nextKey(unsigned int* length) noexcept {
  if (table == nullptr) return nullptr;
  Hold h(LockOf(table));
  return CBaseHashTableIterator::nextKey(length);
}

CBaseHashTableSortedIterator_MT::CBaseHashTableSortedIterator_MT(CBaseHashTable_MT& table_, unsigned long flags_,
                                                                 int (*compare)(const void*, const void*)) noexcept
    : CBaseHashTableSortedIterator(table_, flags_, NoSnapshot{}) {
  {
    // The inner braces end the hold before Sort, so other threads need not wait for the sorting
    // and its calls to compare.
    Hold h(table_);
    Init(table_, flags_, true);
  }
  Sort(compare);  // the iterator's own records
}

CBaseHashTableSortedIterator_MT::~CBaseHashTableSortedIterator_MT() {
  Hold h(LockOf(table));
  Release();
}

const void* CBaseHashTableSortedIterator_MT::nextElement() noexcept {
  if (table == nullptr) return nullptr;
  Hold h(LockOf(table));
  return CBaseHashTableSortedIterator::nextElement();
}

const unsigned char* CBaseHashTableSortedIterator_MT::nextKey(unsigned int* length) noexcept {
  if (table == nullptr) return nullptr;
  Hold h(LockOf(table));
  return CBaseHashTableSortedIterator::nextKey(length);
}

// --- List iterator -------------------------------------------------------------------------

CBaseListIterator_MT::CBaseListIterator_MT(CBaseList_MT& list_) noexcept : CBaseListIterator() {
  // Finding an empty slot and claiming it must be one step, or two iterators could take the same
  // one. On a list built with 2 slots, a third simultaneous iterator stays unattached with
  // CBR_NO_ITERATOR_SLOT.
  Hold h(list_);
  Construct(list_);
}

// A null list means there is no slot to empty. Otherwise h keeps its own reference to the
// container, so the unlock still works after Detach has set list to null.
CBaseListIterator_MT::~CBaseListIterator_MT() {
  if (list == nullptr) return;
  Hold h(*static_cast<CBaseList_MT*>(list));
  Detach();
}

// The base frees the previous element and copies the next one under this hold, so overrides of
// CopyData and FreeData run with the list locked.
const void* CBaseListIterator_MT::nextElement() noexcept {
  if (list == nullptr) return nullptr;
  Hold h(*static_cast<CBaseList_MT*>(list));
  return CBaseListIterator::nextElement();
}

// Locked because insertions and removals by other threads also write position.
void CBaseListIterator_MT::restart() noexcept {
  if (list == nullptr) return;
  Hold h(*static_cast<CBaseList_MT*>(list));
  CBaseListIterator::restart();
}
