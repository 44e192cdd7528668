// qxcommon/platform/locales.h — runtime locale objects and the process locale.
//
// The library never switches the process locale for one operation (every
// other thread would see the foreign locale in the middle of its own work):
// it opens a locale object by name and hands it to the C library's _l
// functions. Keeping the opened objects is the caller's business
// (locale/tag_locale.h keeps them per name).
#pragma once

#include <locale.h>
#include <stddef.h>

namespace qx::platform {

/// Opens the locale `name` for every category ("": the system default,
/// from LANG / LC_*); null when it does not open. The caller frees the
/// object with freelocale().
[[nodiscard]] locale_t OpenLocale(const char* name) noexcept;

/// Sets the process locale to the system default (setlocale(LC_ALL, ""))
/// and copies its name into `out` (`cap` bytes, cut to fit); the name's
/// length, 0 when the runtime gives none.
size_t SetProcessLocaleToDefault(char* out, size_t cap) noexcept;

}  // namespace qx::platform
