// qxcommon/locale/tag_locale.cpp — a language tag's locale, cheaply, per call.
//
// Lifetime of the opened locales: every TagLocale that uses one counts
// itself in g_holders for its whole life, and the clean-up frees only when
// that count is 0. A remembered locale is used only after the count was
// raised and the epoch then read unchanged; the clean-up moves the epoch
// before it reads the count (both sequentially consistent), so either the
// caller sees the new epoch and maps for real, or the clean-up sees the
// caller and waits. Mapping for real raises the count under the table
// lock, which the clean-up holds while it frees.
#include "locale/tag_locale.h"

#include <langinfo.h>
#include <sched.h>
#include <string.h>
#include <time.h>

#include <atomic>

#include "config/ini_generation.h"
#include "locale/locale_map.h"
#include "platform/locales.h"
#include "threads/global_lock.h"

namespace qx::locale {
namespace {

struct Opened {
  char name[64];
  LocaleInfo info;
  bool owns;  // false: the name did not open and borrows the default's
};

constexpr int kMaxOpened = 32;

GlobalLock g_table_lock;
// Guarded by g_table_lock.
Opened g_opened[kMaxOpened];
int g_count = 0;

std::atomic<int> g_holders{0};
std::atomic<uint64_t> g_epoch{1};
std::atomic<int64_t> g_fresh_until{0};

struct Memo {
  char tag[32];
  const LocaleInfo* info;  // null: an empty slot
  uint64_t epoch;
  uint64_t generation;
};

constexpr int kMemos = 4;
thread_local Memo t_memo[kMemos];
thread_local unsigned t_next = 0;

int64_t CoarseMs() noexcept {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

bool SameTag(const char* memo, const char* tag) noexcept {
  for (int i = 0;; ++i) {
    if (memo[i] != tag[i]) return false;
    if (memo[i] == '\0') return true;
  }
}

LocaleInfo Describe(locale_t h) noexcept {
  LocaleInfo info{h, false, false};
  if (h == LC_GLOBAL_LOCALE) return info;
  // A word item comes back in the pointer's low 32 bits. Without rules the
  // C library's own strcoll_l/wcscoll_l compare with strcmp/wcscmp.
  const auto rules = static_cast<uint32_t>(
      reinterpret_cast<uintptr_t>(nl_langinfo_l(_NL_COLLATE_NRULES, h)));
  info.bytewise = rules == 0;
  const char* set = nl_langinfo_l(CODESET, h);
  info.asciiSame = set != nullptr && (strcmp(set, "UTF-8") == 0 || strcmp(set, "ANSI_X3.4-1968") == 0 ||
                                      strncmp(set, "ISO-8859-", 9) == 0);
  return info;
}

// Table lock held. The slot of `name`, opened when new; null when every
// slot is taken (or the name does not fit one).
const Opened* Find(const char* name) noexcept {
  for (int i = 0; i < g_count; ++i) {
    if (strcmp(g_opened[i].name, name) == 0) return &g_opened[i];
  }
  const size_t len = strlen(name);
  if (len >= sizeof g_opened[0].name || g_count == kMaxOpened) return nullptr;
  const locale_t h = qx::platform::OpenLocale(name);
  LocaleInfo info;
  bool owns = true;
  if (h != static_cast<locale_t>(nullptr)) {
    info = Describe(h);
  } else {
    owns = false;
    const Opened* fallback = *name != '\0' ? Find("") : nullptr;
    info = fallback != nullptr ? fallback->info : Describe(LC_GLOBAL_LOCALE);
    if (g_count == kMaxOpened) return fallback;  // the default took the last slot
  }
  Opened& o = g_opened[g_count++];
  memcpy(o.name, name, len + 1);
  o.info = info;
  o.owns = owns;
  return &o;
}

}  // namespace

TagLocale::TagLocale(const char* tag) noexcept {
  if (tag == nullptr) tag = "";
  g_holders.fetch_add(1, std::memory_order_seq_cst);
  const uint64_t epoch = g_epoch.load(std::memory_order_seq_cst);
  const uint64_t generation = IniGeneration();
  if (CoarseMs() < g_fresh_until.load(std::memory_order_relaxed)) {
    for (const Memo& m : t_memo) {
      if (m.info != nullptr && m.epoch == epoch && m.generation == generation && SameTag(m.tag, tag)) {
        info_ = m.info;
        holding_ = true;
        return;
      }
    }
  }
  g_holders.fetch_sub(1, std::memory_order_release);
  MapForReal(tag);
}

void TagLocale::MapForReal(const char* tag) noexcept {
  // Read before the mapping: a change that lands while it runs makes the
  // memo below stale at once, never right for a changed file.
  const uint64_t generation = IniGeneration();
  const int64_t now = CoarseMs();
  char name[128];
  (void)MapLanguageTag(tag, name, sizeof name);
  GlobalLockGuard guard(g_table_lock);
  const Opened* o = Find(name);
  if (o == nullptr) {
    // Every slot taken: this call's own object, or the default's slot.
    const locale_t h = qx::platform::OpenLocale(name);
    if (h != static_cast<locale_t>(nullptr)) {
      own_ = Describe(h);
      owned_ = true;
      info_ = &own_;
      return;
    }
    o = Find("");
    if (o == nullptr) {
      own_ = Describe(LC_GLOBAL_LOCALE);
      info_ = &own_;
      return;
    }
  }
  g_holders.fetch_add(1, std::memory_order_seq_cst);
  holding_ = true;
  info_ = &o->info;
  const size_t len = strlen(tag);
  if (len < sizeof t_memo[0].tag) {
    Memo& m = t_memo[t_next++ % kMemos];
    memcpy(m.tag, tag, len + 1);
    m.info = info_;
    m.epoch = g_epoch.load(std::memory_order_relaxed);
    m.generation = generation;
  }
  int64_t until = g_fresh_until.load(std::memory_order_relaxed);
  while (until < now + kFreshMs &&
         !g_fresh_until.compare_exchange_weak(until, now + kFreshMs, std::memory_order_relaxed)) {
  }
}

TagLocale::~TagLocale() {
  if (holding_) g_holders.fetch_sub(1, std::memory_order_release);
  if (owned_) freelocale(own_.handle);
}

void ForgetTagLocales() noexcept {
  g_epoch.fetch_add(1, std::memory_order_seq_cst);
  g_fresh_until.store(0, std::memory_order_relaxed);
}

void ReleaseTagLocales() noexcept {
  GlobalLockGuard guard(g_table_lock);
  g_epoch.fetch_add(1, std::memory_order_seq_cst);
  g_fresh_until.store(0, std::memory_order_relaxed);
  while (g_holders.load(std::memory_order_seq_cst) != 0) sched_yield();
  for (int i = 0; i < g_count; ++i) {
    if (g_opened[i].owns) freelocale(g_opened[i].info.handle);
  }
  g_count = 0;
}

}  // namespace qx::locale
