// qxcommon/strings/utf8_paths.h — the choice between the UTF-8 coder's
// vector and scalar paths (a test seam: both must give the same bytes).
#pragma once

namespace qx {

/// Selects the vector path (when the CPU has it) or the scalar one for every
/// later call of xUTF8ToUnicode / xUnicodeToUTF8 in the process; returns
/// whether the vector path is now in use. By default it is used when present.
bool UtfVectorPath(bool on) noexcept;

}  // namespace qx
