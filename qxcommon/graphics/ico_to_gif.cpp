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

#include <qxcommon/files.h>
#include <qxcommon/graphics.h>
#include <qxcommon/platform_types.h>

#include "graphics/block.h"
#include "platform/paths.h"

namespace qx {
namespace {

// `parts` (from xSplitPath) joined with the extension `ext`; false when the
// name would not fit MAX_PATH with its NUL, or the split failed (a part too
// long for its field leaves the block cleared).
bool MakeSibling(char* parts, const char* ext, char* out) noexcept {
  if (parts[QX_PARTS_DRIVE] == '\0' && parts[QX_PARTS_DIRECTORY] == '\0' && parts[QX_PARTS_FILENAME] == '\0' &&
      parts[QX_PARTS_EXTENSION] == '\0') {
    return false;
  }
  memcpy(parts + QX_PARTS_EXTENSION, ext, strlen(ext) + 1);
  xMakePath(out, parts, MAX_PATH);
  return out[0] != '\0';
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

  char parts[QX_PARTS_SIZE];
  char gif[MAX_PATH], old[MAX_PATH];
  xSplitPath(path, parts);
  if (!qx::MakeSibling(parts, "gif", gif) || !qx::MakeSibling(parts, "old", old)) {
    free(icon);
    return qx::kGfxBadData;
  }
  if (Exist(gif) != 0) {
    const qx::platform::NativePath native_gif(gif), native_old(old);
    // Opening for writing would empty the previous GIF: without its ".old"
    // copy it must stay as it is.
    if (!native_gif.ok() || !native_old.ok()) {
      free(icon);
      return qx::kGfxBadData;
    }
    (void)remove(native_old.c_str());
    if (rename(native_gif.c_str(), native_old.c_str()) != 0) {
      free(icon);
      return qx::kGfxCannotCreate;
    }
  }
  // Nobody reads a GIF while it is half written; a reader holding the new
  // name is waited for a second.
  FILE* f = qxfsopen(gif, "wb", QX_SH_DENYRW, 1000);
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
