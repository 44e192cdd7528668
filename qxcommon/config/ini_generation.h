// qxcommon/config/ini_generation.h — a count of changes to the settings cache.
//
// Callers that keep something derived from cached values (the locale
// functions keep each tag's resolved locale) compare this count instead of
// asking the cache again: while it stands still, no value the cache would
// answer has changed in memory. It moves on every read of a file's text,
// every value set or deleted, every record dropped and every creation or
// destruction of the cache. Changes on the disk that no read has brought in
// yet are not counted: those are found only by asking the cache.
#pragma once

#include <stdint.h>

#include <atomic>

namespace qx {

inline std::atomic<uint64_t> g_ini_generation{0};

/// The count; acquire, so that what a reader derives after reading it is no
/// older than the changes counted.
inline uint64_t IniGeneration() noexcept { return g_ini_generation.load(std::memory_order_acquire); }

/// Counts one change; the cache's lock is held.
inline void BumpIniGeneration() noexcept { g_ini_generation.fetch_add(1, std::memory_order_acq_rel); }

}  // namespace qx
