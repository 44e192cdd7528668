// fuzz/graphics_ops_fuzz.cpp — every composition operation on two random
// graphics of at most 64 x 64 (and a random icon graphic) with random
// palettes, records and 32-bit arguments.
//
// Properties: no fault (ASan watches every block, each allocated to its
// exact size); every result is 0, 2, 5 or 8; a refused paste or tint changes
// nothing; after a merge both graphics share one palette.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <qxcommon/graphics.h>

#include "graphics/block.h"
#include "support/fuzz_check.h"

namespace {

class Bytes {
 public:
  Bytes(const uint8_t* d, size_t n) : d_(d), n_(n) {}
  uint8_t U8() { return i_ < n_ ? d_[i_++] : 0; }
  uint32_t U32() {
    uint32_t v = 0;
    for (int k = 0; k < 4; ++k) v = v << 8 | U8();
    return v;
  }
  // Small values most of the time, any 32-bit value sometimes.
  uint32_t Arg() {
    const uint8_t kind = U8();
    if (kind < 160) return U8() % 80;
    if (kind < 200) return 0xFFFFFFFFu - U8() % 4;
    return U32();
  }
  void Fill(unsigned char* p, size_t k, uint8_t modulus) {
    for (size_t j = 0; j < k; ++j) p[j] = modulus == 0 ? U8() : static_cast<unsigned char>(U8() % modulus);
  }

 private:
  const uint8_t* d_;
  size_t n_;
  size_t i_ = 0;
};

GenericGraphic* Make(Bytes& b, uint32_t w, uint32_t h, size_t extra) {
  const size_t bytes = qx::GraphicBlockSize(w, h, extra);
  GenericGraphic* g = static_cast<GenericGraphic*>(malloc(bytes));
  QX_FUZZ_CHECK(g != nullptr);
  qx::WriteGraphicHeader(g, w, h);
  // Few distinct colours, so that folding and reuse happen.
  const uint8_t colours = b.U8();
  b.Fill(g->palette, sizeof g->palette, static_cast<uint8_t>(colours % 4 == 0 ? 0 : colours % 4 + 1));
  b.Fill(GenericGraphicPixels(g), static_cast<size_t>(w) * h + extra, b.U8());
  return g;
}

bool Same(const GenericGraphic* a, const unsigned char* copy) {
  return memcmp(a, copy, qx::GraphicBlockSize(a->width, a->height)) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  Bytes b(data, size);
  GenericGraphic* g[2];
  for (GenericGraphic*& x : g) {
    const uint32_t w = b.U8() % 65, h = b.U8() % 65;
    // A 32 x 32 ordinary graphic is no icon graphic; one pixel less keeps
    // it from being passed where an icon is expected.
    x = Make(b, w, w == 32 && h == 32 ? 31 : h, 0);
  }
  GenericGraphic* icon = Make(b, 32, 32, 128);
  GenericTransparency t[3];
  for (GenericTransparency& r : t) r = GenericTransparency{b.U8() & 1, b.U8()};
  unsigned char* copy = static_cast<unsigned char*>(malloc(qx::GraphicBlockSize(64, 64)));

  for (int step = 0; step < 12; ++step) {
    const uint8_t op = b.U8();
    GenericGraphic* a = g[op >> 7 & 1];
    GenericGraphic* s = (op >> 6 & 1) ? g[0] : g[1];
    GenericTransparency* ta = (op >> 5 & 1) ? &t[0] : nullptr;
    GenericTransparency* ts = (op >> 4 & 1) ? &t[1] : nullptr;
    int rc = 0;
    switch (op % 10) {
      case 0:
        rc = MergePalettes(a, s, ta, ts);
        QX_FUZZ_CHECK(rc == 0);
        if (a != s) QX_FUZZ_CHECK(memcmp(a->palette, s->palette, sizeof a->palette) == 0);
        break;
      case 1: {
        const uint32_t x = b.Arg(), y = b.Arg();
        memcpy(copy, a, qx::GraphicBlockSize(a->width, a->height));
        rc = MergeGENToGEN(a, s, ta, ts, x, y);
        if (rc == 5) QX_FUZZ_CHECK(Same(a, copy));
        break;
      }
      case 2: {
        const uint32_t x = b.Arg(), y = b.Arg(), l = b.Arg(), r = b.Arg(), tp = b.Arg(), bt = b.Arg();
        memcpy(copy, a, qx::GraphicBlockSize(a->width, a->height));
        rc = MergeGENToGENWithClip(a, s, ta, ts, x, y, l, r, tp, bt);
        if (rc == 5) QX_FUZZ_CHECK(Same(a, copy));
        break;
      }
      case 3: {
        const uint32_t x = b.Arg(), y = b.Arg();
        const uint8_t m = b.U8();
        GenericGraphic* which = (m & 1) ? icon : s;
        rc = MergeICOToGEN(a, which, ta, (op & 8) ? &t[2] : nullptr, x, y, m & 2, b.U8());
        if (which != icon) QX_FUZZ_CHECK(rc == 5);
        break;
      }
      case 4:
        rc = MergeIconMasks(icon, b.Arg(), b.Arg(), (op & 8) ? &t[2] : nullptr);
        break;
      case 5: {
        GenericGraphic* out = nullptr;
        const uint32_t l = b.Arg(), r = b.Arg(), tp = b.Arg(), bt = b.Arg();
        rc = ClipGEN(a, &out, l, r, tp, bt);
        QX_FUZZ_CHECK((rc == 0) == (out != nullptr));
        if (out != nullptr) {
          QX_FUZZ_CHECK(out->width <= a->width && out->height <= a->height);
          free(out);
        }
        break;
      }
      case 6:
        rc = AddHashLines(a, b.Arg());
        break;
      case 7: {
        const uint8_t r = b.U8(), gr = b.U8(), bl = b.U8();
        const uint32_t x = b.Arg(), y = b.Arg(), w = b.Arg(), h = b.Arg(), th = b.Arg();
        rc = HighlightGraphic(a, r, gr, bl, x, y, w, h, th);
        break;
      }
      case 8: {
        const uint8_t r = b.U8(), gr = b.U8(), bl = b.U8(), dk = b.U8();
        const uint32_t x = b.Arg(), y = b.Arg(), w = b.Arg(), h = b.Arg();
        memcpy(copy, a, qx::GraphicBlockSize(a->width, a->height));
        rc = TintGraphic(a, r, gr, bl, dk & 1, x, y, w, h);
        if (rc == 2) QX_FUZZ_CHECK(Same(a, copy));
        break;
      }
      default:
        rc = MergePalettes(a, icon, ta, &t[2]);
        break;
    }
    QX_FUZZ_CHECK(rc == 0 || rc == 2 || rc == 5 || rc == 8);
  }
  free(copy);
  free(icon);
  free(g[0]);
  free(g[1]);
  return 0;
}
