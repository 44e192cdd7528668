// qxcommon/platform/paths.h — paths at the operating-system boundary.
//
// The library speaks Windows-form paths (backslashes, an optional drive);
// only this service turns them into the form the system opens, and every
// call that hands a path to the system (open, stat, mkdir, unlink, rename,
// chmod, truncate, opendir) goes through it. Paths that come from the system
// (the current directory, HOME, the temporary directory) are turned back
// into Windows form by ToLibraryForm.
//
// A consequence: a Linux name that contains a backslash cannot be reached
// through the library, since every backslash is a separator here.
#pragma once

#include <limits.h>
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

/// A Windows-form path translated for one system call, held on the stack
/// (PATH_MAX bytes). ok() is false for a null or empty path and for one whose
/// translation does not fit: such a path is refused, never cut.
class NativePath {
 public:
  explicit NativePath(const char* path) noexcept : ok_(TranslatePath(path, buf_, sizeof buf_)) {}
  NativePath(const NativePath&) = delete;
  NativePath& operator=(const NativePath&) = delete;

  [[nodiscard]] bool ok() const noexcept { return ok_; }
  [[nodiscard]] const char* c_str() const noexcept { return buf_; }

 private:
  char buf_[PATH_MAX];
  bool ok_;
};

/// Turns a system path into Windows form in place: every '/' becomes '\'.
/// Returns `path` (null for null).
char* ToLibraryForm(char* path) noexcept;

}  // namespace qx::platform
