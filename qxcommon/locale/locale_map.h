// qxcommon/locale/locale_map.h — language tag to runtime locale name.
#pragma once

#include <stddef.h>

namespace qx::locale {

/// The runtime locale name for `tag` into `out` (`cap` bytes): the locale
/// file's entry, else the built-in table's; "" (the system default) for a
/// null, empty or unknown tag. An unknown tag is recorded in the locale file
/// (see locale.h). True when a name or an empty entry was found.
bool MapLanguageTag(const char* tag, char* out, size_t cap) noexcept;

/// The locale file's path in Windows form; "" before start-up.
const char* LocaleFilePath() noexcept;

/// Built-in rows, for tests.
[[nodiscard]] int BuiltInCount() noexcept;

}  // namespace qx::locale
