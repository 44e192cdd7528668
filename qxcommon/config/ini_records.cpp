// qxcommon/config/ini_records.cpp — sections and entries of a cached file.
#include "config/ini_records.h"

#include <string.h>

#include "config/ini_generation.h"
#include "frame/memory.h"

namespace qx {

// --- Entries -------------------------------------------------------------------

const char* CIniSection::GetValue(const char* key) noexcept {
  if (key == nullptr || *key == '\0') return nullptr;
  const char* text = entries.Get(key);
  if (text == nullptr) {
    // A failed fold records an error; a read must not poison later work.
    if (entries.GetState() != CBR_SUCCESS) entries.SetState(CBR_SUCCESS);
    return nullptr;
  }
  const char* eq = strchr(text, '=');
  return eq != nullptr ? eq + 1 : nullptr;
}

CBaseResult CIniSection::SetValue(const char* key, const char* value) noexcept {
  if (key == nullptr || *key == '\0' || value == nullptr) return CBR_INVALID_PARAMETER;
  const size_t lk = strlen(key);
  const size_t lv = strlen(value);
  // The entry text is checked by its length: a short copy must never be
  // stored as if it were the whole "key=value".
  if (line.Copy(key) != 0 || line.Concat("=") != 0 || line.Concat(value) != 0 ||
      line.Length() != lk + 1 + lv) {
    return CBR_ERROR;
  }
  const CBaseResult r = entries.Replace(key, line);
  if (r == CBR_ERROR) entries.SetState(CBR_SUCCESS);
  return r;
}

CBaseResult CIniSection::RemoveKey(const char* key) noexcept {
  if (key == nullptr) return CBR_INVALID_PARAMETER;
  const CBaseResult r = entries.Remove(key);
  if (r == CBR_ERROR) entries.SetState(CBR_SUCCESS);
  return r;
}

// --- Sections --------------------------------------------------------------------

void* CIniFile::CopyData(const void*) { return New<CIniSection>(); }

void CIniFile::FreeData(void* data) { Delete(static_cast<CIniSection*>(data)); }

bool CIniFile::Fold(const char* name) noexcept {
  if (name == nullptr || *name == '\0') return false;
  if (lowerName.Copy(name) != 0) return false;
  char* p = lowerName.GetPointer();
  if (p == nullptr) return false;
  for (; *p != '\0'; ++p) *p = AsciiLowerChar(*p);
  return true;
}

CIniSection* CIniFile::FindSection(const char* name) noexcept {
  if (!Fold(name)) return nullptr;
  const auto* key = reinterpret_cast<const unsigned char*>(lowerName.GetPointer());
  return static_cast<CIniSection*>(const_cast<void*>(Get(key, lowerName.Length() + 1)));
}

CIniSection* CIniFile::FindOrAddSection(const char* name, bool* added) noexcept {
  if (added != nullptr) *added = false;
  // Only a fold that succeeded names the section: after a failed one the
  // work buffer still holds the previous name, another section.
  if (!Fold(name)) return nullptr;
  const auto* key = reinterpret_cast<const unsigned char*>(lowerName.GetPointer());
  const unsigned int length = lowerName.Length() + 1;
  if (CIniSection* s = static_cast<CIniSection*>(const_cast<void*>(Get(key, length)))) return s;
  const CBaseResult r = Add(this, key, length);
  // A growth failure after placing the entry still leaves it usable; any
  // other failure leaves nothing behind. Either way the table works on.
  if (r != CBR_SUCCESS) SetState(CBR_SUCCESS);
  auto* s = static_cast<CIniSection*>(const_cast<void*>(Get(key, length)));
  if (added != nullptr) *added = s != nullptr;
  return s;
}

CBaseResult CIniFile::RemoveSection(const char* name) noexcept {
  if (name == nullptr || *name == '\0') return CBR_INVALID_PARAMETER;
  if (!Fold(name)) return CBR_ERROR;
  return Remove(reinterpret_cast<const unsigned char*>(lowerName.GetPointer()),
                lowerName.Length() + 1);
}

int CIniFile::Apply(const IniOperation& op) noexcept {
  BumpIniGeneration();
  switch (op.kind) {
    case IniOpKind::kSet: {
      bool added = false;
      CIniSection* s = FindOrAddSection(op.section, &added);
      if (s == nullptr) return 1;
      const CBaseResult r = s->SetValue(op.key, op.value);
      if (r == CBR_SUCCESS) return 0;
      // A section made for this change goes with it: a failed write leaves
      // no empty section behind to be written out with the next change.
      if (added) (void)RemoveSection(op.section);
      return static_cast<int>(r);
    }
    case IniOpKind::kDeleteKey: {
      CIniSection* s = FindSection(op.section);
      if (s != nullptr) s->RemoveKey(op.key);
      return 0;
    }
    case IniOpKind::kDeleteSection:
      RemoveSection(op.section);
      return 0;
  }
  return 2;
}

// --- The cache ---------------------------------------------------------------------

void* CIniFileTable::CopyData(const void*) { return New<CIniFile>(); }

void CIniFileTable::FreeData(void* data) { Delete(static_cast<CIniFile*>(data)); }

}  // namespace qx
