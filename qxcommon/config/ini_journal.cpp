// qxcommon/config/ini_journal.cpp — the journal of pending operations.
//
// Each operation is one block: the record, then its strings with their NULs.
#include "config/ini_journal.h"

#include <string.h>

#include "frame/memory.h"

namespace qx {

bool IniJournal::Append(IniOpKind kind, const char* section, const char* key,
                        const char* value) noexcept {
  const size_t ls = strlen(section) + 1;
  // A null string takes no bytes and stays null in the record, while an empty one takes 1 for its
  // NUL: section "ab", key "k" and a null value need 3 + 2 + 0.
  const size_t lk = key != nullptr ? strlen(key) + 1 : 0;
  const size_t lv = value != nullptr ? strlen(value) + 1 : 0;
  auto* op = static_cast<IniOperation*>(Malloc(sizeof(IniOperation) + ls + lk + lv));
  // Nothing is linked yet, so the journal stays as it was.
  if (op == nullptr) return false;
  char* text = reinterpret_cast<char*>(op + 1);
  memcpy(text, section, ls);
  op->section = text;
  op->key = nullptr;
  op->value = nullptr;
  if (key != nullptr) {
    memcpy(text + ls, key, lk);
    op->key = text + ls;
  }
  if (value != nullptr) {
    memcpy(text + ls + lk, value, lv);
    op->value = text + ls + lk;
  }
  op->kind = kind;
  op->next = nullptr;
  if (tail_ != nullptr) tail_->next = op; else head_ = op;
  tail_ = op;
  return true;
}

void IniJournal::DropLast() noexcept {
  if (head_ == nullptr) return;
  // A lone operation has no predecessor: the walk below would run past the end of the list.
  if (head_ == tail_) {
    Free(head_);
    head_ = tail_ = nullptr;
    return;
  }
  IniOperation* p = head_;
  while (p->next != tail_) p = p->next;
  Free(tail_);
  p->next = nullptr;
  tail_ = p;
}

void IniJournal::Clear() noexcept {
  while (head_ != nullptr) {
    IniOperation* next = head_->next;
    Free(head_);
    head_ = next;
  }
  // Append tests tail_, not head_: a stale pointer here would make it write into a freed block.
  tail_ = nullptr;
}

}  // namespace qx
