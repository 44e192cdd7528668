// tools/qxtool/cmd_image.cpp — `qxtool image`: what an image file holds, and
// converting it to GIF.
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <string>

#include <qxcommon/graphics.h>

#include "command.h"

namespace qxtool {
namespace {

bool HasExtension(const std::string& path, const char* ext) {
  const size_t n = strlen(ext);
  return path.size() > n && strcasecmp(path.c_str() + path.size() - n, ext) == 0;
}

// The kind of image a name is read as, or null.
const char* Kind(const std::string& path) {
  if (HasExtension(path, ".gif")) return "GIF";
  if (HasExtension(path, ".bmp")) return "BMP";
  if (HasExtension(path, ".ico")) return "icon";
  return nullptr;
}

std::string LoadFailure(int rc, const char* kind) {
  switch (rc) {
    case 13: return "cannot open the file";
    case 5: return std::string("not a valid ") + kind + " file";
    case 7: return strcmp(kind, "BMP") == 0 ? "this kind of BMP is not read (1, 4 and 8 bits per pixel are)"
                                            : "this kind of icon is not read (32 x 32 at 16 colours is)";
    case 8: return "not enough memory for the image";
    default: return "cannot be read (result " + std::to_string(rc) + ")";
  }
}

// Loads `path`; on failure prints why and returns null.
GenericGraphic* Load(const Command& self, const std::string& path, GenericTransparency* t, int* exit_code) {
  const char* kind = Kind(path);
  if (kind == nullptr) {
    *exit_code = Failure(self, path + ": unsupported image type (GIF, BMP and ICO files are read)");
    return nullptr;
  }
  GenericGraphic* g = nullptr;
  const int rc = AllocateAndLoadGraphicsFile(path.c_str(), &g, t);
  if (rc != 0) {
    *exit_code = Failure(self, path + ": " + LoadFailure(rc, kind));
    return nullptr;
  }
  return g;
}

int Info(const Command& self, const std::string& path) {
  GenericTransparency t{0, 0};
  int exit_code = kFailure;
  GenericGraphic* g = Load(self, path, &t, &exit_code);
  if (g == nullptr) return exit_code;
  bool used[256] = {};
  const unsigned char* px = GenericGraphicPixels(g);
  const size_t n = static_cast<size_t>(g->width) * g->height;
  for (size_t i = 0; i < n; ++i) used[px[i]] = true;
  int in_use = 0;
  for (bool u : used) in_use += u ? 1 : 0;
  printf("%s: %s, %u x %u pixels\n", path.c_str(), Kind(path), g->width, g->height);
  printf("palette: 256 entries, %d in use\n", in_use);
  if (t.enabled != 0) {
    printf("transparency: index %u (%u, %u, %u)\n", t.index, g->palette[3 * t.index], g->palette[3 * t.index + 1],
           g->palette[3 * t.index + 2]);
  } else {
    printf("transparency: none\n");
  }
  free(g);
  return kSuccess;
}

int Convert(const Command& self, const std::string& in, const std::string& out) {
  if (!HasExtension(out, ".gif")) return UsageError(self, "the output must be a .gif file: " + out);
  GenericTransparency t{0, 0};
  int exit_code = kFailure;
  GenericGraphic* g = Load(self, in, &t, &exit_code);
  if (g == nullptr) return exit_code;
  if (g->width == 0 || g->height == 0) {
    free(g);
    return Failure(self, in + ": the image has no pixels");
  }
  FILE* f = fopen(out.c_str(), "wb");
  if (f == nullptr) {
    free(g);
    return Failure(self, "cannot create " + out + ": " + strerror(errno));
  }
  const int rc = ConvertGENToGIF_FILE(f, g, &t);
  const bool write_error = ferror(f) != 0;
  const bool close_error = fclose(f) != 0;
  if (rc != 0 || write_error || close_error) {
    free(g);
    remove(out.c_str());
    return Failure(self, rc != 0 ? "cannot write the image as GIF (result " + std::to_string(rc) + ")"
                                 : "writing " + out + " failed");
  }
  printf("%s -> %s: %u x %u pixels%s\n", in.c_str(), out.c_str(), g->width, g->height,
         t.enabled != 0 ? ", transparency kept" : "");
  free(g);
  return kSuccess;
}

int RunImage(const Command& self, const Args& args) {
  if (args.empty()) return UsageError(self, "missing the action: info or convert");
  if (args[0] == "info") {
    if (args.size() != 2) return UsageError(self, "info takes one FILE");
    return Info(self, args[1]);
  }
  if (args[0] == "convert") {
    if (args.size() != 3) return UsageError(self, "convert takes IN and OUT");
    return Convert(self, args[1], args[2]);
  }
  return UsageError(self, "unknown action '" + args[0] + "' (info or convert)");
}

const Registration reg{{"image", "what an image file holds; convert images to GIF",
                        "info FILE | convert IN OUT.gif",
                        "info FILE        prints the size of the image, how many palette entries\n"
                        "                 its pixels use, and its transparent index.\n"
                        "convert IN OUT   reads IN and writes it to OUT as a GIF file (GIF87a,\n"
                        "                 256-colour palette), keeping its transparent index.\n\n"
                        "GIF, BMP (1, 4 and 8 bits per pixel, uncompressed or run-length\n"
                        "encoded) and ICO files (32 x 32 icons at 16 colours, whose transparent\n"
                        "area becomes the transparent index 253) are read, by their extension.",
                        &RunImage}};

}  // namespace
}  // namespace qxtool
