// qxcommon/containers/list.cpp — positional list of data pointers.
//
// Elements are pointer-wide records of a CFastList (initial capacity 1,
// doubling). Attached iterators are moved with the elements: an insertion
// or removal at or before an iterator's position shifts it by one, so a walk
// neither skips nor repeats an element while the list changes under it.
#include <string.h>

#include <qxcommon/containers.h>

#include "frame/memory.h"
#include "frame/sticky.h"

namespace {

constexpr float kElementGrowth = 2.0f;

void* PointerAt(const CFastList& elements, int index) noexcept {
  const unsigned char* record = elements.Get(index);
  if (record == nullptr) return nullptr;
  void* p;
  memcpy(&p, record, sizeof p);
  return p;
}

}  // namespace

CBaseList::CBaseList() noexcept
    : iteratorTable(nullptr), iteratorCapacity(-1), elements(sizeof(void*), 1, kElementGrowth) {}

CBaseList::CBaseList(int iterators) noexcept
    : iteratorTable(nullptr), iteratorCapacity(-1), elements(sizeof(void*), 1, kElementGrowth) {
  (void)CreateIteratorTable(iterators);
}

CBaseList::CBaseList(const CBaseList& other) noexcept
    : ValidityChecker(),
      CBaseState(),
      iteratorTable(nullptr),
      iteratorCapacity(-1),
      elements(sizeof(void*), 1, kElementGrowth) {
  Copy(other);
}

CBaseList::~CBaseList() {
  RemoveAll();
  DetachIterators();
  qx::Free(iteratorTable);
}

CBaseList& CBaseList::operator=(const CBaseList& other) noexcept {
  Copy(other);
  return *this;
}

void* CBaseList::CopyData(const void* data) { return const_cast<void*>(data); }

void CBaseList::FreeData(void*) {}

// --- Iterator slots ----------------------------------------------------------------

void CBaseList::DetachIterators() noexcept {
  if (iteratorTable == nullptr) return;
  for (int i = 0; i < iteratorCapacity; ++i) {
    CBaseListIterator* it = iteratorTable[i];
    if (it == nullptr) continue;
    if (it->current != nullptr) FreeData(it->current);
    it->current = nullptr;
    it->list = nullptr;
    it->position = -2;
    it->slot = -1;
    iteratorTable[i] = nullptr;
  }
}

void CBaseList::ShiftIterators(int from, int by) noexcept {
  if (iteratorTable == nullptr) return;
  const int size = Size();
  for (int i = 0; i < iteratorCapacity; ++i) {
    CBaseListIterator* it = iteratorTable[i];
    if (it == nullptr || it->position < from) continue;
    int p = it->position + by;
    if (p < -1) p = -1;
    if (p > size) p = size;
    it->position = p;
  }
}

CBaseResult CBaseList::CreateIteratorTable(int iterators) noexcept {
  DetachIterators();
  qx::Free(iteratorTable);
  iteratorTable = nullptr;
  iteratorCapacity = iterators;
  if (iterators < 1) return CBR_SUCCESS;
  iteratorTable = static_cast<CBaseListIterator**>(
      qx::Calloc(static_cast<size_t>(iterators), sizeof(CBaseListIterator*)));
  if (iteratorTable == nullptr) return qx::RecordOutOfMemory(*this);
  return CBR_SUCCESS;
}

// --- Elements ----------------------------------------------------------------------

CBaseResult CBaseList::Add(int index, const void* data) noexcept {
  return qx::Sticky(*this, [&]() -> CBaseResult {
    if (index < 0 || data == nullptr) return CBR_INVALID_PARAMETER;
    void* stored = CopyData(data);
    if (stored == nullptr) return CBR_ERROR;
    const int at = index < Size() ? index : Size();
    if (elements.Add(at, reinterpret_cast<const unsigned char*>(&stored)) != CBR_SUCCESS) {
      FreeData(stored);
      return CBR_ERROR;
    }
    if (iteratorTable != nullptr) ShiftIterators(at, +1);
    return CBR_SUCCESS;
  });
}

CBaseResult CBaseList::AddHead(const void* data) noexcept { return Add(0, data); }

CBaseResult CBaseList::AddTail(const void* data) noexcept { return Add(Size(), data); }

CBaseResult CBaseList::Replace(int index, const void* data) noexcept {
  if (index >= Size()) return Add(index, data);
  return qx::Sticky(*this, [&]() -> CBaseResult {
    if (index < 0 || data == nullptr) return CBR_INVALID_PARAMETER;
    void* stored = CopyData(data);
    if (stored == nullptr) return CBR_ERROR;
    // In place: an iterator standing on or after the element must not see
    // the list move, or it would return an element twice.
    auto* record = const_cast<unsigned char*>(elements.Get(index));
    void* old;
    memcpy(&old, record, sizeof old);
    memcpy(record, &stored, sizeof stored);
    FreeData(old);
    return CBR_SUCCESS;
  });
}

CBaseResult CBaseList::Remove(int index) noexcept {
  if (index < 0 || index >= Size() || Get(index) == nullptr) return CBR_NOT_FOUND;
  void* stored = PointerAt(elements, index);
  ShiftIterators(index, -1);
  (void)elements.Remove(index);
  FreeData(stored);
  return CBR_SUCCESS;
}

CBaseResult CBaseList::RemoveHead() noexcept { return Remove(0); }

CBaseResult CBaseList::RemoveTail() noexcept { return Remove(Size() - 1); }

CBaseResult CBaseList::RemoveAll() noexcept {
  // Directly on the records: Remove refuses in a failed state, and this must
  // work in any state.
  while (elements.Size() > 0) {
    const int last = elements.Size() - 1;
    void* stored = PointerAt(elements, last);
    (void)elements.Remove(last);
    FreeData(stored);
  }
  if (iteratorTable != nullptr)
    for (int i = 0; i < iteratorCapacity; ++i)
      if (iteratorTable[i] != nullptr) iteratorTable[i]->position = -1;
  return CBR_SUCCESS;
}

void CBaseList::Copy(const CBaseList& source) noexcept {
  if (&source == this) return;
  // A failure already recorded here must not be hidden by the assignment.
  if (!isValidState()) return;
  if (!source.isValidState()) {
    SetState(source.GetState());
    return;
  }
  if (CreateIteratorTable(source.iteratorCapacity) != CBR_SUCCESS) return;
  RemoveAll();
  const int n = source.Size();
  for (int i = 0; i < n; ++i)
    if (AddTail(source.Get(i)) != CBR_SUCCESS) return;
}
