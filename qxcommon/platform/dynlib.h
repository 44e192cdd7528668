// qxcommon/platform/dynlib.h — dynamic libraries.
//
// A library is named without its suffix, as on Windows ("kernel32"); here
// the suffix is ".so". A plain name is looked up as name.so, then as
// libname.so, each first in the executable's directory and then through the
// dynamic loader's own search (LD_LIBRARY_PATH, the run path, the system's
// directories), never in the current directory. A name holding a directory
// ('/' or '\') is a path: path.so, then lib + its last component + ".so" in
// the same directory.
#pragma once

namespace qx::platform {

/// The handle of the loaded library, or null when no candidate loads (or
/// for a null or empty name). Symbols are bound now and kept local.
[[nodiscard]] void* OpenLibrary(const char* name) noexcept;

/// The address of `symbol` in `library`, or null when it is not exported.
[[nodiscard]] void* FindSymbol(void* library, const char* symbol) noexcept;

/// Releases one reference to `library`: true when the loader accepted it.
bool CloseLibrary(void* library) noexcept;

}  // namespace qx::platform
