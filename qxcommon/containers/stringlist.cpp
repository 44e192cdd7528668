// qxcommon/containers/stringlist.cpp — owned string lists; splitting and
// joining delimited and NUL-separated text.
//
// Splitting at delimiters:
//   - a delimiter is matched only when the rest of the text is at least as
//     long as it, so matching never reads past the text's NUL
//   - an empty delimiter is skipped: it would match everywhere without
//     moving the cursor, and the split would never end
//   - a piece that cannot be appended does not stop the split; the first
//     failing append is the result, so a caller never mistakes a short list
//     for a complete one
#include <stdint.h>
#include <string.h>

#include <qxcommon/containers.h>

#include "containers/asciicase.h"
#include "frame/memory.h"

// --- CCStringList ------------------------------------------------------------------

CCStringList::CCStringList() noexcept : CSortedBaseList(comparechar, 0) {}

CCStringList::CCStringList(const CCStringList& other) noexcept : CSortedBaseList(comparechar, 0) { *this = other; }

CCStringList::~CCStringList() { RemoveAll(); }

CCStringList& CCStringList::operator=(const CCStringList& other) noexcept {
  if (&other != this) CSortedBaseList::operator=(other);
  return *this;
}

void* CCStringList::CopyData(const void* data) {
  if (data == nullptr) return nullptr;
  const size_t n = strlen(static_cast<const char*>(data));
  void* copy = qx::Malloc(n + 1);
  if (copy != nullptr) memcpy(copy, data, n + 1);
  return copy;
}

void CCStringList::FreeData(void* data) { qx::Free(data); }

CBaseResult CCStringList::AddTail(const char* text) noexcept {
  if (text == nullptr) return CBR_INVALID_PARAMETER;
  return CBaseList::AddTail(text);
}

CBaseResult CCStringList::AddTail(const void* data) noexcept { return AddTail(static_cast<const char*>(data)); }

int CCStringList::Find(const char* text) const noexcept {
  if (text == nullptr || *text == '\0') return -1;
  const int n = Size();
  for (int i = 0; i < n; ++i) {
    const char* s = Get(i);
    if (s != nullptr && strcmp(s, text) == 0) return i;
  }
  return -1;
}

int CCStringList::FindI(const char* text) const noexcept {
  if (text == nullptr || *text == '\0') return -1;
  const int n = Size();
  for (int i = 0; i < n; ++i) {
    const char* s = Get(i);
    if (s != nullptr && qx::AsciiCaseCompare(s, text) == 0) return i;
  }
  return -1;
}

void CCStringList::RemoveDuplicates() noexcept {
  for (int i = 0; i < Size(); ++i) {
    const char* s = Get(i);
    if (s == nullptr) return;  // failed list: Get answers nothing
    for (int j = i + 1; j < Size();) {
      const char* t = Get(j);
      if (t != nullptr && strcmp(s, t) == 0) {
        if (Remove(j) != CBR_SUCCESS) return;
      } else {
        ++j;
      }
    }
  }
}

// --- CCDelimitedStringList -----------------------------------------------------------

CCDelimitedStringList::CCDelimitedStringList() noexcept = default;

CCDelimitedStringList::CCDelimitedStringList(const CCDelimitedStringList& other) noexcept : CCStringList() {
  *this = other;
}

CCDelimitedStringList::~CCDelimitedStringList() = default;

CCDelimitedStringList& CCDelimitedStringList::operator=(const CCDelimitedStringList& other) noexcept {
  if (&other == this) return *this;
  CCStringList::operator=(other);
  joined = other.joined;
  return *this;
}

CBaseResult CCDelimitedStringList::Add(const char* text, const char* delimiter) noexcept {
  if (text == nullptr || delimiter == nullptr) return CBR_INVALID_PARAMETER;
  return Split(text, nullptr, delimiter);
}

CBaseResult CCDelimitedStringList::Add(const char* text, const CCStringList& delimiters) noexcept {
  return _ParseDelimListWithString(text, delimiters);
}

CBaseResult CCDelimitedStringList::Add(int index, const char* text) noexcept { return CBaseList::Add(index, text); }

CBaseResult CCDelimitedStringList::AddNULDelim(const char* text) noexcept { return _ParseDelimListWithNUL(text); }

CBaseResult CCDelimitedStringList::Replace(int index, const char* text) noexcept {
  return CBaseList::Replace(index, text);
}

CBaseResult CCDelimitedStringList::RemoveEmpties() noexcept {
  CBaseResult last = CBR_SUCCESS;
  for (int i = Size() - 1; i >= 0; --i) {
    const char* s = Get(i);
    if (s != nullptr && *s == '\0') last = Remove(i);
  }
  return last;
}

const char* CCDelimitedStringList::GetDelimitedList(const char* delimiter) noexcept {
  if (delimiter == nullptr || *delimiter == '\0') return nullptr;
  // A failed list answers no element: joining nothing would pass for the
  // text of an empty list.
  if (!isValidState()) return nullptr;
  // The delimiter may be (a part of) the text about to be rewritten.
  CCString ownDelimiter;
  const auto at = reinterpret_cast<uintptr_t>(delimiter);
  const auto text = reinterpret_cast<uintptr_t>(static_cast<const char*>(joined));
  if (at >= text && at <= text + joined.Length()) {
    if (ownDelimiter.Copy(delimiter) != 0) return nullptr;
    delimiter = ownDelimiter;
  }
  if (joined.Copy("") != 0) return nullptr;
  const int n = Size();
  for (int i = 0; i < n; ++i) {
    if (joined.Concat(Get(i)) != 0) return nullptr;
    if (i + 1 < n && joined.Concat(delimiter) != 0) return nullptr;
  }
  return joined;
}

CBaseResult CCDelimitedStringList::_ParseDelimListWithNUL(const char* text) noexcept {
  if (text == nullptr) return CBR_INVALID_PARAMETER;
  // The pieces are NUL-terminated where they lie and appending copies them,
  // so no work copy is needed; reading stops at the NUL after a piece's NUL.
  CBaseResult result = CBR_SUCCESS;
  for (const char* piece = text;;) {
    const size_t n = strlen(piece);
    const CBaseResult r = AddTail(piece);
    if (r != CBR_SUCCESS && result == CBR_SUCCESS) result = r;
    piece += n + 1;
    if (*piece == '\0') break;
  }
  return result;
}

CBaseResult CCDelimitedStringList::_ParseDelimListWithString(const char* text,
                                                             const CCStringList& delimiters) noexcept {
  if (text == nullptr) return CBR_INVALID_PARAMETER;
  return Split(text, &delimiters, nullptr);
}

CBaseResult CCDelimitedStringList::Split(const char* text, const CCStringList* delimiters,
                                         const char* delimiter) noexcept {
  const size_t length = strlen(text);
  char* work = static_cast<char*>(qx::Malloc(length + 1));
  if (work == nullptr) return CBR_ERROR;
  memcpy(work, text, length + 1);
  // Fixed before the first append: the delimiter list may be this list.
  const int count = delimiters != nullptr ? delimiters->Size() : 1;
  const size_t singleLength = delimiter != nullptr ? strlen(delimiter) : 0;
  CBaseResult result = CBR_SUCCESS;
  auto append = [&](const char* piece) {
    const CBaseResult r = AddTail(piece);
    if (r != CBR_SUCCESS && result == CBR_SUCCESS) result = r;
  };
  char* const end = work + length;
  char* start = work;
  char* cursor = work;
  while (cursor < end) {
    bool matched = false;
    for (int k = 0; k < count; ++k) {
      const char* d = delimiters != nullptr ? delimiters->Get(k) : delimiter;
      if (d == nullptr) continue;
      const size_t dLength = delimiters != nullptr ? strlen(d) : singleLength;
      if (dLength == 0 || dLength > static_cast<size_t>(end - cursor) || memcmp(cursor, d, dLength) != 0) continue;
      *cursor = '\0';
      append(start);
      cursor += dLength;
      start = cursor;
      matched = true;
    }
    if (!matched) ++cursor;
  }
  append(start);
  qx::Free(work);
  return result;
}
