// qxcommon/config/ini_writer.h — the canonical text of a file record.
#pragma once

#include "frame/bytebuf.h"
#include "config/ini_records.h"

namespace qx {

/// Appends the file's text to `out`: sections in ascending byte order of
/// their lower-cased names, "[name]" CR LF, the entry texts in ascending
/// order of their lower-cased keys each with CR LF, then an empty line.
/// 0, or 1 when memory ran out (`out` then holds part of the text).
[[nodiscard]] int WriteIniText(CIniFile& file, ByteBuffer& out) noexcept;

}  // namespace qx
