// bench/graphics_bench.cpp — GIF decoding and encoding against giflib.
//
// Two images of 1024 x 768: "Photo" (smooth shading with grain, long LZW
// strings rare) and "Screen" (flat areas, thin lines and text-like specks).
// Both decoders read the same file, which our writer made; both encoders get
// the same pixels and write to memory.
#include <benchmark/benchmark.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include <qxcommon/graphics.h>

#include "graphics/gif.h"

#ifdef QX_HAVE_GIFLIB
#include <gif_lib.h>
#endif

namespace {

// Times GIF decoding and encoding of two generated images, through the library and, when
// QX_HAVE_GIFLIB is set, through giflib. Get builds the pixels, the graphic and the encoded file
// of an image on first use, and the benchmarks fetch that shared Case before their loops, so
// preparation is not timed. Throughput is counted in pixels of one byte each in both directions,
// not in bytes of GIF, so the figures of both libraries compare directly.
constexpr unsigned kW = 1024, kH = 768;

// The seed is fixed, so every run gets the same pixels and therefore the same file.
std::vector<uint8_t> Photo() {
  std::vector<uint8_t> px(kW * kH);
  uint32_t seed = 1;
  for (unsigned y = 0; y < kH; ++y) {
    for (unsigned x = 0; x < kW; ++x) {
      seed = seed * 1103515245u + 12345u;
      const double v = 96 + 60 * sin(x / 71.0) * cos(y / 53.0) + 40 * sin((x + y) / 197.0);
      // The high bits are taken because the low bits of such a generator repeat after short
      // periods. The result lies in -4 to 4.
      const int grain = static_cast<int>((seed >> 16) % 9) - 4;
      // The shading spans -4 to 196, so with grain the sum can fall below 0 and needs the clamp
      // before the cast. At x = 0, y = 0 the shading is 96 and the grain is 4, which gives 100.
      px[y * kW + x] = static_cast<uint8_t>(std::min(255, std::max(0, static_cast<int>(v) + grain)));
    }
  }
  return px;
}

std::vector<uint8_t> Screen() {
  std::vector<uint8_t> px(kW * kH, 7);
  for (unsigned y = 0; y < kH; ++y) {
    for (unsigned x = 0; x < kW; ++x) {
      uint8_t c = 7;
      if (y < 32) c = 3;                                 // title bar
      else if (x < 200) c = 12;                          // side panel
      else if ((y / 24) % 2 == 0 && x > 220 && x < 900) c = 15;  // alternating list rows
      // Later assignments win, so the order of these tests is the drawing order. At x = 233, y =
      // 10 the title bar sets 3, then (1631 + 30) % 11 is 0 and the speck replaces it with 0.
      if (y % 24 > 8 && y % 24 < 18 && x > 230 && x < 800 && ((x * 7 + y * 3) % 11 < 4)) c = 0;  // "text"
      if (x == 200 || y == 32) c = 1;
      px[y * kW + x] = c;
    }
  }
  return px;
}

GenericGraphic* MakeGraphic(const std::vector<uint8_t>& px) {
  GenericGraphic* g = nullptr;
  if (AllocateGenericGraphic(&g, kW, kH, nullptr) != 0) abort();
  // Three bytes per entry, so i / 3 makes entry n the grey (n, n, n): bytes 3, 4 and 5 are all 1.
  for (int i = 0; i < 768; ++i) g->palette[i] = static_cast<unsigned char>(i / 3);
  memcpy(GenericGraphicPixels(g), px.data(), px.size());
  return g;
}

std::string Encode(GenericGraphic* g) {
  char* buf = nullptr;
  size_t len = 0;
  FILE* f = open_memstream(&buf, &len);
  if (ConvertGENToGIF_FILE(f, g, nullptr) != 0) abort();
  // open_memstream guarantees buf and len only after a flush or close, so the close must come
  // before they are read. The buffer then belongs to the caller, hence the free below.
  fclose(f);
  std::string s(buf, len);
  free(buf);
  return s;
}

struct Case {
  std::vector<uint8_t> pixels;
  GenericGraphic* graphic;
  std::string file;
};

const Case& Get(bool photo) {
  static Case* cases[2] = {nullptr, nullptr};
  // A reference to the slot, so the assignment below fills the static array. Cases are never
  // deleted, and the returned reference stays valid for the whole run.
  Case*& c = cases[photo ? 1 : 0];
  if (c == nullptr) {
    c = new Case;
    c->pixels = photo ? Photo() : Screen();
    c->graphic = MakeGraphic(c->pixels);
    c->file = Encode(c->graphic);
  }
  return *c;
}

void OursDecode(benchmark::State& state, bool photo) {
  const Case& c = Get(photo);
  for (auto _ : state) {
    GenericGraphic* g = nullptr;
    if (qx::LoadGifFromMemory(reinterpret_cast<const uint8_t*>(c.file.data()), c.file.size(), &g, nullptr) != 0) abort();
    benchmark::DoNotOptimize(g);
    // Every pass gets a new graphic, so its allocation and release are part of the decoding time.
    free(g);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kW * kH);
}

void OursEncode(benchmark::State& state, bool photo) {
  const Case& c = Get(photo);
  std::vector<char> out(c.file.size() * 2 + 4096);
  for (auto _ : state) {
    // Reopened on each pass so that writing starts again at offset 0 of the same buffer.
    FILE* f = fmemopen(out.data(), out.size(), "wb");
    if (ConvertGENToGIF_FILE(f, c.graphic, nullptr) != 0) abort();
    fclose(f);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kW * kH);
}

BENCHMARK_CAPTURE(OursDecode, Photo, true)->Name("Ours/DecodePhoto");
BENCHMARK_CAPTURE(OursDecode, Screen, false)->Name("Ours/DecodeScreen");
BENCHMARK_CAPTURE(OursEncode, Photo, true)->Name("Ours/EncodePhoto");
BENCHMARK_CAPTURE(OursEncode, Screen, false)->Name("Ours/EncodeScreen");

#ifdef QX_HAVE_GIFLIB
struct Reader {
  const std::string* bytes;
  size_t at;
};

// Copies what is left when fewer than n bytes remain, and returns 0 at the end; giflib takes a
// short count as a read error.
int ReadMemory(GifFileType* f, GifByteType* dst, int n) {
  Reader* r = static_cast<Reader*>(f->UserData);
  const size_t k = std::min(static_cast<size_t>(n), r->bytes->size() - r->at);
  memcpy(dst, r->bytes->data() + r->at, k);
  r->at += k;
  return static_cast<int>(k);
}

struct Writer {
  std::vector<char>* out;
  size_t at;
};

int WriteMemory(GifFileType* f, const GifByteType* src, int n) {
  Writer* w = static_cast<Writer*>(f->UserData);
  const size_t k = static_cast<size_t>(n);
  // Refuses the whole block instead of writing part of it; giflib treats a count other than n as a
  // failed write.
  if (w->at + k > w->out->size()) return 0;
  memcpy(w->out->data() + w->at, src, k);
  w->at += k;
  return n;
}

void PeerDecode(benchmark::State& state, bool photo) {
  const Case& c = Get(photo);
  for (auto _ : state) {
    Reader r{&c.file, 0};
    int err = 0;
    GifFileType* f = DGifOpen(&r, ReadMemory, &err);
    if (f == nullptr || DGifSlurp(f) != GIF_OK) abort();
    benchmark::DoNotOptimize(f->SavedImages[0].RasterBits);
    DGifCloseFile(f, &err);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kW * kH);
}

void PeerEncode(benchmark::State& state, bool photo) {
  const Case& c = Get(photo);
  std::vector<char> out(c.file.size() * 2 + 4096);
  // A private copy, because EGifPutLine takes a pointer to non-const pixels and the shared Case
  // must stay unchanged.
  std::vector<uint8_t> px = c.pixels;
  ColorMapObject* map = GifMakeMapObject(256, nullptr);
  // The same grey ramp that MakeGraphic sets, so both encoders get equal palettes.
  for (int i = 0; i < 256; ++i) map->Colors[i] = {static_cast<GifByteType>(i), static_cast<GifByteType>(i), static_cast<GifByteType>(i)};
  for (auto _ : state) {
    Writer w{&out, 0};
    int err = 0;
    GifFileType* f = EGifOpen(&w, WriteMemory, &err);
    EGifPutScreenDesc(f, kW, kH, 8, 0, map);
    EGifPutImageDesc(f, 0, 0, kW, kH, false, nullptr);
    for (unsigned y = 0; y < kH; ++y) EGifPutLine(f, px.data() + y * kW, kW);
    EGifCloseFile(f, &err);
    benchmark::DoNotOptimize(out.data());
  }
  // EGifPutScreenDesc makes its own copy of the map, so this one serves all passes and is freed
  // here.
  GifFreeMapObject(map);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kW * kH);
}

BENCHMARK_CAPTURE(PeerDecode, Photo, true)->Name("Peer/DecodePhoto");
BENCHMARK_CAPTURE(PeerDecode, Screen, false)->Name("Peer/DecodeScreen");
BENCHMARK_CAPTURE(PeerEncode, Photo, true)->Name("Peer/EncodePhoto");
BENCHMARK_CAPTURE(PeerEncode, Screen, false)->Name("Peer/EncodeScreen");
#endif

}  // namespace

BENCHMARK_MAIN();
