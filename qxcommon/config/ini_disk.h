// qxcommon/config/ini_disk.h — the file operations of the settings cache.
//
// Paths come in Windows form and are translated at each system call. A
// file is replaced, never rewritten in place: the new text goes to a
// temporary file in the same directory, which is synced and renamed over
// the old one while the caller still holds the old one open denying all
// access, and the directory is synced after the rename.
#pragma once

#include <stdio.h>

#include <qxcommon/strings.h>

#include "frame/bytebuf.h"
#include "config/ini_records.h"

namespace qx {

/// An open settings file.
struct IniHandle {
  int fd = -1;
};

enum class IniOpen { kOk, kMissing, kDirectory, kFailed };

/// Opens an existing file for reading, denying other writers (waiting up to
/// 10 s for them). kMissing when nothing is at the path.
[[nodiscard]] IniOpen OpenForReading(const char* path, IniHandle* h) noexcept;
/// Opens the file for reading and writing, denying all other access (waiting
/// up to 10 s), creating it when missing and never truncating it.
[[nodiscard]] IniOpen OpenForUpdate(const char* path, IniHandle* h) noexcept;
void CloseIniHandle(IniHandle* h) noexcept;

/// The stamp of what is at `path` now (exists false when nothing is);
/// false when the path cannot even be examined.
[[nodiscard]] bool StampOfPath(const char* path, IniStamp* stamp) noexcept;
/// StampOfPath for a path already in the system's form.
[[nodiscard]] bool StampOfSystemPath(const char* sys, IniStamp* stamp) noexcept;
/// The stamp of an open file; false when fstat fails.
[[nodiscard]] bool StampOfFd(int fd, IniStamp* stamp) noexcept;
/// True when `path` names a directory.
[[nodiscard]] bool IsDirectoryPath(const char* path) noexcept;

/// The whole content of `fd` from its start, appended to `out`. 0; 1 when
/// memory ran out; 2 on a read error.
[[nodiscard]] int ReadWholeFile(int fd, ByteBuffer& out) noexcept;

/// Replaces the file at `path` by `bytes` as described above, with the
/// permissions of the held file `held_fd`; the new file's stamp goes to
/// `stamp`. Temporaries of the file left by writers that died are removed
/// first. 0; 2 when any step failed before the rename (the old file is
/// then untouched and no temporary is left) or the directory sync failed
/// after it.
[[nodiscard]] int ReplaceFileContent(const char* path, int held_fd, const ByteBuffer& bytes,
                                     IniStamp* stamp) noexcept;

/// The cache key of `path`: translated, with repeated slashes and "./"
/// components removed. False for a path that cannot be translated.
[[nodiscard]] bool NormalisedIniKey(const char* path, CCString& key) noexcept;

}  // namespace qx
