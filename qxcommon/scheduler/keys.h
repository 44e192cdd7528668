// qxcommon/scheduler/keys.h — scheduler keys in their stored form.
//
// Keys fold A-Z only, byte by byte: the process locale may change while the
// scheduler runs (locale-aware formatting switches it), and one key must
// always name one function.
#pragma once

#include <qxcommon/strings.h>

namespace qx::sched {

/// `c` with A-Z folded to a-z; every other byte as it is.
[[nodiscard]] inline char FoldKeyChar(char c) noexcept {
  const unsigned char u = static_cast<unsigned char>(c);
  return (u >= 'A' && u <= 'Z') ? static_cast<char>(u - 'A' + 'a') : c;
}

/// 1 when `stored` (already folded) equals `key` folded.
[[nodiscard]] inline int KeyEquals(const char* stored, const char* key) noexcept {
  for (;; ++stored, ++key) {
    if (*stored != FoldKeyChar(*key)) return 0;
    if (*stored == '\0') return 1;
  }
}

/// `out` = `key` folded. False when memory for the copy cannot be obtained.
[[nodiscard]] bool FoldKey(const char* key, CCString& out) noexcept;

}  // namespace qx::sched
