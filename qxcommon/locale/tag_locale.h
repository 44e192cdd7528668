// qxcommon/locale/tag_locale.h — a language tag's locale, cheaply, per call.
//
// Sorting a list calls locale_strcoll thousands of times with one tag.
// Mapping the tag each time means the locale lock, a read of the locale file
// through the settings cache (a stat of the file) and a search of the
// opened locales: some twenty times the cost of the comparison itself. So
// each thread remembers the last few tags it mapped and their locales, and
// uses a remembered one while all of these hold:
//   - the settings cache has not changed since (its change count,
//     config/ini_generation.h): a value written through the cache, by this
//     or any thread, is seen by the next call;
//   - some call mapped a tag for real (and so checked the locale file on
//     the disk) less than kFreshMs ago: a change made to the file by another
//     program is seen by every call that starts kFreshMs after it, well
//     inside the second within which the cache promises to notice it;
//   - the locale functions have not been started or cleaned up since.
// A tag not remembered is always mapped for real.
//
// Opened locales live until ReleaseTagLocales() (the locale clean-up), which
// waits until no TagLocale is alive.
#pragma once

#include <locale.h>
#include <stdint.h>

namespace qx::locale {

/// An opened locale and what its tables allow.
struct LocaleInfo {
  /// Never null: LC_GLOBAL_LOCALE when not even the system default opened.
  locale_t handle;
  /// Collation without rules: strcoll is strcmp there (and wcscoll wcscmp).
  bool bytewise;
  /// ASCII text is the same bytes in the locale's multibyte code set.
  bool asciiSame;
};

/// How long a real mapping vouches for remembered ones, in milliseconds.
constexpr int64_t kFreshMs = 100;

/// The locale of `tag` (null or "": the system default; a name that does
/// not open: the system default too), held for the object's lifetime.
class TagLocale {
 public:
  explicit TagLocale(const char* tag) noexcept;
  ~TagLocale();
  TagLocale(const TagLocale&) = delete;
  TagLocale& operator=(const TagLocale&) = delete;

  [[nodiscard]] const LocaleInfo& info() const noexcept { return *info_; }
  [[nodiscard]] locale_t handle() const noexcept { return info_->handle; }

 private:
  void MapForReal(const char* tag) noexcept;

  const LocaleInfo* info_ = nullptr;
  LocaleInfo own_{};   // opened for this call alone (every slot taken)
  bool owned_ = false;    // own_ is freed at the end
  bool holding_ = false;  // counted in the holders of the opened locales
};

/// Forgets every remembered mapping (the locale start-up).
void ForgetTagLocales() noexcept;

/// Frees every opened locale and forgets every mapping; waits until no
/// TagLocale is alive (the locale clean-up).
void ReleaseTagLocales() noexcept;

}  // namespace qx::locale
