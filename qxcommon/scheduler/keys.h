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

/// 1 when `key` can be stored in the scheduler file and read back as the
/// same key: not empty, no CR, LF, '|' (the list separator) or '=' (the
/// INI key's end), and no first character that makes an INI line a comment
/// or a header, or that the file would strip (a blank).
[[nodiscard]] inline int IsStorableKey(const char* key) noexcept {
  if (key == nullptr || *key == '\0') return 0;
  switch (*key) {
    case ';': case '#': case ':': case '[': case ' ': case '\t': return 0;
    default: break;
  }
  for (const char* p = key; *p != '\0'; ++p) {
    if (*p == '\r' || *p == '\n' || *p == '|' || *p == '=') return 0;
  }
  return 1;
}

/// `out` = `key` folded. False when memory for the copy cannot be obtained.
[[nodiscard]] bool FoldKey(const char* key, CCString& out) noexcept;

}  // namespace qx::sched
