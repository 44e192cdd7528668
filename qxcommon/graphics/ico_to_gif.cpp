// qxcommon/graphics/ico_to_gif.cpp — an icon file converted to a GIF file
// beside it, keeping the previous GIF as one ".old" generation.
//
// Invalid input:
//   - an icon that cannot be loaded: the loader's code, no file touched
//   - an output name of MAX_PATH characters or more: 5, no file touched (a
//     cut name would land on some other file)
//   - the previous GIF cannot be moved aside: 2, and it is left as it was
//   - the GIF cannot be created, written or closed: 2
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <qxcommon/graphics.h>
#include <qxcommon/platform_types.h>

#include "graphics/block.h"
#include "platform/paths.h"

namespace qx {
namespace {

// `path` with its extension (from the last dot of the last component)
// replaced by `ext`, or `ext` appended when it has none. False when the name
// does not fit `size` bytes with its NUL.
bool ReplaceExtension(const char* path, const char* ext, char* out, size_t size) noexcept {
  const size_t n = strlen(path);
  size_t stem = n;
  for (size_t i = n; i > 0; --i) {
    const char c = path[i - 1];
    if (c == '\\' || c == '/' || c == ':') break;
    if (c == '.') {
      stem = i - 1;
      break;
    }
  }
  const size_t e = strlen(ext);
  if (stem + 1 + e + 1 > size) return false;
  memcpy(out, path, stem);
  out[stem] = '.';
  memcpy(out + stem + 1, ext, e + 1);
  return true;
}

bool Exists(const char* system_path) noexcept {
  struct stat st {};
  return stat(system_path, &st) == 0;
}

}  // namespace
}  // namespace qx

QX_BEGIN_EXTERN_C

int ConvertICOToGIF(const char* path) {
  if (path == nullptr) return qx::kGfxBadData;
  GenericTransparency t{0, 0};
  GenericGraphic* icon = nullptr;
  int rc = AllocateAndLoadICOFile(path, &icon, &t);
  if (rc != qx::kGfxOk) return rc;

  char gif[MAX_PATH], old[MAX_PATH];
  char gif_sys[4 * MAX_PATH], old_sys[4 * MAX_PATH];
  if (!qx::ReplaceExtension(path, "gif", gif, sizeof gif) || !qx::ReplaceExtension(path, "old", old, sizeof old) ||
      !qx::platform::TranslatePath(gif, gif_sys, sizeof gif_sys) ||
      !qx::platform::TranslatePath(old, old_sys, sizeof old_sys)) {
    free(icon);
    return qx::kGfxBadData;
  }
  if (qx::Exists(gif_sys)) {
    (void)remove(old_sys);
    // Opening for writing would empty the previous GIF: without its ".old"
    // copy it must stay as it is.
    if (rename(gif_sys, old_sys) != 0) {
      free(icon);
      return qx::kGfxCannotCreate;
    }
  }
  FILE* f = fopen(gif_sys, "wb");
  if (f == nullptr) {
    free(icon);
    return qx::kGfxCannotCreate;
  }
  rc = ConvertGENToGIF_FILE(f, icon, &t);
  const bool write_error = ferror(f) != 0;
  const bool close_error = fclose(f) != 0;
  free(icon);
  if (rc == qx::kGfxOk && (write_error || close_error)) rc = qx::kGfxCannotCreate;
  return rc;
}

QX_END_EXTERN_C
