// tests/graphics/gif_giflib_test.cpp — giflib as an independent decoder and
// encoder: it must read every file our writer makes to the same pixels, and
// we must read what it writes to its pixels.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include "gif_builder.h"
#include "graphics_util.h"

namespace {

// Read position in a borrowed string, which must outlive it. ReadMemory keeps at no greater than
// the size, so its subtraction cannot wrap.
struct Reader {
  const std::string* bytes;
  size_t at;
};

// Input callback for giflib. Near the end it returns a short count: with 10 bytes, at = 8 and n =
// 4 it copies 2, and the next call returns 0.
int ReadMemory(GifFileType* f, GifByteType* dst, int n) {
  Reader* r = static_cast<Reader*>(f->UserData);
  const size_t k = std::min(static_cast<size_t>(n), r->bytes->size() - r->at);
  memcpy(dst, r->bytes->data() + r->at, k);
  r->at += k;
  return static_cast<int>(k);
}

// The first image's indices as giflib reads them; false when it refuses.
bool GiflibDecode(const std::string& bytes, unsigned* w, unsigned* h, std::vector<uint8_t>* px) {
  Reader r{&bytes, 0};
  int err = 0;
  GifFileType* f = DGifOpen(&r, ReadMemory, &err);
  if (f == nullptr) return false;
  // The count is tested after the slurp has filled it and before SavedImages[0] is touched.
  const bool ok = DGifSlurp(f) == GIF_OK && f->ImageCount >= 1;
  if (ok) {
    const SavedImage& im = f->SavedImages[0];
    *w = static_cast<unsigned>(im.ImageDesc.Width);
    *h = static_cast<unsigned>(im.ImageDesc.Height);
    // RasterBits belongs to f, so the pixels must be copied before DGifCloseFile releases them.
    px->assign(im.RasterBits, im.RasterBits + static_cast<size_t>(*w) * *h);
  }
  DGifCloseFile(f, &err);
  return ok;
}

// Output callback; giflib takes any count other than n as a failed write.
int WriteMemory(GifFileType* f, const GifByteType* src, int n) {
  static_cast<std::string*>(f->UserData)->append(reinterpret_cast<const char*>(src), static_cast<size_t>(n));
  return n;
}

// The pixels come in by value because EGifPutLine takes a non-const pointer and may mask them in
// place.
std::string GiflibEncode(unsigned w, unsigned h, std::vector<uint8_t> px, bool interlaced) {
  std::string out;
  int err = 0;
  GifFileType* f = EGifOpen(&out, WriteMemory, &err);
  ColorMapObject* map = GifMakeMapObject(256, nullptr);
  for (int i = 0; i < 256; ++i) map->Colors[i] = {static_cast<GifByteType>(i), 0, 0};
  // giflib copies the map here, so ours remains to be freed below.
  EGifPutScreenDesc(f, static_cast<int>(w), static_cast<int>(h), 8, 0, map);
  EGifPutImageDesc(f, 0, 0, static_cast<int>(w), static_cast<int>(h), interlaced, nullptr);
  // giflib only sets the interlace flag and stores lines as they arrive, so the caller supplies
  // the pass order: for height 7 it is 0, 4, 2, 6, 1, 3, 5.
  const std::vector<unsigned> order = interlaced ? gift::InterlaceOrder(h) : [&] {
    std::vector<unsigned> v(h);
    for (unsigned i = 0; i < h; ++i) v[i] = i;
    return v;
  }();
  for (unsigned row : order) EGifPutLine(f, px.data() + static_cast<size_t>(row) * w, static_cast<int>(w));
  // Closing writes the trailer into out, so it has to happen before the return.
  EGifCloseFile(f, &err);
  GifFreeMapObject(map);
  return out;
}

TEST(GifPeer, GiflibReadsEverythingWeWrite) {
  struct Row {
    const char* name;
    unsigned w, h;
    std::vector<uint8_t> px;
  };
  const Row rows[] = {
      {"1x1", 1, 1, {0}},
      {"noise 300x300", 300, 300, gift::Noise(300 * 300, 256)},
      {"noise 1212x1 (256-byte final flush)", 1212, 1, gift::Noise(20000, 256, 777)},
      {"flat", 640, 480, std::vector<uint8_t>(640 * 480, 3)},
      {"4 colours", 333, 111, gift::Noise(333 * 111, 4)},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // Keeps the first w * h values, so the 1212x1 row uses 1212 of its 20000.
    std::vector<uint8_t> px(r.px.begin(), r.px.begin() + static_cast<long>(r.w * r.h));
    gift::GenPtr g = gift::Make(r.w, r.h, px);
    GenericTransparency t{1, 217};
    // Starting at -1 makes the check fail if rc is never set.
    int rc = -1;
    const std::string f = gift::WriteGif(g.get(), &t, &rc);
    ASSERT_EQ(0, rc);
    unsigned w = 0, h = 0;
    std::vector<uint8_t> got;
    ASSERT_TRUE(GiflibDecode(f, &w, &h, &got));
    EXPECT_EQ(r.w, w);
    EXPECT_EQ(r.h, h);
    EXPECT_EQ(px, got);
  }
}

TEST(GifPeer, WeReadWhatGiflibWrites) {
  for (bool interlaced : {false, true}) {
    // Small heights leave passes empty: height 1 fills only the first, and height 3 stores rows 0,
    // 2, 1 with nothing in the second.
    for (unsigned h : {1u, 3u, 7u, 64u, 201u}) {
      SCOPED_TRACE(testing::Message() << "interlaced " << interlaced << " height " << h);
      const unsigned w = 129;
      const std::vector<uint8_t> px = gift::Noise(w * h, h < 10 ? 256 : 16, h);
      const std::string f = GiflibEncode(w, h, px, interlaced);
      int rc = -1;
      gift::GenPtr g = gift::LoadMemory(f, &rc);
      ASSERT_EQ(0, rc);
      EXPECT_EQ(px, gift::PixelsOf(g.get()));
      unsigned gw = 0, gh = 0;
      std::vector<uint8_t> peer;
      // Decoding the same file with giflib as well tells an encoding mistake in the helper from a
      // reading mistake in our loader.
      ASSERT_TRUE(GiflibDecode(f, &gw, &gh, &peer));
      EXPECT_EQ(peer, gift::PixelsOf(g.get()));
    }
  }
}

}  // namespace
