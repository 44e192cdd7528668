// qxcommon/containers/listiterator.cpp — head-to-tail walk over a CBaseList.
//
// An iterator is attached exactly while it holds a slot of its list's table
// (list non-null, slot >= 0); whatever its state, it empties that slot when
// it goes, so the list never points at a destroyed iterator.
#include <qxcommon/containers.h>

CBaseListIterator::CBaseListIterator() noexcept : list(nullptr), position(-2), slot(-1), current(nullptr) {}

CBaseListIterator::CBaseListIterator(CBaseList& list_) noexcept
    : list(nullptr), position(-2), slot(-1), current(nullptr) {
  Construct(list_);
}

CBaseListIterator::CBaseListIterator(const CBaseListIterator& other) noexcept
    : ValidityChecker(), CBaseState(), list(nullptr), position(-2), slot(-1), current(nullptr) {
  *this = other;
}

CBaseListIterator::~CBaseListIterator() { Detach(); }

void CBaseListIterator::Detach() noexcept {
  if (current != nullptr) {
    if (list != nullptr) list->FreeData(current);
    current = nullptr;
  }
  if (list != nullptr && slot >= 0 && slot < list->iteratorCapacity && list->iteratorTable != nullptr &&
      list->iteratorTable[slot] == this)
    list->iteratorTable[slot] = nullptr;
  list = nullptr;
  slot = -1;
  position = -2;
}

void CBaseListIterator::Construct(CBaseList& list_) noexcept {
  Detach();
  if (!list_.isValidState()) {
    SetState(list_.GetState());
    return;
  }
  if (list_.iteratorTable != nullptr) {
    for (int i = 0; i < list_.iteratorCapacity; ++i) {
      if (list_.iteratorTable[i] == nullptr) {
        list_.iteratorTable[i] = this;
        list = &list_;
        slot = i;
        position = -1;
        return;
      }
    }
  }
  SetState(CBR_NO_ITERATOR_SLOT);
}

CBaseListIterator& CBaseListIterator::operator=(const CBaseListIterator& other) noexcept {
  if (&other == this || !isValidState()) return *this;
  if (!other.isValidState()) {
    SetState(other.GetState());
    return *this;
  }
  if (other.list == nullptr) {
    SetState(CBR_INVALID_PARAMETER);
    return *this;
  }
  CBaseList* target = other.list;
  const int at = other.position;
  Detach();
  Construct(*target);
  if (list != nullptr) position = at;
  return *this;
}

const void* CBaseListIterator::nextElement() noexcept {
  if (!isValidState()) return nullptr;
  if (current != nullptr) {
    if (list != nullptr) list->FreeData(current);
    current = nullptr;
  }
  if (list == nullptr) return nullptr;
  // The position stops just past the end, so it never runs into the
  // "not attached" range however often the caller asks.
  const int size = list->Size();
  if (position >= size - 1) {
    position = size;
    return nullptr;
  }
  ++position;
  const void* stored = list->Get(position);
  if (stored == nullptr) return nullptr;  // the list has failed
  current = list->CopyData(stored);
  if (current == nullptr) {
    // Not the end of the list: the caller may reset the state and get this
    // element again.
    --position;
    SetState(CBR_ERROR);
  }
  return current;
}

void CBaseListIterator::restart() noexcept {
  if (list != nullptr) position = -1;
}
