// qxcommon/config/ini_parse.h — settings-file text into a file record.
#pragma once

#include <stddef.h>

#include "config/ini_records.h"

namespace qx {

/// Parses the whole file content `data` (`size` bytes) into `file`'s
/// sections (added to those present). 0 when done; 1 when memory ran out
/// (the sections read so far stay). The bytes are read only within `size`.
[[nodiscard]] int ParseIniText(CIniFile& file, const unsigned char* data, size_t size) noexcept;

}  // namespace qx
