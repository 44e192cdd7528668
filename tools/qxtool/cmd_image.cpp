// tools/qxtool/cmd_image.cpp — `qxtool image`: what an image file holds, and
// converting it to GIF.
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <string>

#include <qxcommon/graphics.h>

#include "command.h"
#include "stages.h"

namespace qxtool {
namespace {

// Describes an image file, or rewrites it as a GIF. RunImage picks the action and checks the
// argument count; both actions load through Load, which goes by the name's extension, so a name
// with an unsupported extension is refused before anything is opened. The graphic Load returns
// belongs to the caller, who releases it with free. Info counts the palette indices the pixels
// use, while Convert builds the whole GIF in memory before it creates the output, so a failed
// conversion leaves an existing output file as it was.
bool HasExtension(const std::string& path, const char* ext) {
  const size_t n = strlen(ext);
  // The path must be longer than the extension, which also keeps the offset from going below zero:
  // "a.GIF" is compared from offset 1 and matches, the bare name ".gif" does not.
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

// Loads `path`; on failure returns null and says why in `why`.
GenericGraphic* Load(const std::string& path, GenericTransparency* t, std::string* why) {
  // Settled before the load, so LoadFailure is handed a real kind for its messages.
  const char* kind = Kind(path);
  if (kind == nullptr) {
    *why = path + ": unsupported image type (GIF, BMP and ICO files are read)";
    return nullptr;
  }
  GenericGraphic* g = nullptr;
  const int rc = AllocateAndLoadGraphicsFile(path.c_str(), &g, t);
  if (rc != 0) {
    *why = path + ": " + LoadFailure(rc, kind);
    return nullptr;
  }
  return g;
}

int Info(const Command& self, const std::string& path) {
  GenericTransparency t{0, 0};
  std::string why;
  GenericGraphic* g = Load(path, &t, &why);
  if (g == nullptr) return Failure(self, why);
  // One flag for each value a byte can have, so a pixel cannot index past the end.
  bool used[256] = {};
  const unsigned char* px = GenericGraphicPixels(g);
  // The cast widens the product before it is computed: 65535 x 65535 is 4294836225, more than an
  // int holds.
  const size_t n = static_cast<size_t>(g->width) * g->height;
  for (size_t i = 0; i < n; ++i) used[px[i]] = true;
  int in_use = 0;
  for (bool u : used) in_use += u ? 1 : 0;
  printf("%s: %s, %u x %u pixels\n", path.c_str(), Kind(path), g->width, g->height);
  printf("palette: 256 entries, %d in use\n", in_use);
  if (t.enabled != 0) {
    // The palette is flat, three values per entry: index 253 is found at 759, 760 and 761.
    printf("transparency: index %u (%u, %u, %u)\n", t.index, g->palette[3 * t.index], g->palette[3 * t.index + 1],
           g->palette[3 * t.index + 2]);
  } else {
    printf("transparency: none\n");
  }
  free(g);
  return kSuccess;
}

// Three stages: reading, converting (into memory, so that the writing can
// be shown as it goes), writing.
int Convert(const Command& self, const std::string& in, const std::string& out) {
  if (!HasExtension(out, ".gif")) return UsageError(self, "the output must be a .gif file: " + out);
  // The shares add up to 100 and stand in the order of the three Begin calls below.
  int shares[] = {40, 40, 20};
  StageDisplay stages(shares, 3);
  stages.Begin("reading " + in);
  GenericTransparency t{0, 0};
  std::string why;
  GenericGraphic* g = Load(in, &t, &why);
  if (g == nullptr) {
    stages.Finish(false);  // the message starts a line of its own
    return Failure(self, why);
  }
  stages.Advance();
  if (g->width == 0 || g->height == 0) {
    free(g);
    stages.Finish(false);
    return Failure(self, in + ": the image has no pixels");
  }
  stages.Begin("converting " + std::to_string(g->width) + " x " + std::to_string(g->height) + " pixels to GIF");
  char* gif = nullptr;
  size_t size = 0;
  // gif and size are only dependable once the stream is flushed or closed, so neither is read
  // before the fclose below.
  FILE* memory = open_memstream(&gif, &size);
  int rc = memory == nullptr ? 8 : ConvertGENToGIF_FILE(memory, g, &t);
  // The stream is closed even after a failed conversion, since fclose is tested before rc; an
  // earlier error code is kept, and a failure to close becomes 8, the code used for lack of
  // memory.
  if (memory != nullptr && (fclose(memory) != 0 || gif == nullptr) && rc == 0) rc = 8;
  // Copied out because the last message needs them after g is freed.
  const unsigned width = g->width, height = g->height;
  free(g);
  if (rc != 0) {
    free(gif);
    stages.Finish(false);
    return Failure(self, "cannot write the image as GIF (result " + std::to_string(rc) + ")");
  }
  stages.Advance();
  constexpr size_t kChunk = 64 * 1024;
  // Rounded up, to match the number of passes of the write loop: 65536 bytes make 1 chunk, 65537
  // make 2.
  const int chunks = static_cast<int>((size + kChunk - 1) / kChunk);
  stages.Begin("writing " + out + " (" + std::to_string(size) + " bytes)", chunks);
  FILE* f = fopen(out.c_str(), "wb");
  if (f == nullptr) {
    // Saved at once, as the calls that follow may change errno.
    const int err = errno;
    free(gif);
    stages.Finish(false);
    return Failure(self, "cannot create " + out + ": " + strerror(err));
  }
  bool write_error = false;
  for (size_t at = 0; at < size && !write_error; at += kChunk) {
    const size_t n = size - at < kChunk ? size - at : kChunk;
    // A short write sets the flag, and the loop condition then stops before the next chunk.
    write_error = fwrite(gif + at, 1, n, f) != n;
    stages.Advance();
  }
  free(gif);
  write_error = ferror(f) != 0 || write_error;
  // Closing flushes what is still buffered, so a full disk may show only here; ferror has to be
  // asked before, while the stream is still open.
  const bool close_error = fclose(f) != 0;
  if (write_error || close_error) {
    // Takes away the incomplete file, so that a failed run leaves no truncated GIF behind.
    remove(out.c_str());
    stages.Finish(false);
    return Failure(self, "writing " + out + " failed");
  }
  stages.Finish();
  printf("%s -> %s: %u x %u pixels%s\n", in.c_str(), out.c_str(), width, height,
         t.enabled != 0 ? ", transparency kept" : "");
  return kSuccess;
}

int RunImage(const Command& self, const Args& args) {
  if (args.empty()) return UsageError(self, "missing the action: info or convert");
  if (args[0] == "info") {
    // The count includes the action word itself, hence 2 for one FILE.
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
                        "                 256-colour palette), keeping its transparent index;\n"
                        "                 on a terminal a progress bar follows the reading,\n"
                        "                 converting and writing, elsewhere one line each.\n\n"
                        "GIF, BMP (1, 4 and 8 bits per pixel, uncompressed or run-length\n"
                        "encoded) and ICO files (32 x 32 icons at 16 colours, whose transparent\n"
                        "area becomes the transparent index 253) are read, by their extension.",
                        &RunImage}};

}  // namespace
}  // namespace qxtool
