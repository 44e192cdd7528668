// qxcommon/platform/paths.h — paths at the operating-system boundary.
//
// The library speaks Windows-form paths (backslashes, an optional drive);
// only this service turns them into the form the system opens. It is the
// seed of the path translator: today it converts paths going out; paths
// coming in from the system are converted by the file utilities later.
#pragma once

#include <stddef.h>
#include <stdio.h>

namespace qx::platform {

/// Translates `path` into `out` (`out_size` bytes, counting the NUL): every
/// backslash becomes a slash; a leading drive "X:" becomes the directory in
/// $QXCOMMON_DRIVE_X (letter upper-cased) when set and non-empty, else "/".
/// Forward slashes pass unchanged. False, with `out` empty, for a null or
/// empty path or when the result does not fit.
[[nodiscard]] bool TranslatePath(const char* path, char* out, size_t out_size) noexcept;

/// Opens the translated `path` with fopen(`mode`) when it names an existing
/// regular file; null otherwise (missing file, a directory, a path too long).
/// For reading only: creating files and directories is the file layer's.
[[nodiscard]] FILE* OpenExistingFile(const char* path, const char* mode) noexcept;

}  // namespace qx::platform
