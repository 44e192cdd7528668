// qxcommon/platform/module.h — module file names.
//
// A module handle is null (the executable), a dlopen handle, or
// LibraryModule() (this library itself). Names are handed back in Windows
// form: every '/' becomes '\'.
#pragma once

#include <stddef.h>

namespace qx::platform {

/// The handle that designates this library's own file.
[[nodiscard]] void* LibraryModule() noexcept;

/// The full file name of `module` into `out` (`cap` bytes, counting the
/// NUL). The name's length; 0 when it cannot be found or when it and its NUL
/// do not fit, and then `out` holds an empty text (when cap > 0). Never a
/// truncated name. A dlopen handle whose name is empty is the executable.
[[nodiscard]] size_t ModuleFileName(void* module, char* out, size_t cap) noexcept;

namespace testing {

/// Makes `path` (a Linux path; the caller keeps it alive) the executable's
/// file name; null restores the real one.
void SetExecutablePath(const char* path) noexcept;

}  // namespace testing
}  // namespace qx::platform
