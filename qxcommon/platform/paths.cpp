// qxcommon/platform/paths.cpp
#include "platform/paths.h"

#include "platform/sharing.h"

#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

namespace qx::platform {

// Converts paths between the Windows and system forms, and opens files through that conversion.
// TranslatePath writes the drive's directory first, then the rest, and holds back one byte for the
// NUL; running out of room empties the output, so a cut path is never handed back.
// OpenExistingFile uses the translation for its own check, then passes the untranslated path on to
// the sharing layer.
bool TranslatePath(const char* path, char* out, size_t out_size) noexcept {
  if (out == nullptr || out_size == 0) return false;
  out[0] = '\0';
  if (path == nullptr || path[0] == '\0') return false;

  size_t n = 0;
  auto put = [&](char c) {
    if (n + 1 >= out_size) return false;
    out[n++] = c;
    return true;
  };

  const char* rest = path;
  const char first = path[0];
  if (((first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z')) && path[1] == ':') {
    char name[] = "QXCOMMON_DRIVE_X";
    name[sizeof name - 2] = static_cast<char>(first >= 'a' ? first - 'a' + 'A' : first);
    const char* dir = getenv(name);
    if (dir == nullptr || dir[0] == '\0') dir = "/";
    for (const char* d = dir; *d != '\0'; ++d) {
      if (!put(*d == '\\' ? '/' : *d)) return out[0] = '\0', false;
    }
    rest = path + 2;
    // "C:dir" and "C:\dir" both land inside the drive's directory.
    const bool has_sep = n > 0 && out[n - 1] == '/';
    const bool rest_sep = rest[0] == '\\' || rest[0] == '/';
    // Exactly one separator joins the parts: with "/" as the directory, "C:\dir" drops its own and
    // gives "/dir"; with "/srv/c", "C:dir" gains one and gives "/srv/c/dir".
    if (has_sep && rest_sep) ++rest;
    else if (!has_sep && !rest_sep && rest[0] != '\0' && !put('/')) return out[0] = '\0', false;
  }
  for (const char* s = rest; *s != '\0'; ++s) {
    if (!put(*s == '\\' ? '/' : *s)) return out[0] = '\0', false;
  }
  out[n] = '\0';
  return true;
}

char* ToLibraryForm(char* path) noexcept {
  if (path == nullptr) return nullptr;
  for (char* c = path; *c != '\0'; ++c) {
    if (*c == '/') *c = '\\';
  }
  return path;
}

FILE* OpenExistingFile(const char* path, const char* mode) noexcept {
  if (mode == nullptr || mode[0] == '\0') return nullptr;
  char native[PATH_MAX];
  if (!TranslatePath(path, native, sizeof native)) return nullptr;
  struct stat st {};
  // Tested before opening, since a writing mode could otherwise create a missing file.
  if (stat(native, &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
  // Through the sharing layer, so another open's denials are honoured.
  return SharedOpen(path, mode, kShareDenyNone);
}

}  // namespace qx::platform
