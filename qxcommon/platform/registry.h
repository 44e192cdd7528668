// qxcommon/platform/registry.h — the machine registry (RegCreateKeyExA,
// RegSetValueExA, RegCloseKey) as a small file store.
//
// The store is the directory $QXCOMMON_REGISTRY_DIR (default
// /var/lib/qxcommon/registry, created when missing); like the machine hive
// it needs write access, and it works without the library being started.
// Each key path is one file in that directory, named by EncodeKeyPath; its
// text is INI-style,
//
//   [KEY PATH]
//   name=dword:00000007
//   name=sz:TEXT
//
// with '%', control characters and DEL in names and texts written as %XX.
// Every change rewrites the file through a temporary file renamed over it,
// so a reader sees the old values or the new, never a part.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace qx::platform {

/// The store file name of `keyPath` into `out` (`cap` bytes): the path
/// folded to lower case (A-Z only), each byte outside [a-z0-9 _.-], and a
/// '.' that starts a component, written as %XX (so '\' is %5C), then
/// ".key". No result holds '/' or is "." or "..", whatever the source text
/// says, and distinct folded paths give distinct names. The length, or 0
/// when `keyPath` is null or the name and its NUL do not fit (or exceed 240
/// bytes, to stay within a directory entry).
size_t EncodeKeyPath(const char* keyPath, char* out, size_t cap) noexcept;

/// Creates or opens the key `keyPath` of the machine hive; a handle, or null
/// when the path cannot be encoded, the store cannot be made or written, or
/// memory is short.
void* RegistryCreateKey(const char* keyPath) noexcept;

/// Sets value `name` of `key`: `type` 4 (REG_DWORD, `size` 4) or 1 (REG_SZ,
/// the text up to its NUL or `size` bytes). False for bad arguments or a
/// write that failed (the stored file then unchanged).
bool RegistrySetValue(void* key, const char* name, uint32_t type, const void* data,
                      uint32_t size) noexcept;

/// Releases a handle; null is ignored.
void RegistryCloseKey(void* key) noexcept;

}  // namespace qx::platform
