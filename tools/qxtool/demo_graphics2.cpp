// tools/qxtool/demo_graphics2.cpp — the demo step for icons and composition:
// write a small icon file, convert it to GIF beside itself, then paste it
// onto a grid, frame it and name its cell.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include <qxcommon/graphics.h>

#include "command.h"

namespace qxtool {
namespace {

void Put16(std::string& s, unsigned v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>((v >> 8) & 0xFF);
}
void Put32(std::string& s, uint32_t v) {
  Put16(s, v & 0xFFFF);
  Put16(s, v >> 16);
}

// A 32 x 32 icon at 16 colours: a yellow disc with two eyes on a
// transparent background, as an icon file holds it.
std::string SmileyIcon() {
  std::string img;
  Put32(img, 40);
  Put32(img, 32);
  Put32(img, 64);  // XOR and AND parts
  Put16(img, 1);
  Put16(img, 4);
  for (int i = 0; i < 6; ++i) Put32(img, 0);
  const unsigned char colours[16][3] = {{0, 0, 0}, {255, 220, 0}, {40, 40, 40}, {200, 60, 0}};
  for (const auto& c : colours) {
    img += static_cast<char>(c[2]);
    img += static_cast<char>(c[1]);
    img += static_cast<char>(c[0]);
    img += '\0';
  }
  auto inside = [](int x, int y, int cx, int cy, int r) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r; };
  std::string xor_rows, and_rows;
  for (int row = 31; row >= 0; --row) {  // bottom row first
    std::string x(16, '\0'), a(4, '\0');
    for (int col = 0; col < 32; ++col) {
      unsigned v = 0;
      if (inside(col, row, 16, 16, 14)) v = 1;
      if (inside(col, row, 11, 12, 2) || inside(col, row, 21, 12, 2)) v = 2;
      if (row >= 20 && row <= 22 && col >= 10 && col <= 22 && inside(col, row, 16, 14, 9)) v = 3;
      if (!inside(col, row, 16, 16, 14)) a[static_cast<size_t>(col / 8)] |= static_cast<char>(0x80 >> (col % 8));
      x[static_cast<size_t>(col / 2)] |= static_cast<char>(col % 2 == 0 ? v << 4 : v);
    }
    xor_rows += x;
    and_rows += a;
  }
  img += xor_rows + and_rows;
  std::string file;
  Put16(file, 0);
  Put16(file, 1);
  Put16(file, 1);
  file += std::string("\x20\x20\x10\x00", 4);
  Put16(file, 1);
  Put16(file, 4);
  Put32(file, static_cast<uint32_t>(img.size()));
  Put32(file, 22);
  return file + img;
}

bool WriteGif(const std::string& path, GenericGraphic* g, GenericTransparency* t) {
  FILE* f = fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const int rc = ConvertGENToGIF_FILE(f, g, t);
  return fclose(f) == 0 && rc == 0;
}

bool DemoIcons(DemoContext& ctx) {
  const std::string ico = ctx.dir + "/smiley.ico";
  FILE* f = fopen(ico.c_str(), "wb");
  const std::string bytes = SmileyIcon();
  if (f == nullptr || fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || fclose(f) != 0) return false;
  int rc = ConvertICOToGIF(ico.c_str());
  fprintf(ctx.out, "   wrote %s (%zu bytes) and converted it: %s/smiley.gif, result %d\n", ico.c_str(), bytes.size(),
          ctx.dir.c_str(), rc);
  if (rc != 0) return false;

  // Paste the icon onto a 160 x 96 grid of 16-pixel cells, frame it, and
  // name the cell it sits in.
  GenericTransparency it{0, 0};
  GenericGraphic* grid = nullptr;
  GenericGraphic* icon = nullptr;
  if (AllocateGenericGraphic(&grid, 160, 96, nullptr) != 0) return false;
  memset(grid->palette, 255, 3);  // entry 0 white, the rest black: the grid lines take entry 1
  rc = AllocateAndLoadICOFile(ico.c_str(), &icon, &it);
  const unsigned x = 64, y = 32;
  if (rc == 0) rc = AddHashLines(grid, 16);
  if (rc == 0) rc = MergeICOToGEN(grid, icon, nullptr, &it, x, y, 0, 0);
  if (rc == 0) rc = HighlightGraphic(grid, 0, 102, 204, x, y, 32, 32, 2);
  char ref[16] = "", col[8], row[8];
  if (rc == 0) rc = ConvertCoorToString(x, y, 16, ref, sizeof ref, col, sizeof col, row, sizeof row);
  const std::string out = ctx.dir + "/composed.gif";
  const bool written = rc == 0 && WriteGif(out, grid, nullptr);
  fprintf(ctx.out, "   pasted the icon at (%u, %u), cell %s, framed it on a 16-pixel grid: %s %s\n", x, y, ref,
          out.c_str(), written ? "written" : "FAILED");
  free(icon);
  free(grid);
  return written;
}

const DemoRegistration reg{{91, "Icons: an icon converted to GIF and pasted onto a grid", &DemoIcons}};

}  // namespace
}  // namespace qxtool
