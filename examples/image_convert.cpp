// examples/image_convert.cpp — GIF, BMP or ICO in, GIF out: image_convert IN
// OUT.gif. Without arguments it converts a small bitmap of its own in the
// temporary directory and reads the GIF back.
#include <qxcommon/qxcommon.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

int Convert(const char* in, const char* out) {
  GenericGraphic* image = nullptr;
  GenericTransparency transparency{0, 0};
  if (int rc = AllocateAndLoadGraphicsFile(in, &image, &transparency); rc != 0) {
    std::fprintf(stderr, "%s: cannot be read (result %d)\n", in, rc);
    return 1;
  }
  FILE* f = std::fopen(out, "wb");
  const int rc = f != nullptr ? ConvertGENToGIF_FILE(f, image, &transparency) : 13;
  const bool ok = f != nullptr && rc == 0 && !std::ferror(f) && std::fclose(f) == 0;
  if (ok) std::printf("%s -> %s: %u x %u pixels\n", in, out, image->width, image->height);
  else std::fprintf(stderr, "%s: cannot be written (result %d)\n", out, rc);
  std::free(image);  // graphics are single heap blocks
  return ok ? 0 : 1;
}

// A 4 x 2 bitmap with 4 bits per pixel: a 40-byte header, 16 colours, and
// rows of 4 bytes, bottom row first.
void WriteSampleBmp(const std::string& path) {
  unsigned char bmp[14 + 40 + 64 + 8] = {'B', 'M'};
  auto put32 = [&](int at, unsigned v) { for (int i = 0; i < 4; ++i) bmp[at + i] = (unsigned char)(v >> 8 * i); };
  put32(2, sizeof bmp);
  put32(10, 14 + 40 + 64);                                  // where the pixels begin
  put32(14, 40); put32(18, 4); put32(22, 2);                // header size, width, height
  bmp[26] = 1; bmp[28] = 4;                                 // planes, bits per pixel
  for (int c = 0; c < 16; ++c) bmp[54 + 4 * c + 2] = (unsigned char)(c * 17);  // shades of red
  bmp[118] = 0x01; bmp[119] = 0x23; bmp[122] = 0xFE; bmp[123] = 0xDC;  // 0 1 2 3 below 15 14 13 12
  if (FILE* f = std::fopen(path.c_str(), "wb")) { std::fwrite(bmp, 1, sizeof bmp, f); std::fclose(f); }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3) return Convert(argv[1], argv[2]);
  if (argc != 1) { std::fprintf(stderr, "usage: image_convert [IN OUT.gif]\n"); return 2; }
  const char* tmp = std::getenv("TMPDIR");
  const std::string base = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/qx_sample" +
                           std::to_string(getpid());
  WriteSampleBmp(base + ".bmp");
  if (Convert((base + ".bmp").c_str(), (base + ".gif").c_str()) != 0) return 1;
  GenericGraphic* back = nullptr;  // rows now top first
  const bool same = AllocateAndLoadGIFFile((base + ".gif").c_str(), &back, nullptr) == 0 && back->width == 4 &&
                    GenericGraphicPixels(back)[0] == 15 && GenericGraphicPixels(back)[7] == 3;
  std::free(back);
  for (const char* ext : {".bmp", ".gif"}) std::remove((base + ext).c_str());
  return same ? 0 : 1;
}
