// qxcommon/scheduler/runtimes.cpp — the run-time list: every scheduled
// function, the one due first at the head.
#include <qxcommon/scheduler.h>
#include <string.h>

#include "frame/memory.h"
#include "scheduler/keys.h"

namespace qx::sched {

bool FoldKey(const char* key, CCString& out) noexcept {
  out = key;
  char* p = out.GetPointer();
  if (p == nullptr) return key[0] == '\0';
  for (; *p != '\0'; ++p) *p = FoldKeyChar(*p);
  return true;
}

}  // namespace qx::sched

namespace {

// By each function's earliest due moment. An item without rules (which the
// list refuses to store) and a null item sort as equal, never dereferenced.
int CompareItems(const void* a, const void* b) {
  if (a == nullptr || b == nullptr) return 0;
  const symbolic_time_rep* ra = static_cast<const __list_of_runtimes_item*>(a)->times.Get(0);
  const symbolic_time_rep* rb = static_cast<const __list_of_runtimes_item*>(b)->times.Get(0);
  if (ra == nullptr || rb == nullptr) return 0;
  return ra->time < rb->time ? -1 : (ra->time > rb->time ? 1 : 0);
}

}  // namespace

__list_of_runtimes_item::__list_of_runtimes_item() noexcept = default;

__list_of_runtimes_item::__list_of_runtimes_item(const __list_of_runtimes_item& other) noexcept {
  *this = other;
}

__list_of_runtimes_item::~__list_of_runtimes_item() = default;

__list_of_runtimes_item& __list_of_runtimes_item::operator=(
    const __list_of_runtimes_item& other) noexcept {
  if (this == &other) return *this;
  name = other.name;
  times = other.times;
  // The name's assignment cannot report; a copy that lost its name must not
  // pass for a whole one.
  if (strcmp(name, other.name) != 0) times.SetState(CBR_ERROR);
  return *this;
}

__SortedListOfRuntimes::__SortedListOfRuntimes() noexcept : CSortedBaseList(CompareItems, 0) {}

__SortedListOfRuntimes::__SortedListOfRuntimes(const __SortedListOfRuntimes& other) noexcept
    : CSortedBaseList(CompareItems, 0) {
  *this = other;
}

__SortedListOfRuntimes::~__SortedListOfRuntimes() { RemoveAll(); }

__SortedListOfRuntimes& __SortedListOfRuntimes::operator=(
    const __SortedListOfRuntimes& other) noexcept {
  if (this != &other) {
    RemoveAll();
    Copy(other);
    SetCompare(CompareItems);
  }
  return *this;
}

void* __SortedListOfRuntimes::CopyData(const void* data) {
  if (data == nullptr) return nullptr;
  const auto* source = static_cast<const __list_of_runtimes_item*>(data);
  __list_of_runtimes_item* copy = qx::New<__list_of_runtimes_item>();
  if (copy == nullptr) return nullptr;
  *copy = *source;
  // A partial copy would be ordered by a rule it may not hold: refuse it.
  if (copy->times.GetState() != CBR_SUCCESS || copy->times.Size() == 0 ||
      copy->times.Size() != source->times.Size()) {
    qx::Delete(copy);
    return nullptr;
  }
  return copy;
}

void __SortedListOfRuntimes::FreeData(void* data) {
  qx::Delete(static_cast<__list_of_runtimes_item*>(data));
}

CBaseResult __SortedListOfRuntimes::AddTime(__list_of_runtimes_item& item) noexcept {
  if (item.times.Size() == 0) return CBR_INVALID_PARAMETER;
  return AddInOrder(&item);
}

__list_of_runtimes_item* __SortedListOfRuntimes::FindTime(const char* key) const noexcept {
  const int index = FindTimeIndex(key);
  return index < 0 ? nullptr : Get(index);
}

int __SortedListOfRuntimes::FindTimeIndex(const char* key) const noexcept {
  if (key == nullptr) return -1;
  const int n = Size();
  for (int i = 0; i < n; ++i) {
    const __list_of_runtimes_item* item = Get(i);
    if (item != nullptr && qx::sched::KeyEquals(item->name, key)) return i;
  }
  return -1;
}
