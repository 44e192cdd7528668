// qxcommon/platform/locales.cpp — runtime locales per thread.
//
// Opening a locale reads its files every time, so each name is opened once
// and the object kept; names that fail are kept too, so a language that is
// not installed costs one failed open per process, not one per call.
//
// The objects are freed only by ReleaseLocales(), which takes the
// write side of a reader-writer lock that every live scope holds for
// reading: no thread can be left running under a freed locale.
#include "platform/locales.h"

#include <pthread.h>
#include <string.h>

#include "platform/threads.h"

// glibc's newlocale keeps a copy of LOCPATH that it never frees, once per
// locale it loads from there; the leak checker of sanitized builds is told
// to look away while it runs (the hooks exist only in such builds).
extern "C" void __lsan_disable() __attribute__((weak));
extern "C" void __lsan_enable() __attribute__((weak));

namespace qx::platform {
namespace {

struct CachedLocale {
  char name[64];
  locale_t handle;  // null: the name did not open
};

constexpr int kMaxCached = 64;

pthread_rwlock_t g_in_use = PTHREAD_RWLOCK_INITIALIZER;
StaticMutex g_table_lock;
CachedLocale g_table[kMaxCached];
int g_count = 0;

locale_t Open(const char* name) noexcept {
  if (__lsan_disable != nullptr) __lsan_disable();
  const locale_t h = newlocale(LC_ALL_MASK, name, static_cast<locale_t>(nullptr));
  if (__lsan_enable != nullptr) __lsan_enable();
  return h;
}

// The cached object for `name`, opening it when new. `*owned` is set when
// the table is full and the caller must free the object itself.
locale_t Find(const char* name, bool* owned) noexcept {
  *owned = false;
  const size_t len = strlen(name);
  g_table_lock.Lock();
  for (int i = 0; i < g_count; ++i) {
    if (strcmp(g_table[i].name, name) == 0) {
      const locale_t h = g_table[i].handle;
      g_table_lock.Unlock();
      return h;
    }
  }
  const locale_t h = Open(name);
  if (len < sizeof g_table[0].name && g_count < kMaxCached) {
    memcpy(g_table[g_count].name, name, len + 1);
    g_table[g_count].handle = h;
    ++g_count;
  } else {
    *owned = h != static_cast<locale_t>(nullptr);
  }
  g_table_lock.Unlock();
  return h;
}

}  // namespace

ThreadLocaleScope::ThreadLocaleScope(const char* name) noexcept : exact_(false) {
  pthread_rwlock_rdlock(&g_in_use);
  if (name == nullptr) name = "";
  bool owned = false;
  locale_t h = Find(name, &owned);
  owned_ = owned;
  if (h != static_cast<locale_t>(nullptr)) {
    exact_ = true;
  } else if (*name != '\0') {
    h = Find("", &owned);
    owned_ = owned;
  }
  if (h == static_cast<locale_t>(nullptr)) h = LC_GLOBAL_LOCALE;
  current_ = h;
  previous_ = uselocale(h);
}

ThreadLocaleScope::~ThreadLocaleScope() {
  uselocale(previous_);
  if (owned_) freelocale(current_);
  pthread_rwlock_unlock(&g_in_use);
}

void ReleaseLocales() noexcept {
  pthread_rwlock_wrlock(&g_in_use);
  g_table_lock.Lock();
  for (int i = 0; i < g_count; ++i) {
    if (g_table[i].handle != static_cast<locale_t>(nullptr)) freelocale(g_table[i].handle);
  }
  g_count = 0;
  g_table_lock.Unlock();
  pthread_rwlock_unlock(&g_in_use);
}

size_t SetProcessLocaleToDefault(char* out, size_t cap) noexcept {
  const char* name = setlocale(LC_ALL, "");
  if (cap == 0) return 0;
  out[0] = '\0';
  if (name == nullptr) return 0;
  size_t n = strlen(name);
  if (n >= cap) n = cap - 1;
  memcpy(out, name, n);
  out[n] = '\0';
  return n;
}

}  // namespace qx::platform
