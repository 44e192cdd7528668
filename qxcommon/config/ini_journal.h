// qxcommon/config/ini_journal.h — operations not yet written to a file.
//
// Changes made while a file cannot be written at once (disk access off, or
// a write that failed) are kept here in order, so that they can be replayed
// over a fresh read of the file when it is finally written: other
// processes' changes made meanwhile survive, and for one key the last
// writer wins.
#pragma once

#include <stddef.h>

namespace qx {

enum class IniOpKind : unsigned char { kSet, kDeleteKey, kDeleteSection };

struct IniOperation {
  IniOperation* next;
  IniOpKind kind;
  const char* section;
  const char* key;    // null for kDeleteSection
  const char* value;  // null unless kSet
};

class IniJournal {
 public:
  IniJournal() noexcept = default;
  ~IniJournal() { Clear(); }
  IniJournal(const IniJournal&) = delete;
  IniJournal& operator=(const IniJournal&) = delete;

  /// Appends a copy of the operation; false when memory is short.
  [[nodiscard]] bool Append(IniOpKind kind, const char* section, const char* key,
                            const char* value) noexcept;
  /// Removes the operation appended last (after it could not be applied).
  void DropLast() noexcept;
  void Clear() noexcept;
  [[nodiscard]] bool empty() const noexcept { return head_ == nullptr; }
  [[nodiscard]] const IniOperation* first() const noexcept { return head_; }

 private:
  IniOperation* head_ = nullptr;
  IniOperation* tail_ = nullptr;
};

}  // namespace qx
