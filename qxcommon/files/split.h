// qxcommon/files/split.h — the textual split shared by the path functions.
#pragma once

#include <stddef.h>

namespace qx::files {

/// Where the parts of a path lie, as _splitpath cuts them: drive [0, dir),
/// directory [dir, name), file name [name, ext), extension [ext, len).
struct SplitOffsets {
  size_t dir;
  size_t name;
  size_t ext;
  size_t len;
};

inline bool IsSeparator(char c) noexcept { return c == '\\' || c == '/'; }

/// The split of the `len` bytes at `path`: a drive when the second byte is a
/// colon, the directory up to the last separator, the extension from the
/// last dot of the last component.
inline SplitOffsets SplitOffsetsOf(const char* path, size_t len) noexcept {
  SplitOffsets s{0, 0, len, len};
  if (len >= 2 && path[1] == ':') s.dir = s.name = 2;
  for (size_t i = s.dir; i < len; ++i) {
    if (IsSeparator(path[i])) s.name = i + 1;
  }
  for (size_t i = len; i > s.name; --i) {
    if (path[i - 1] == '.') {
      s.ext = i - 1;
      break;
    }
  }
  return s;
}

}  // namespace qx::files
