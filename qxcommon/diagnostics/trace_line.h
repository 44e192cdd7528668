// qxcommon/diagnostics/trace_line.h — the text of one trace line.
#pragma once

#include <stdarg.h>

#include <qxcommon/strings.h>

namespace qx::diag {

/// "(%12s:%-4d)[%-8s] " with the base name of `file` (its first 12
/// characters; null: empty), `line` and `category` (null: the formatter's
/// "(null)"), then `format` with `args`, the whole cut at 0x10000
/// characters, into `text`. False when memory for the line could not be
/// obtained: the text is then not the whole line.
bool BuildTraceLine(CCString& text, const char* category, const char* file, int line, const char* format,
                    va_list args) noexcept __attribute__((format(printf, 5, 0)));

}  // namespace qx::diag
