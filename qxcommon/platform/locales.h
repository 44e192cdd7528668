// qxcommon/platform/locales.h — runtime locales per thread.
//
// The library's interface selects a runtime locale by name for one
// operation and puts the system default back afterwards. Switching the
// process locale would let every other thread see the foreign locale in the
// middle of its own work, so the operation runs instead under a locale
// object made the calling thread's own (uselocale) for its duration; the
// process locale is never touched by it.
//
// Locale objects are opened once per name and kept until ReleaseLocales()
// (the library's clean-up). A name that does not open is remembered as
// such, and operations under it run under the system default ("": the
// LANG / LC_* settings of the environment), or, when even that does not
// open, under the process locale.
#pragma once

#include <locale.h>
#include <stddef.h>

namespace qx::platform {

/// Makes the locale `name` (null or "": the system default) the calling
/// thread's locale for the object's lifetime, and puts back the thread's
/// previous locale at its end. While any such object is alive,
/// ReleaseLocales() waits. Objects may nest on one thread.
class ThreadLocaleScope {
 public:
  explicit ThreadLocaleScope(const char* name) noexcept;
  ~ThreadLocaleScope();
  ThreadLocaleScope(const ThreadLocaleScope&) = delete;
  ThreadLocaleScope& operator=(const ThreadLocaleScope&) = delete;

  /// The locale in force (never null: LC_GLOBAL_LOCALE at worst).
  [[nodiscard]] locale_t handle() const noexcept { return current_; }
  /// True when `name` itself opened (false: the default stands in).
  [[nodiscard]] bool exact() const noexcept { return exact_; }

 private:
  locale_t previous_;
  locale_t current_;
  bool exact_;
  bool owned_ = false;  // opened for this scope alone (the cache was full)
};

/// Frees every cached locale object and forgets the names that did not
/// open; waits until no ThreadLocaleScope is alive.
void ReleaseLocales() noexcept;

/// Sets the process locale to the system default (setlocale(LC_ALL, ""))
/// and copies its name into `out` (`cap` bytes, cut to fit); the name's
/// length, 0 when the runtime gives none.
size_t SetProcessLocaleToDefault(char* out, size_t cap) noexcept;

}  // namespace qx::platform
