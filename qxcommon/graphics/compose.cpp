// qxcommon/graphics/compose.cpp — merging palettes, pasting, clipping and
// decorating graphics.
//
// Coordinates are unsigned 32-bit; every sum of a coordinate and a size is
// taken in 64 bits before it is compared, and every fill range is clipped to
// the image, so no argument can make an operation write outside its block.
//
// Invalid input:
//   - a null graphic: 5 where the operation returns a code, else nothing
//   - a paste position outside the target, an empty or inverted source
//     rectangle (after the edges are lowered to the source): 5, nothing
//     changed
//   - a clip rectangle that does not lie inside the source: 5
//   - an icon graphic that is not 32 x 32: 5
//   - an image without pixels: highlight and tint do nothing
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <qxcommon/graphics.h>

#include "frame/memory.h"
#include "graphics/block.h"

namespace qx {
namespace {

constexpr unsigned kIconSide = 32;
constexpr size_t kIconMaskRowBytes = kIconSide / 8;

inline unsigned Distance(const unsigned char* a, const unsigned char* b) noexcept {
  const int dr = a[0] - b[0], dg = a[1] - b[1], db = a[2] - b[2];
  return static_cast<unsigned>((dr < 0 ? -dr : dr) + (dg < 0 ? -dg : dg) + (db < 0 ? -db : db));
}

inline bool SameColour(const unsigned char* a, const unsigned char* b) noexcept {
  return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
}

// The entry of `palette` nearest `rgb`, the lowest index among equals;
// `skip1` and `skip2` (-1: none) are not candidates.
unsigned Nearest(const unsigned char* palette, const unsigned char* rgb, int skip1, int skip2) noexcept {
  unsigned best = 0;
  unsigned best_distance = UINT32_MAX;
  for (unsigned i = 0; i < 256; ++i) {
    if (static_cast<int>(i) == skip1 || static_cast<int>(i) == skip2) continue;
    const unsigned d = Distance(palette + 3 * i, rgb);
    if (d < best_distance) {
      best_distance = d;
      best = i;
    }
  }
  return best;
}

inline bool Enabled(const GenericTransparency* t) noexcept { return t != nullptr && t->enabled != 0; }

void Remap(GenericGraphic* g, const unsigned char* map) noexcept {
  unsigned char* p = GenericGraphicPixels(g);
  const uint64_t n = PixelCount(g);
  for (uint64_t i = 0; i < n; ++i) p[i] = map[p[i]];
}

// The highest pixel value of a graphic with at least one pixel.
unsigned HighestPixel(const GenericGraphic* g) noexcept {
  const unsigned char* p = GenericGraphicPixels(g);
  const uint64_t n = PixelCount(g);
  unsigned m = 0;
  for (uint64_t i = 0; i < n && m < 255; ++i) {
    if (p[i] > m) m = p[i];
  }
  return m;
}

inline uint64_t Min64(uint64_t a, uint64_t b) noexcept { return a < b ? a : b; }

// Copies the source block whose top-left pixel is (sx, sy), `cols` x `rows`
// pixels, to the target at (x, y); pixels equal to `skip` (-1: none) are not
// copied. `src` is the source's pixel area, `src_width` its row length.
void Paste(GenericGraphic* target, const unsigned char* src, uint64_t src_width, uint64_t sx, uint64_t sy,
           uint64_t x, uint64_t y, uint64_t cols, uint64_t rows, int skip) noexcept {
  unsigned char* dst = GenericGraphicPixels(target);
  const uint64_t tw = target->width;
  for (uint64_t r = 0; r < rows; ++r) {
    const unsigned char* s = src + static_cast<size_t>((sy + r) * src_width + sx);
    unsigned char* d = dst + static_cast<size_t>((y + r) * tw + x);
    if (skip < 0) {
      memcpy(d, s, static_cast<size_t>(cols));
    } else {
      for (uint64_t c = 0; c < cols; ++c) {
        if (s[c] != skip) d[c] = s[c];
      }
    }
  }
}

// The source's pixels, or a copy of them when the source is the target (the
// paste would otherwise read what it has just written). *copy is what to
// Free afterwards; null when the pixels cannot be held.
const unsigned char* SourcePixels(GenericGraphic* target, GenericGraphic* source, unsigned char** copy) noexcept {
  *copy = nullptr;
  if (target != source) return GenericGraphicPixels(source);
  const size_t n = static_cast<size_t>(PixelCount(source));
  *copy = static_cast<unsigned char*>(Malloc(n));
  if (*copy != nullptr && n > 0) memcpy(*copy, GenericGraphicPixels(source), n);
  return *copy;
}

void FillRect(GenericGraphic* g, uint64_t left, uint64_t top, uint64_t right, uint64_t bottom,
              unsigned char index) noexcept {
  const uint64_t w = g->width, h = g->height;
  right = Min64(right, w);
  bottom = Min64(bottom, h);
  if (left >= right || top >= bottom) return;
  unsigned char* p = GenericGraphicPixels(g);
  for (uint64_t r = top; r < bottom; ++r) {
    memset(p + static_cast<size_t>(r * w + left), index, static_cast<size_t>(right - left));
  }
}

}  // namespace
}  // namespace qx

QX_BEGIN_EXTERN_C

int MergePalettes(GenericGraphic* target, GenericGraphic* source, GenericTransparency* targetTransparency,
                  GenericTransparency* sourceTransparency) {
  using qx::Enabled;
  if (target == nullptr || source == nullptr || target == source) return qx::kGfxOk;
  unsigned char* pal = target->palette;

  // Target entries in use: its pixels, and its transparent index.
  bool in_use[256] = {};
  {
    const unsigned char* p = GenericGraphicPixels(target);
    const uint64_t n = qx::PixelCount(target);
    for (uint64_t i = 0; i < n; ++i) in_use[p[i]] = true;
  }
  const bool t_enabled = Enabled(targetTransparency);
  const int t_index = t_enabled ? targetTransparency->index : -1;
  if (t_enabled) in_use[t_index] = true;

  // Duplicate colours fold into their first entry; the transparent index
  // stands apart, since its colour is not shown.
  unsigned char root[256];
  for (unsigned i = 0; i < 256; ++i) root[i] = static_cast<unsigned char>(i);
  for (unsigned i = 0; i < 256; ++i) {
    if (!in_use[i] || static_cast<int>(i) == t_index) continue;
    for (unsigned j = i + 1; j < 256; ++j) {
      if (in_use[j] && static_cast<int>(j) != t_index && qx::SameColour(pal + 3 * i, pal + 3 * j)) {
        in_use[j] = false;
        root[j] = static_cast<unsigned char>(i);
      }
    }
  }

  // Compact in place: each free position takes the next kept entry above
  // it. Positions past the kept ones keep whatever colour they had, and the
  // nearest-colour searches below see them as they are.
  unsigned char where[256];
  for (unsigned i = 0; i < 256; ++i) where[i] = static_cast<unsigned char>(i);
  unsigned count = 0;
  {
    unsigned next = 0;
    for (unsigned p = 0; p < 256; ++p) {
      if (next < p + 1) next = p + 1;
      if (in_use[p]) {
        count = p + 1;
        continue;
      }
      while (next < 256 && !in_use[next]) ++next;
      if (next >= 256) break;
      memcpy(pal + 3 * p, pal + 3 * next, 3);
      in_use[p] = true;
      in_use[next] = false;
      where[next] = static_cast<unsigned char>(p);
      count = p + 1;
      ++next;
    }
  }
  int t_slot = -1;
  if (t_enabled) {
    t_slot = where[t_index];
    targetTransparency->index = static_cast<unsigned char>(t_slot);
  }
  unsigned char target_map[256];
  for (unsigned i = 0; i < 256; ++i) target_map[i] = where[root[i]];
  qx::Remap(target, target_map);

  // Source colours in use.
  bool src_use[256] = {};
  {
    const unsigned char* p = GenericGraphicPixels(source);
    const uint64_t n = qx::PixelCount(source);
    for (uint64_t i = 0; i < n; ++i) src_use[p[i]] = true;
  }
  unsigned char src_map[256];
  for (unsigned i = 0; i < 256; ++i) src_map[i] = static_cast<unsigned char>(i);

  // The source's transparent index first, so that no opaque source colour
  // can land on the slot it takes.
  const bool s_enabled = Enabled(sourceTransparency);
  const int s_index = s_enabled ? sourceTransparency->index : -1;
  int s_slot = -1;
  if (s_enabled) {
    if (t_enabled) {
      s_slot = t_slot;
    } else if (count == 256) {
      // A full palette gives up entry 254: its pixels move to the nearest
      // other entry, and it becomes the source's transparent colour.
      constexpr unsigned kSacrificed = 254;
      const unsigned sub = qx::Nearest(pal, pal + 3 * kSacrificed, kSacrificed, -1);
      unsigned char* p = GenericGraphicPixels(target);
      const uint64_t n = qx::PixelCount(target);
      for (uint64_t i = 0; i < n; ++i) {
        if (p[i] == kSacrificed) p[i] = static_cast<unsigned char>(sub);
      }
      memcpy(pal + 3 * kSacrificed, source->palette + 3 * s_index, 3);
      s_slot = kSacrificed;
    } else {
      memcpy(pal + 3 * count, source->palette + 3 * s_index, 3);
      s_slot = static_cast<int>(count);
      ++count;
    }
    src_map[s_index] = static_cast<unsigned char>(s_slot);
    sourceTransparency->index = static_cast<unsigned char>(s_slot);
  }

  for (unsigned c = 0; c < 256; ++c) {
    if (!src_use[c] || static_cast<int>(c) == s_index) continue;
    const unsigned char* rgb = source->palette + 3 * c;
    int found = -1;
    for (unsigned i = 0; i < count; ++i) {
      if (static_cast<int>(i) == t_slot || static_cast<int>(i) == s_slot) continue;
      if (qx::SameColour(pal + 3 * i, rgb)) {
        found = static_cast<int>(i);
        break;
      }
    }
    if (found < 0 && count < 256) {
      memcpy(pal + 3 * count, rgb, 3);
      found = static_cast<int>(count++);
    }
    if (found < 0) found = static_cast<int>(qx::Nearest(pal, rgb, t_slot, s_slot));
    src_map[c] = static_cast<unsigned char>(found);
  }

  memcpy(source->palette, pal, sizeof target->palette);
  qx::Remap(source, src_map);
  return qx::kGfxOk;
}

int MergeGENToGEN(GenericGraphic* target, GenericGraphic* source, GenericTransparency* targetTransparency,
                  GenericTransparency* sourceTransparency, unsigned x, unsigned y) {
  if (target == nullptr || source == nullptr) return qx::kGfxBadData;
  if (x > target->width || y > target->height) return qx::kGfxBadData;
  unsigned char* copy = nullptr;
  const unsigned char* src = qx::SourcePixels(target, source, &copy);
  if (src == nullptr) return qx::kGfxNoMemory;
  (void)MergePalettes(target, source, targetTransparency, sourceTransparency);
  const uint64_t cols = qx::Min64(uint64_t{target->width} - x, source->width);
  const uint64_t rows = qx::Min64(uint64_t{target->height} - y, source->height);
  const int skip = qx::Enabled(sourceTransparency) ? sourceTransparency->index : -1;
  qx::Paste(target, src, source->width, 0, 0, x, y, cols, rows, skip);
  qx::Free(copy);
  return qx::kGfxOk;
}

int MergeGENToGENWithClip(GenericGraphic* target, GenericGraphic* source, GenericTransparency* targetTransparency,
                          GenericTransparency* sourceTransparency, unsigned x, unsigned y, unsigned sourceLeft,
                          unsigned sourceRight, unsigned sourceTop, unsigned sourceBottom) {
  if (target == nullptr || source == nullptr) return qx::kGfxBadData;
  if (x >= target->width || y >= target->height) return qx::kGfxBadData;
  if (source->width == 0 || source->height == 0) return qx::kGfxBadData;
  const uint64_t right = qx::Min64(sourceRight, uint64_t{source->width} - 1);
  const uint64_t bottom = qx::Min64(sourceBottom, uint64_t{source->height} - 1);
  // Checked before the palettes are touched: a refused paste changes nothing.
  if (sourceLeft > right || sourceTop > bottom) return qx::kGfxBadData;
  unsigned char* copy = nullptr;
  const unsigned char* src = qx::SourcePixels(target, source, &copy);
  if (src == nullptr) return qx::kGfxNoMemory;
  (void)MergePalettes(target, source, targetTransparency, sourceTransparency);
  const uint64_t cols = qx::Min64(uint64_t{target->width} - x, right - sourceLeft + 1);
  const uint64_t rows = qx::Min64(uint64_t{target->height} - y, bottom - sourceTop + 1);
  const int skip = qx::Enabled(sourceTransparency) ? sourceTransparency->index : -1;
  qx::Paste(target, src, source->width, sourceLeft, sourceTop, x, y, cols, rows, skip);
  qx::Free(copy);
  return qx::kGfxOk;
}

int MergeICOToGEN(GenericGraphic* target, GenericGraphic* icon, GenericTransparency* targetTransparency,
                  GenericTransparency* iconTransparency, unsigned x, unsigned y, int useMaskColour,
                  unsigned char maskColour) {
  if (target == nullptr || icon == nullptr) return qx::kGfxBadData;
  // Only the icon reader's graphics carry a mask behind their pixels.
  if (icon->width != qx::kIconSide || icon->height != qx::kIconSide || target == icon) return qx::kGfxBadData;
  if (x > target->width || y > target->height) return qx::kGfxBadData;
  (void)MergePalettes(target, icon, targetTransparency, iconTransparency);
  const uint64_t cols = qx::Min64(uint64_t{target->width} - x, qx::kIconSide);
  const uint64_t rows = qx::Min64(uint64_t{target->height} - y, qx::kIconSide);
  const unsigned char* src = GenericGraphicPixels(icon);
  const unsigned char* mask = src + qx::kIconSide * qx::kIconSide;
  unsigned char* dst = GenericGraphicPixels(target);
  for (uint64_t r = 0; r < rows; ++r) {
    const unsigned char* mrow = mask + (qx::kIconSide - 1 - r) * qx::kIconMaskRowBytes;
    unsigned char* d = dst + static_cast<size_t>((y + r) * target->width + x);
    for (uint64_t c = 0; c < cols; ++c) {
      const bool masked = ((mrow[c / 8] >> (7 - c % 8)) & 1) != 0;
      if (!masked) {
        d[c] = src[r * qx::kIconSide + c];
      } else if (useMaskColour != 0) {
        d[c] = maskColour;
      }
    }
  }
  return qx::kGfxOk;
}

int MergeIconMasks(GenericGraphic* icon, unsigned width, unsigned height, GenericTransparency* transparency) {
  if (icon == nullptr || transparency == nullptr) return qx::kGfxOk;
  // The mask's rows are those of the graphic's own header, whatever the
  // caller says; only the area walked can be narrowed.
  const uint64_t row_bytes = icon->width / 8;
  const uint64_t cols = qx::Min64(width, row_bytes * 8);
  const uint64_t rows = qx::Min64(height, icon->height);
  unsigned char* px = GenericGraphicPixels(icon);
  const unsigned char* mask = px + static_cast<size_t>(qx::PixelCount(icon));
  for (uint64_t r = 0; r < rows; ++r) {
    const unsigned char* mrow = mask + static_cast<size_t>((icon->height - 1 - r) * row_bytes);
    unsigned char* d = px + static_cast<size_t>(r * icon->width);
    for (uint64_t c = 0; c < cols; ++c) {
      if (((mrow[c / 8] >> (7 - c % 8)) & 1) != 0) d[c] = transparency->index;
    }
  }
  return qx::kGfxOk;
}

int ClipGEN(GenericGraphic* source, GenericGraphic** result, unsigned left, unsigned right, unsigned top,
            unsigned bottom) {
  if (source == nullptr || result == nullptr) return qx::kGfxBadData;
  const uint32_t w = source->width, h = source->height;
  if (w == 0 || h == 0) return qx::kGfxBadData;
  if (right == 0) right = w - 1;
  if (bottom == 0) bottom = h - 1;
  if (left > right || right >= w || top > bottom || bottom >= h) return qx::kGfxBadData;
  GenericTransparency own{0, 0};
  GenericGraphic* g = nullptr;
  const unsigned nw = right - left + 1, nh = bottom - top + 1;
  const int rc = AllocateGenericGraphic(&g, nw, nh, &own);
  if (rc != qx::kGfxOk) return rc;
  memcpy(g->palette, source->palette, sizeof g->palette);
  const unsigned char* s = GenericGraphicPixels(source);
  unsigned char* d = GenericGraphicPixels(g);
  for (uint64_t r = 0; r < nh; ++r) {
    memcpy(d + static_cast<size_t>(r * nw), s + static_cast<size_t>((top + r) * w + left), nw);
  }
  *result = g;
  return qx::kGfxOk;
}

int AddHashLines(GenericGraphic* graphic, unsigned spacing) {
  if (graphic == nullptr || spacing == 0) return qx::kGfxOk;
  unsigned char line = 0;
  for (unsigned i = 0; i < 256; ++i) {
    const unsigned char* e = graphic->palette + 3 * i;
    if (e[0] == 0 && e[1] == 0 && e[2] == 0) {
      line = static_cast<unsigned char>(i);
      break;
    }
  }
  const uint64_t w = graphic->width, h = graphic->height;
  unsigned char* p = GenericGraphicPixels(graphic);
  for (uint64_t r = spacing - 1; r < h; r += spacing) memset(p + static_cast<size_t>(r * w), line, static_cast<size_t>(w));
  for (uint64_t r = 0; r < h; ++r) {
    unsigned char* row = p + static_cast<size_t>(r * w);
    for (uint64_t c = spacing - 1; c < w; c += spacing) row[c] = line;
  }
  return qx::kGfxOk;
}

int HighlightGraphic(GenericGraphic* graphic, unsigned char red, unsigned char green, unsigned char blue,
                     unsigned x, unsigned y, unsigned width, unsigned height, unsigned thickness) {
  if (graphic == nullptr || qx::PixelCount(graphic) == 0) return qx::kGfxOk;
  const unsigned char rgb[3] = {red, green, blue};
  int frame = -1;
  for (unsigned i = 0; i < 256 && frame < 0; ++i) {
    if (qx::SameColour(graphic->palette + 3 * i, rgb)) frame = static_cast<int>(i);
  }
  if (frame < 0) {
    const unsigned m = qx::HighestPixel(graphic);
    if (m < 255) {
      frame = static_cast<int>(m + 1);
      memcpy(graphic->palette + 3 * frame, rgb, 3);
    } else {
      // No free entry above the image's colours: the nearest one stands in.
      frame = static_cast<int>(qx::Nearest(graphic->palette, rgb, -1, -1));
    }
  }
  const unsigned char index = static_cast<unsigned char>(frame);
  const uint64_t W = graphic->width, H = graphic->height;
  const uint64_t x2 = uint64_t{x} + width > W ? W - 1 : uint64_t{x} + width;
  const uint64_t y2 = uint64_t{y} + height > H ? H - 1 : uint64_t{y} + height;
  const uint64_t left = x < thickness ? 0 : x - thickness;
  const uint64_t top = y < thickness ? 0 : y - thickness;
  const uint64_t right = qx::Min64(x2 + thickness, W);
  const uint64_t bottom = qx::Min64(y2 + thickness, H);
  qx::FillRect(graphic, left, top, right, y, index);
  qx::FillRect(graphic, left, y, x, y2, index);
  qx::FillRect(graphic, x2, y, right, y2, index);
  qx::FillRect(graphic, left, y2, right, bottom, index);
  return qx::kGfxOk;
}

int TintGraphic(GenericGraphic* graphic, unsigned char red, unsigned char green, unsigned char blue, int darken,
                unsigned x, unsigned y, unsigned width, unsigned height) {
  if (graphic == nullptr || qx::PixelCount(graphic) == 0) return qx::kGfxOk;
  const uint64_t W = graphic->width, H = graphic->height;
  const uint64_t right = qx::Min64(uint64_t{x} + width, W);
  const uint64_t bottom = qx::Min64(uint64_t{y} + height, H);
  const unsigned m = qx::HighestPixel(graphic);
  unsigned char* p = GenericGraphicPixels(graphic);

  // Distinct values inside the rectangle, in order of first appearance.
  int copy_of[256];
  for (int& c : copy_of) c = -1;
  unsigned k = 0;
  for (uint64_t r = y; r < bottom; ++r) {
    for (uint64_t c = x; c < right; ++c) {
      const unsigned char v = p[static_cast<size_t>(r * W + c)];
      if (copy_of[v] < 0) copy_of[v] = static_cast<int>(m + 1 + k++);
    }
  }
  if (k > 255 - m) return qx::kGfxCannotCreate;
  for (unsigned v = 0; v < 256; ++v) {
    if (copy_of[v] >= 0) memcpy(graphic->palette + 3 * copy_of[v], graphic->palette + 3 * v, 3);
  }
  for (uint64_t r = y; r < bottom; ++r) {
    for (uint64_t c = x; c < right; ++c) {
      unsigned char& v = p[static_cast<size_t>(r * W + c)];
      v = static_cast<unsigned char>(copy_of[v]);
    }
  }
  const int delta[3] = {red, green, blue};
  for (unsigned i = 0; i <= m; ++i) {
    for (unsigned ch = 0; ch < 3; ++ch) {
      const int v = graphic->palette[3 * i + ch] + (darken != 0 ? -delta[ch] : delta[ch]);
      graphic->palette[3 * i + ch] = static_cast<unsigned char>(v < 0 ? 0 : v > 255 ? 255 : v);
    }
  }
  return qx::kGfxOk;
}

QX_END_EXTERN_C
