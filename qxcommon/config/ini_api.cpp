// qxcommon/config/ini_api.cpp — the exported functions of the settings cache.
//
// One static lock guards the cache pointer and everything behind it. It is
// built before any code of the library runs and never destroyed, so a
// thread blocked on it while another thread destroys the cache wakes up to
// find the cache absent instead of a freed lock.
#include <limits.h>
#include <string.h>

#include <qxcommon/codecs.h>
#include <qxcommon/config.h>
#include <qxcommon/containers.h>
#include <qxcommon/strings.h>

#include "config/ini_generation.h"
#include "config/ini_records.h"
#include "frame/memory.h"
#include "threads/global_lock.h"

namespace qx {
namespace {

GlobalLock g_ini_lock;
CIniFileTable* g_cache = nullptr;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool HasLineEnd(const char* s) { return strpbrk(s, "\r\n") != nullptr; }
bool HasOuterBlank(const char* s) {
  const size_t n = strlen(s);
  return n > 0 && (IsBlank(s[0]) || IsBlank(s[n - 1]));
}

// Text the file format cannot carry back as it was written.
bool SectionNameOk(const char* s) {
  return *s != '\0' && !HasLineEnd(s) && strchr(s, ']') == nullptr && !HasOuterBlank(s);
}
bool KeyOk(const char* k) {
  return *k != '\0' && !HasLineEnd(k) && strchr(k, '=') == nullptr &&
         strchr("[;#:", *k) == nullptr && !HasOuterBlank(k);
}

// The value of a single-value read, after a check of the file; null when
// missing.
const char* Lookup(CIniFile& file, const char* section, const char* key) {
  if (section == nullptr || key == nullptr) return nullptr;
  if (file.Refresh() != 0) return nullptr;
  CIniSection* s = file.FindSection(section);
  return s != nullptr ? s->GetValue(key) : nullptr;
}

// The names or the value pieces into `list` (emptied first). The lock must
// be held.
void FillList(CIniFile& file, const char* section, const char* key, const char* defaultValue,
              CCDelimitedStringList& list) {
  list.RemoveAll();
  // Names never check the file for changes, but a file that could not be
  // read before is tried again, as for any read.
  if (!file.loaded && !file.justRead) (void)file.Load();
  if (section != nullptr && key != nullptr) {
    const char* v = Lookup(file, section, key);
    // A split that memory cut short is a failure the list records, never a
    // shorter value.
    if (list.Add(v != nullptr ? v : defaultValue, ";") != CBR_SUCCESS) list.SetState(CBR_ERROR);
    return;
  } else if (section == nullptr) {
    if (file.Size() > 0) {
      CBaseHashTableSortedIterator it(file, HASH_ITER_KEYS, nullptr);
      for (const unsigned char* name; (name = it.nextKey(nullptr)) != nullptr;) {
        list.AddTail(reinterpret_cast<const char*>(name));
      }
    }
  } else {
    CIniSection* s = file.FindSection(section);
    if (s != nullptr && s->entries.Size() > 0) {
      CCStringHashTableIterator it(s->entries, HASH_ITER_VALUES | HASH_ITER_NOCOPY);
      CCString name;
      for (const char* text; (text = it.nextValue()) != nullptr;) {
        const char* eq = strchr(text, '=');
        if (name.NCopy(text, static_cast<unsigned int>(eq != nullptr ? static_cast<size_t>(eq - text) : strlen(text))) == 0) {
          list.AddTail(name.GetPointer() != nullptr ? name.GetPointer() : "");
        }
      }
    }
  }
  if (list.Size() == 0) list.AddTail(defaultValue);
}

unsigned long JoinedLength(const CCStringList& list) {
  unsigned long n = 0;
  for (int i = 0; i < list.Size(); ++i) {
    const char* e = list.Get(i);
    n += (e != nullptr ? strlen(e) : 0) + (i > 0 ? 1 : 0);
  }
  return n;
}

unsigned long ListLocked(const char* section, const char* key, const char* defaultValue,
                         CCDelimitedStringList& list, const char* file) {
  if (g_cache == nullptr || defaultValue == nullptr || file == nullptr || *file == '\0') return 0;
  CIniFile* f = g_cache->FindFile(file);
  if (f == nullptr) {
    // No record for the file (memory): it reads as a file not loaded.
    list.RemoveAll();
    const CBaseResult r = section != nullptr && key != nullptr ? list.Add(defaultValue, ";")
                                                               : list.AddTail(defaultValue);
    if (r != CBR_SUCCESS) list.SetState(CBR_ERROR);
    return JoinedLength(list);
  }
  FillList(*f, section, key, defaultValue, list);
  return JoinedLength(list);
}

// The write operations proper; the lock is held. 0 = done.
int WriteLocked(CIniFile& f, const char* section, const char* key, const char* value) {
  int r = f.Refresh();
  if (r != 0) return r;
  if (section == nullptr) return f.Flush(true);
  if (!SectionNameOk(section) || (key != nullptr && !KeyOk(key)) ||
      (value != nullptr && HasLineEnd(value))) {
    return 2;
  }
  IniOpKind kind;
  if (key == nullptr) {
    if (value != nullptr) return 2;
    if (f.FindSection(section) == nullptr) return 0;
    kind = IniOpKind::kDeleteSection;
  } else if (value == nullptr) {
    if (f.FindSection(section) == nullptr) return 0;
    kind = IniOpKind::kDeleteKey;
  } else {
    CIniSection* s = f.FindSection(section);
    const char* current = s != nullptr ? s->GetValue(key) : nullptr;
    if (current != nullptr && strcmp(current, value) == 0) return 0;
    kind = IniOpKind::kSet;
  }
  // Journal first: a change in memory is never without its record.
  if (!f.journal.Append(kind, section, key, value)) return 1;
  const IniOperation* op = f.journal.first();
  while (op->next != nullptr) op = op->next;
  r = f.Apply(*op);
  if (r != 0) {
    f.journal.DropLast();
    return r;
  }
  f.dirty = 1;
  return f.Flush(false);
}

}  // namespace
}  // namespace qx

using qx::g_cache;
using qx::g_ini_lock;
using qx::GlobalLockGuard;

unsigned long xGetPrivateProfileStringList(const char* section, const char* key,
                                           const char* defaultValue, CCDelimitedStringList& list,
                                           const char* file) {
  GlobalLockGuard guard(g_ini_lock);
  return qx::ListLocked(section, key, defaultValue, list, file);
}

unsigned long xGetPrivateProfileCCString(const char* section, const char* key,
                                         const char* defaultValue, CCString& text,
                                         const char* file) {
  CCDelimitedStringList list;
  unsigned long n;
  {
    GlobalLockGuard guard(g_ini_lock);
    if (g_cache == nullptr || defaultValue == nullptr || file == nullptr || *file == '\0') return 0;
    n = qx::ListLocked(section, key, defaultValue, list, file);
  }
  if (list.Size() == 0 || !list.isValidState()) return 0;  // no whole record could be made
  const char* sep = section == nullptr ? "]" : (key == nullptr ? "=" : ";");
  const char* joined = list.GetDelimitedList(sep);
  text = joined != nullptr ? joined : "";
  return n;
}

QX_BEGIN_EXTERN_C

unsigned long xGetPrivateProfileString(const char* section, const char* key,
                                       const char* defaultValue, char* buffer,
                                       unsigned long size, const char* file) {
  if (buffer == nullptr || size == 0) return 0;
  // Buffer sizes beyond 32 bits are no different from 4 GiB for text.
  const size_t room = size > UINT_MAX ? UINT_MAX : static_cast<size_t>(size);
  if (defaultValue == nullptr || file == nullptr || *file == '\0') {
    buffer[0] = '\0';
    return 0;
  }
  if (section == nullptr || key == nullptr) {
    if (room == 1) {
      buffer[0] = '\0';
      return 0;
    }
    CCDelimitedStringList list;
    unsigned long n;
    {
      GlobalLockGuard guard(g_ini_lock);
      if (g_cache == nullptr) {
        buffer[0] = '\0';
        return 0;
      }
      n = qx::ListLocked(section, key, defaultValue, list, file);
    }
    if (n == 0 && list.Size() == 0) {
      buffer[0] = '\0';
      return 0;
    }
    size_t used = 0;
    for (int i = 0; i < list.Size() && used < room - 1; ++i) {
      const char* e = list.Get(i);
      if (e == nullptr) e = "";
      const size_t len = strlen(e);
      const size_t take = len < room - used - 1 ? len : room - used - 1;
      memcpy(buffer + used, e, take);
      buffer[used + take] = '\0';
      used += take + 1;
    }
    if (used < room - 1) {
      buffer[n] = '\0';
      buffer[n + 1] = '\0';
      return n + 1;
    }
    buffer[room - 2] = '\0';
    buffer[room - 1] = '\0';
    return static_cast<unsigned long>(room - 2);
  }
  GlobalLockGuard guard(g_ini_lock);
  if (g_cache == nullptr) {
    buffer[0] = '\0';
    return 0;
  }
  // A file the cache has no record for (memory ran out making one) reads as
  // a file not loaded: the default, never an empty text in its place.
  qx::CIniFile* f = g_cache->FindFile(file);
  const char* v = f != nullptr ? qx::Lookup(*f, section, key) : nullptr;
  v = v != nullptr ? NonwhiteConst(v) : defaultValue;
  StrNCpyIntoBuf(buffer, v, room - 1, room);
  Stripcr(buffer);
  return static_cast<unsigned long>(strlen(buffer));
}

int xGetPrivateProfileInt(const char* section, const char* key, int defaultValue,
                          const char* file) {
  char text[128];
  const unsigned long n = xGetPrivateProfileString(section, key, "", text, sizeof text, file);
  if (n == 0) return defaultValue;
  const char* p = NonwhiteConst(text);
  if (!((*p >= '0' && *p <= '9') || *p == '-' || *p == '+')) return defaultValue;
  return Safe_atoi(p);
}

int xWritePrivateProfileString(const char* section, const char* key, const char* value,
                               const char* file) {
  GlobalLockGuard guard(g_ini_lock);
  if (g_cache == nullptr) return 0;
  qx::CIniFile* f = g_cache->FindFile(file);
  if (f == nullptr) return 0;
  const int r = qx::WriteLocked(*f, section, key, value);
  if (section == nullptr && key == nullptr && value == nullptr) return 0;
  return r == 0 ? 1 : 0;
}

int xWritePrivateProfileInt(const char* section, const char* key, int value, const char* file) {
  if (section == nullptr || key == nullptr) return xWritePrivateProfileString(section, key, nullptr, file);
  char text[128];
  if (sprintfn(text, sizeof text, "%d", value) < 0) return 0;
  return xWritePrivateProfileString(section, key, text, file);
}

int _IniFlush(const char* file) {
  GlobalLockGuard guard(g_ini_lock);
  if (g_cache == nullptr) return 0;
  qx::CIniFile* f = g_cache->FindFile(file);
  if (f == nullptr) return 0;
  return f->Flush(false) == 0 ? 1 : 0;
}

int _IniDiskAccess(const char* file, int enable) {
  GlobalLockGuard guard(g_ini_lock);
  if (g_cache == nullptr || file == nullptr || *file == '\0') return 0;
  qx::CIniFile* f = g_cache->FindFile(file);
  if (f == nullptr) return 0;
  if (enable != 0) {
    // Write first, replayed over the file as it is now: the write itself
    // picks up what other processes changed meanwhile. A failed write keeps
    // its operations, which a check for changes would drop; so the check is
    // made only when nothing is pending.
    f->flags &= ~qx::kIniDiskAccessOff;
    (void)_IniFlush(file);
    if (f->journal.empty()) (void)f->Refresh();
  } else {
    f->flags |= qx::kIniDiskAccessOff;
  }
  return 1;
}

void _IniCleanup(void) {
  GlobalLockGuard guard(g_ini_lock);
  if (g_cache != nullptr) g_cache->Forget();
}

int IniCacheStartup(void) {
  GlobalLockGuard guard(g_ini_lock);
  if (g_cache == nullptr) {
    qx::BumpIniGeneration();
    g_cache = qx::New<qx::CIniFileTable>();
    // A table that could not make its buckets would fail every read that
    // follows; report the start-up as failed instead.
    if (g_cache != nullptr && !g_cache->isValidState()) {
      qx::Delete(g_cache);
      g_cache = nullptr;
    }
  }
  return g_cache != nullptr ? 1 : 0;
}

int IniCacheCleanup(void) {
  GlobalLockGuard guard(g_ini_lock);
  qx::Delete(g_cache);
  g_cache = nullptr;
  qx::BumpIniGeneration();
  return 1;
}

QX_END_EXTERN_C
